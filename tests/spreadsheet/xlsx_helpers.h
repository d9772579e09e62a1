/*
 * Tests get a folder that vanishes with its TempDir object, fill it with copied fixtures or
 * packages built in memory, and compare the bytes afterwards. There are two ways to build a zip:
 * MakeZip lets libzip choose the layout, while WriteRawZip lays out the headers itself and so can
 * produce forms that libzip would not. Both take name and content pairs in archive order, which is
 * what MinimalWorkbook returns, so a test can add or alter parts in between. ReadZip goes the
 * other way, and ZipPart searches its result.
 */
#pragma once
// Small helpers for the workbook tests: a temporary folder, the fixture workbooks, and zip
// packages read and built entry by entry.

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::test {

// Owns one folder under the system's temporary directory from construction to destruction, so
// files and workbooks in it should be finished with before the object goes out of scope.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folders.
        path_ = std::filesystem::temp_directory_path() /
                ("kronvel-sheet-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overloads are used throughout because a destructor must not throw; a
        // folder that cannot be removed is left behind without failing the test.
        std::error_code ec;
        // The folder's own rights come back first: a test may have taken them away, and without
        // them the loop below could not list the entries nor remove_all delete them.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        // Windows deletes no read-only file.
        for (const auto& e : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // Only joins the names; nothing is created or checked, so it serves for files yet to be
    // written.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Ends in a slash so that a file name can be appended directly.
    std::string Dir() const { return path_.string() + "/"; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified, so sorting lets a test compare with a fixed list. The
        // order is by bytes: '-' comes before '.', which puts "book.before-kronvel-2.xlsx" ahead
        // of "book.before-kronvel.xlsx".
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

// A file that may not be written (on Windows: the read-only attribute), and writable again.
inline void MakeReadOnly(const std::string& path) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}
// Gives back the owner's write right only; those of group and others, which MakeReadOnly also
// removes, stay off.
inline void MakeWritable(const std::string& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// KV_TEST_DATA_DIR must be defined as a string literal when a test including this header is
// compiled.
inline std::string FixturePath(const std::string& name) {
    return std::string(KV_TEST_DATA_DIR) + "/xlsx/" + name;
}

// Binary mode keeps Windows from translating line ends, which would spoil comparisons of packages.
// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// An empty "as" keeps the fixture's name. An earlier copy is replaced, and a failed copy throws,
// so a returned path does name a file.
inline std::string CopyFixture(const TempDir& dir, const std::string& name,
                               const std::string& as = {}) {
    const std::string to = dir.File(as.empty() ? name : as);
    std::filesystem::copy_file(FixturePath(name), to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
}

// For a stored entry Content and Compressed hold the same bytes; for a deflated one they differ,
// and Compressed shows whether a save copied the entry without packing it anew.
struct ZipEntry {
    std::uint16_t Method = 0;  // ZIP_CM_STORE, ZIP_CM_DEFLATE, ...
    std::string Content;
    std::string Compressed;  // the stored bytes as they are in the file
    std::uint32_t Crc = 0;
};

// Every entry of a zip file, in order of the archive, by name.
inline std::vector<std::pair<std::string, ZipEntry>> ReadZip(const std::string& path) {
    std::vector<std::pair<std::string, ZipEntry>> entries;
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    // An archive that does not open gives an empty list, so a test should check the size before
    // relying on a loop over the entries.
    if (!za) return entries;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        ZipEntry e;
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        e.Crc = st.crc;
        e.Method = st.comp_method;
        // Each entry is read twice: flags 0 unpacks into Content, ZIP_FL_COMPRESSED delivers the
        // raw bytes into Compressed. If an entry cannot be opened in one of the ways, that string
        // stays empty.
        for (zip_flags_t flags : {zip_flags_t{0}, zip_flags_t{ZIP_FL_COMPRESSED}}) {
            zip_file_t* f = zip_fopen_index(za, i, flags);
            std::string& out = flags ? e.Compressed : e.Content;
            char buf[4096];
            zip_int64_t got;
            while (f && (got = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, got);
            if (f) zip_fclose(f);
        }
        entries.emplace_back(zip_get_name(za, i, 0), std::move(e));
    }
    zip_discard(za);
    return entries;
}

// Returns the first entry of that name. An absent part and an empty one both give an empty string.
inline std::string ZipPart(const std::string& path, const std::string& name) {
    for (auto& [n, e] : ReadZip(path))
        if (n == name) return e.Content;
    return {};
}

// Writes a zip file of the given entries, deflated.
inline bool MakeZip(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (const auto& [name, content] : entries) {
        // The final 0 leaves the buffer with the caller: libzip copies nothing and reads it only
        // in zip_close, so the strings must live until then. They do, as the loop binds references
        // into entries.
        zip_source_t* s = zip_source_buffer(za, content.data(), content.size(), 0);
        // Once added, the source belongs to the archive; only after a failed add must it be freed
        // here. A name given twice makes the add fail.
        if (zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            zip_discard(za);
            return false;
        }
    }
    // The file is written here, so errors of disk or compression show up only in this result.
    return zip_close(za) == 0;
}

// Bitwise CRC-32 as zip uses it, lowest bit first. The mask 0u - (crc & 1u) is all ones when the
// bit shifted out is 1 and zero otherwise, so the constant is xored in without a branch. Empty
// input gives ~0xFFFFFFFF, which is 0.
inline std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip file written byte by byte, its entries stored without compression. With
// localDescriptor, each local header sets the data-descriptor flag yet carries the sizes (its
// checksum left 0), and a descriptor follows the data: what some zip tools write on a re-pack.
inline void WriteRawZip(const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& entries,
                        bool localDescriptor = false) {
    std::string out, central;
    // Zip numbers are little-endian: u32 writes the low half first, so 0x04034b50 becomes the
    // bytes 50 4B 03 04, "PK" and two more.
    const auto u16 = [](std::string& s, unsigned v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& [name, data] : entries) {
        const std::uint32_t crc = Crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        // Taken before the header is appended, since the central directory must point at its
        // start. With a name of 1 byte and 3 bytes of data, the first record takes 30 + 1 + 3 = 34
        // bytes, so the second entry's offset is 34, or 50 with the 16-byte descriptor.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const unsigned flags = localDescriptor ? 0x0808 : 0x0800;  // UTF-8 names
        u32(out, 0x04034b50);
        u16(out, 20), u16(out, flags), u16(out, 0), u16(out, 0), u16(out, 0x21);
        u32(out, localDescriptor ? 0 : crc), u32(out, size), u32(out, size);
        u16(out, static_cast<unsigned>(name.size())), u16(out, 0);
        out += name + data;
        if (localDescriptor) u32(out, 0x08074b50), u32(out, crc), u32(out, size), u32(out, size);
        // The central record carries the true checksum in both modes, so with localDescriptor it
        // differs from the local header's 0. It collects in its own string because the directory
        // has to follow all the entries.
        u32(central, 0x02014b50);
        u16(central, 20), u16(central, 20), u16(central, flags), u16(central, 0);
        u16(central, 0), u16(central, 0x21);
        u32(central, crc), u32(central, size), u32(central, size);
        u16(central, static_cast<unsigned>(name.size()));
        u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
        u32(central, 0), u32(central, offset);
        central += name;
    }
    // The directory's start must be noted before it is appended; the end record states its size
    // and then this offset.
    const auto at = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0), u16(out, 0);
    u16(out, static_cast<unsigned>(entries.size())),
        u16(out, static_cast<unsigned>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size())), u32(out, at), u16(out, 0);
    WriteAll(path, out);
}

// A workbook of the least parts a package needs: no styles, no shared strings. The sheet's
// sheetData content (and any elements after it) come from the caller.
inline std::vector<std::pair<std::string, std::string>> MinimalWorkbook(
    const std::string& sheetData, const std::string& rootAttributes = {},
    const std::string& prefix = {}) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string p = prefix.empty() ? "" : prefix + ":";
    // With no prefix the root is <worksheet xmlns="...">; with "x" it is <x:worksheet
    // xmlns:x="...">. The caller's sheetData goes in unchanged, so its elements must carry the
    // same prefix, and rootAttributes must begin with a space because it directly follows a
    // closing quote.
    const std::string nsAttr =
        prefix.empty() ? "xmlns=\"" + ns + "\"" : "xmlns:" + prefix + "=\"" + ns + "\"";
    // Keep the order of the parts: WithStyles in the package tests reaches the workbook's
    // relationships as element 3. The rId1 in xl/workbook.xml must match the Id there, which leads
    // to the sheet.
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p +
                                         "worksheet " + nsAttr + rootAttributes + "><" + p +
                                         "sheetData>" + sheetData + "</" + p + "sheetData></" + p +
                                         "worksheet>"},
    };
}

}  // namespace kv::test
