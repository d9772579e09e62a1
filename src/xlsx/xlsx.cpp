#include "xlsx/xlsx.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "calendar/datetext.h"
#include "text/cp1251.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace kv {

namespace {

// ---- names and texts -----------------------------------------------------------------------

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kStrictNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// The largest XML part read into memory; a bigger one is not a clerk's worksheet.
constexpr std::uint64_t kMaxPartSize = 512ull << 20;

std::string_view LocalName(const char* name) {
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
    return {};
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A file name in a message: code page 1251, in guillemets.
std::string Quoted(const std::string& path) {
    return KV_TEXT("«") + Utf8ToCp1251(path) + KV_TEXT("»");
}

// "AB12" -> column 28, row 12; no "$", nothing else around it.
bool ParseCellRef(std::string_view ref, std::int32_t& row, std::int32_t& column) {
    std::size_t i = 0;
    std::int64_t col = 0;
    while (i < ref.size() && i < 3 && std::isalpha(static_cast<unsigned char>(ref[i])))
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
    if (i == 0) return false;
    std::int32_t r = 0;
    if (!ParseInt32(ref.substr(i), r) || !std::isdigit(static_cast<unsigned char>(ref[i])))
        return false;
    if (!IsCellOnSheet(r, static_cast<std::int32_t>(col))) return false;
    row = r;
    column = static_cast<std::int32_t>(col);
    return true;
}

std::string ColumnLetters(std::int32_t column) {
    std::string name = CellName(1, column);
    name.pop_back();
    return name;
}

bool ParseIndex(const char* text, std::size_t& value) {
    std::string_view s(text);
    if (s.empty()) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Strings in the package escape characters that XML cannot hold as "_xHHHH_".
std::string DecodeXmlString(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned cp = 0;
            const auto res = std::from_chars(text.data() + i + 2, text.data() + i + 6, cp, 16);
            if (res.ec == std::errc() && res.ptr == text.data() + i + 6) {
                // As UTF-8; the escapes cover the basic plane only.
                AppendUtf8(out, cp);
                i += 6;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool LooksLikeEscape(std::string_view text, std::size_t i) {
    if (i + 6 >= text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return false;
    for (std::size_t k = i + 2; k < i + 6; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
    return true;
}

std::string EncodeXmlString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char buf[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
            std::snprintf(buf, sizeof buf, "_x%04X_", b);
            out += buf;
        } else if (LooksLikeEscape(utf8, i)) {
            out += "_x005F_";  // a literal underscore that would otherwise read as an escape
        } else {
            out.push_back(utf8[i]);
        }
    }
    return out;
}

// ---- formats ---------------------------------------------------------------------------------

// Whether a number format shows a date: built-in date formats, or a format code with a day or a
// year in its first section (colours, locales, quoted and escaped texts do not count).
bool BuiltinFormatIsDate(std::size_t id) {
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

bool FormatCodeIsDate(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (ch == ';') return false;
        if (ch == '"') {
            const auto end = code.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;
        } else if (ch == '[') {
            const auto end = code.find(']', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (ch == 'd' || ch == 'D' || ch == 'y' || ch == 'Y') {
            return true;
        }
    }
    return false;
}

// A serial day of the workbook's date system as dd.mm.yyyy; false when it is no date.
bool SerialToDateText(double serial, bool date1904, std::string& text) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return false;  // 31.12.9999
    const auto day = static_cast<std::int64_t>(std::floor(serial));
    DayNumber base = 0;
    if (date1904) {
        base = DateToDayNumber(Date{1904, 1, 1});
    } else {
        if (day < 1) return false;
        // The 1900 system counts a 29 February 1900 that never was: serial 60.
        if (day == 60) {
            text = "29.02.1900";
            return true;
        }
        base = DateToDayNumber(day < 60 ? Date{1899, 12, 31} : Date{1899, 12, 30});
    }
    Date date;
    if (!DayNumberToDate(base + day, date)) return false;
    return DateToText(date, text);
}

// dd.mm.yyyy of a valid date -> its serial day; false for any other text.
bool DateTextToSerial(std::string_view text, bool date1904, double& serial) {
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') return false;
    Date date;
    if (!TextToDate(text, date) || DateToText(date) != text) return false;
    const DayNumber n = DateToDayNumber(date);
    const DayNumber base = DateToDayNumber(date1904 ? Date{1904, 1, 1} : Date{1899, 12, 30});
    if (n - base < (date1904 ? 0 : 61)) return false;  // before 1 March 1900: keep it a text
    serial = static_cast<double>(n - base);
    return true;
}

// ---- package paths ---------------------------------------------------------------------------

std::string PartFolder(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string RelsPartOf(const std::string& part) {
    const auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// A relationship target, relative to the part that names it, as a name inside the zip.
std::string ResolveTarget(const std::string& sourcePart, std::string_view target) {
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        unsigned v = 0;
        if (target[i] == '%' && i + 2 < target.size() &&
            std::from_chars(target.data() + i + 1, target.data() + i + 3, v, 16).ec ==
                std::errc()) {
            decoded.push_back(static_cast<char>(v));
            i += 2;
        } else {
            decoded.push_back(target[i]);
        }
    }
    std::string joined = !decoded.empty() && decoded.front() == '/'
                             ? decoded.substr(1)
                             : PartFolder(sourcePart) + decoded;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

// ---- zip -------------------------------------------------------------------------------------

struct ZipCloser {
    void operator()(zip_t* za) const {
        if (za) zip_discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The zip archive in memory; the bytes must outlive it.
ZipPtr OpenZipBuffer(const std::string& bytes, int flags, std::string& reason) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    if (!src) {
        reason = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_t* za = zip_open_from_source(src, flags, &ze);
    if (!za) {
        reason = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        zip_source_free(src);
        return nullptr;
    }
    zip_error_fini(&ze);
    return ZipPtr(za);
}

// Reads an entry whole (into out) or only checks it (out null): libzip verifies the checksum
// when the end is reached.
bool ReadEntry(zip_t* za, zip_uint64_t index, std::string* out, std::string& reason) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) {
        reason = zip_strerror(za);
        return false;
    }
    if (out && (st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartSize) {
        reason = "too large";
        return false;
    }
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
        reason = zip_strerror(za);
        return false;
    }
    if (out) out->clear();
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) {
            reason = zip_file_strerror(zf);
            zip_fclose(zf);
            return false;
        }
        if (n == 0) break;
        if (out) {
            if (out->size() + static_cast<std::uint64_t>(n) > kMaxPartSize) {
                reason = "too large";
                zip_fclose(zf);
                return false;
            }
            out->append(buf, static_cast<std::size_t>(n));
        }
    }
    zip_fclose(zf);
    return true;
}

std::string Serialize(const pugi::xml_document& doc, const std::string& afterDeclaration) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    std::string text = out.str();
    if (!afterDeclaration.empty() && text.rfind("<?xml", 0) == 0) {
        const auto end = text.find("?>");
        if (end != std::string::npos) text.insert(end + 2, afterDeclaration);
    }
    return text;
}

constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;

// Inserts an element named local (with the parent's prefix) before the first child whose local
// name is one of later, or at the end.
pugi::xml_node InsertOrdered(pugi::xml_node parent, std::string_view local,
                             std::initializer_list<std::string_view> later) {
    std::string name(parent.name());
    const auto colon = name.find(':');
    name = (colon == std::string::npos ? std::string() : name.substr(0, colon + 1)) +
           std::string(local);
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        for (auto l : later)
            if (LocalName(c.name()) == l) return parent.insert_child_before(name.c_str(), c);
    }
    return parent.append_child(name.c_str());
}

void SetCount(pugi::xml_node container, std::string_view childLocal) {
    std::size_t n = 0;
    for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c.name()) == childLocal) ++n;
    auto a = container.attribute("count");
    if (!a) a = container.append_attribute("count");
    a.set_value(static_cast<unsigned long long>(n));
}

struct FileStamp {
    bool Valid = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
};

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.Valid = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.Modified = st.st_mtim;
    return s;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.Valid && b.Valid && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           a.Modified.tv_sec == b.Modified.tv_sec && a.Modified.tv_nsec == b.Modified.tv_nsec;
}

std::uint64_t CellKey(std::int32_t row, std::int32_t column) {
    return (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(column);
}

bool FontIsBold(pugi::xml_node font) {
    const pugi::xml_node b = Child(font, "b");
    if (!b) return false;
    const auto val = b.attribute("val");
    return !val ||
           (std::string_view(val.value()) != "0" && std::string_view(val.value()) != "false");
}

struct PartData {
    std::string Name;
    std::string Data;
};

// A copy of the package with the given parts replaced (or added at the end) and one part left
// out. Every other entry is copied as it is stored, without being unpacked.
bool BuildPackage(const std::string& original, const std::vector<PartData>& parts,
                  const std::string& drop, std::string& bytes, std::string& reason) {
    ZipPtr in = OpenZipBuffer(original, ZIP_RDONLY, reason);
    if (!in) return false;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* dst = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* out = dst ? zip_open_from_source(dst, ZIP_CREATE | ZIP_TRUNCATE, &ze) : nullptr;
    if (!out) {
        reason = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        if (dst) zip_source_free(dst);
        return false;
    }
    zip_error_fini(&ze);
    zip_source_keep(dst);  // outlives the archive, to be read back
    std::vector<bool> used(parts.size(), false);
    const auto add = [&](const char* entry, zip_source_t* s, bool deflate) {
        if (!s) return zip_int64_t{-1};
        const zip_int64_t index = zip_file_add(out, entry, s, 0);
        if (index < 0) {
            zip_source_free(s);
            return index;
        }
        if (deflate)
            zip_set_file_compression(out, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
        return index;
    };
    bool ok = true;
    const zip_int64_t entries = zip_get_num_entries(in.get(), 0);
    for (zip_int64_t i = 0; ok && i < entries; ++i) {
        const auto ui = static_cast<zip_uint64_t>(i);
        const char* entry = zip_get_name(in.get(), ui, ZIP_FL_ENC_RAW);
        if (!entry) {
            ok = false;
            break;
        }
        if (!drop.empty() && strcasecmp(entry, drop.c_str()) == 0) continue;
        std::size_t k = 0;
        while (k < parts.size() && parts[k].Name != entry) ++k;
        zip_int64_t index;
        if (k < parts.size()) {
            used[k] = true;
            index = add(
                entry, zip_source_buffer(out, parts[k].Data.data(), parts[k].Data.size(), 0), true);
        } else {
            // Start 0 and length -1: the stored bytes, copied without unpacking.
            index = add(entry, zip_source_zip(out, in.get(), ui, 0, 0, -1), false);
        }
        if (index < 0) {
            ok = false;
            break;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(in.get(), ui, 0, &system, &attributes) == 0)
            zip_file_set_external_attributes(out, static_cast<zip_uint64_t>(index), 0, system,
                                             attributes);
    }
    for (std::size_t k = 0; ok && k < parts.size(); ++k)
        if (!used[k] &&
            add(parts[k].Name.c_str(),
                zip_source_buffer(out, parts[k].Data.data(), parts[k].Data.size(), 0), true) < 0)
            ok = false;
    int length = 0;
    if (const char* comment = zip_get_archive_comment(in.get(), &length, ZIP_FL_ENC_RAW);
        ok && comment && length > 0)
        zip_set_archive_comment(out, comment, static_cast<zip_uint16_t>(length));
    if (ok && zip_close(out) != 0) ok = false;
    if (!ok) {
        reason = zip_strerror(out);
        zip_discard(out);
        zip_source_free(dst);
        return false;
    }
    zip_stat_t st;
    bool read = zip_source_stat(dst, &st) == 0 && zip_source_open(dst) == 0;
    if (read) {
        bytes.clear();
        if (st.valid & ZIP_STAT_SIZE) bytes.reserve(st.size);
        char buf[65536];
        for (;;) {
            const zip_int64_t n = zip_source_read(dst, buf, sizeof buf);
            if (n < 0) read = false;
            if (n <= 0) break;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        zip_source_close(dst);
    }
    if (!read) reason = zip_error_strerror(zip_source_error(dst));
    zip_source_free(dst);
    return read;
}

}  // namespace

// ---- the workbook ----------------------------------------------------------------------------

struct XlsxWorkbook::Impl {
    struct Part {
        std::string Name;  // inside the zip; empty when the package has no such part
        pugi::xml_document Doc;
        std::string AfterDeclaration;  // the line break between declaration and root, kept
        bool Changed = false;
        bool Added = false;
    };
    struct ColumnStyle {
        std::int32_t Min = 0, Max = 0;
        std::string Style;
    };

    std::string path;
    std::string original;  // the file as loaded (or as last saved)
    FileStamp stamp;

    Part contentTypes, workbook, workbookRels, sheet, styles;
    std::string calcChainPart;
    bool dropCalcChain = false;

    std::vector<std::string> sharedStrings;  // code page 1251
    bool date1904 = false;
    std::vector<bool> xfIsDate;  // by index of cellXfs
    std::vector<ColumnStyle> columnStyles;

    pugi::xml_node sheetData;
    std::string prefix;  // of the worksheet's elements, "" or e.g. "x:"
    std::map<std::int32_t, pugi::xml_node> rows;
    std::unordered_map<std::uint64_t, pugi::xml_node> cells;
    bool hasDimension = false;
    std::int32_t dimR1 = 0, dimC1 = 0, dimR2 = 0, dimC2 = 0;

    std::map<std::string, std::vector<std::pair<std::uint64_t, pugi::xml_node>>> sharedFormulas;
    bool sharedFormulasIndexed = false;
    std::map<std::size_t, std::size_t> resultXf;  // cell style -> its bold centred variant
    std::map<std::size_t, std::size_t> boldFont;

    bool LoadPart(zip_t* za, const std::string& name, Part& part, std::string& error);
    bool IndexSheet(std::string& error);
    void ReadStyles();
    std::string ValueText(pugi::xml_node c) const;
    bool CellIsDate(pugi::xml_node c) const;
    pugi::xml_node FindCell(std::int32_t row, std::int32_t column) const;
    pugi::xml_node CellForWrite(std::int32_t row, std::int32_t column);
    void RemoveFormula(pugi::xml_node c, std::uint64_t key);
    void EnsureStyles();
    std::size_t ResultStyleOf(std::size_t xf);
    std::size_t BoldFontOf(std::size_t font);
    std::string Damaged(const std::string& detail) const {
        return KV_TEXT("Книга ") + Quoted(path) + KV_TEXT(" повреждена: ") + detail + ".";
    }
};

bool XlsxWorkbook::Impl::LoadPart(zip_t* za, const std::string& name, Part& part,
                                  std::string& error) {
    part.Name = name;
    const zip_int64_t index = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        error = Damaged(KV_TEXT("нет части ") + name);
        return false;
    }
    // Keep the name exactly as the zip spells it, so that the replacement takes its place.
    if (const char* real = zip_get_name(za, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW))
        part.Name = real;
    std::string bytes, reason;
    if (!ReadEntry(za, static_cast<zip_uint64_t>(index), &bytes, reason)) {
        error = Damaged(KV_TEXT("не читается часть ") + name + " (" + reason + ")");
        return false;
    }
    const pugi::xml_parse_result res =
        part.Doc.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
    if (bytes.rfind("<?xml", 0) == 0) {
        const auto end = bytes.find("?>");
        const auto root = bytes.find('<', end == std::string::npos ? 0 : end);
        if (end != std::string::npos && root != std::string::npos &&
            bytes.find_first_not_of(" \t\r\n", end + 2) == root)
            part.AfterDeclaration = bytes.substr(end + 2, root - end - 2);
    }
    if (!res || !part.Doc.document_element()) {
        error = Damaged(KV_TEXT("часть ") + name + KV_TEXT(" не является правильным XML"));
        return false;
    }
    return true;
}

void XlsxWorkbook::Impl::ReadStyles() {
    xfIsDate.clear();
    if (styles.Name.empty()) return;
    const pugi::xml_node root = styles.Doc.document_element();
    std::map<std::size_t, bool> customIsDate;
    for (pugi::xml_node f = Child(Child(root, "numFmts"), "numFmt"); f; f = f.next_sibling()) {
        std::size_t id = 0;
        if (LocalName(f.name()) == "numFmt" && ParseIndex(f.attribute("numFmtId").value(), id))
            customIsDate[id] = FormatCodeIsDate(f.attribute("formatCode").value());
    }
    for (pugi::xml_node xf = Child(Child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
        if (LocalName(xf.name()) != "xf") continue;
        std::size_t id = 0;
        ParseIndex(xf.attribute("numFmtId").value(), id);
        const auto it = customIsDate.find(id);
        xfIsDate.push_back(it != customIsDate.end() ? it->second : BuiltinFormatIsDate(id));
    }
}

bool XlsxWorkbook::Impl::IndexSheet(std::string& error) {
    const pugi::xml_node root = sheet.Doc.document_element();
    if (LocalName(root.name()) != "worksheet") {
        error = Damaged(KV_TEXT("первый лист не является рабочим листом"));
        return false;
    }
    const std::string_view rootName(root.name());
    prefix = std::string(rootName.substr(0, rootName.size() - LocalName(root.name()).size()));
    sheetData = Child(root, "sheetData");
    if (!sheetData) {
        error = Damaged(KV_TEXT("у первого листа нет данных"));
        return false;
    }
    if (const pugi::xml_node dim = Child(root, "dimension")) {
        std::string_view ref = dim.attribute("ref").value();
        const auto colon = ref.find(':');
        const std::string_view first = ref.substr(0, colon);
        const std::string_view last =
            colon == std::string_view::npos ? first : ref.substr(colon + 1);
        hasDimension = ParseCellRef(first, dimR1, dimC1) && ParseCellRef(last, dimR2, dimC2);
    }
    for (pugi::xml_node col = Child(Child(root, "cols"), "col"); col; col = col.next_sibling()) {
        std::size_t lo = 0, hi = 0;
        if (LocalName(col.name()) == "col" && ParseIndex(col.attribute("min").value(), lo) &&
            ParseIndex(col.attribute("max").value(), hi) && col.attribute("style"))
            columnStyles.push_back(
                {static_cast<std::int32_t>(std::min<std::size_t>(lo, kSheetMaxColumn)),
                 static_cast<std::int32_t>(std::min<std::size_t>(hi, kSheetMaxColumn)),
                 col.attribute("style").value()});
    }
    std::int32_t lastRow = 0;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || LocalName(row.name()) != "row") continue;
        std::int32_t r = lastRow + 1;
        if (const auto a = row.attribute("r")) {
            if (!ParseInt32(a.value(), r) || r < 1 || r > kSheetMaxRow) {
                error = Damaged(KV_TEXT("неверный номер строки ") + a.value());
                return false;
            }
        } else {
            if (r > kSheetMaxRow) {
                error = Damaged(KV_TEXT("слишком много строк"));
                return false;
            }
            row.append_attribute("r").set_value(r);
        }
        lastRow = r;
        rows.emplace(r, row);
        std::int32_t lastColumn = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || LocalName(c.name()) != "c") continue;
            std::int32_t cr = r, cc = lastColumn + 1;
            if (const auto a = c.attribute("r")) {
                if (!ParseCellRef(a.value(), cr, cc)) {
                    error = Damaged(KV_TEXT("неверная ссылка на ячейку ") + a.value());
                    return false;
                }
            } else {
                if (cc > kSheetMaxColumn) {
                    error = Damaged(KV_TEXT("слишком много столбцов"));
                    return false;
                }
                c.append_attribute("r").set_value(CellName(r, cc).c_str());
            }
            lastColumn = cc;
            cells.emplace(CellKey(r, cc), c);
        }
    }
    return true;
}

bool XlsxWorkbook::Impl::CellIsDate(pugi::xml_node c) const {
    std::size_t xf = 0;
    ParseIndex(c.attribute("s").value(), xf);
    return xf < xfIsDate.size() && xfIsDate[xf];
}

std::string XlsxWorkbook::Impl::ValueText(pugi::xml_node c) const {
    const std::string_view type = c.attribute("t").value();
    const char* v = Child(c, "v").text().get();
    if (type == "s") {
        std::size_t index = 0;
        return ParseIndex(v, index) && index < sharedStrings.size() ? sharedStrings[index]
                                                                    : std::string();
    }
    if (type == "inlineStr") {
        std::string utf8;
        const pugi::xml_node is = Child(c, "is");
        for (pugi::xml_node part = is.first_child(); part; part = part.next_sibling()) {
            if (LocalName(part.name()) == "t") utf8 += part.text().get();
            if (LocalName(part.name()) == "r") utf8 += Child(part, "t").text().get();
        }
        return Utf8ToCp1251(DecodeXmlString(utf8));
    }
    if (type == "str" || type == "e") return Utf8ToCp1251(DecodeXmlString(v));
    if (type == "b")
        return *v == 0 ? std::string() : (std::string_view(v) == "0" ? "FALSE" : "TRUE");
    if (type == "d") {
        // An ISO 8601 date: yyyy-mm-dd[Thh:mm:ss].
        const std::string_view iso(v);
        if (iso.size() >= 10 && iso[4] == '-' && iso[7] == '-') {
            const std::string text = std::string(iso.substr(8, 2)) + "." +
                                     std::string(iso.substr(5, 2)) + "." +
                                     std::string(iso.substr(0, 4));
            if (IsDateText(text)) return text;
        }
        return Utf8ToCp1251(v);
    }
    if (*v == 0) return {};
    std::string_view number(v);
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec != std::errc() || res.ptr != number.data() + number.size())
        return Utf8ToCp1251(number);
    std::string date;
    if (CellIsDate(c) && SerialToDateText(value, date1904, date)) return date;
    return NumberToCellText(value);
}

pugi::xml_node XlsxWorkbook::Impl::FindCell(std::int32_t row, std::int32_t column) const {
    const auto it = cells.find(CellKey(row, column));
    return it == cells.end() ? pugi::xml_node() : it->second;
}

pugi::xml_node XlsxWorkbook::Impl::CellForWrite(std::int32_t row, std::int32_t column) {
    if (pugi::xml_node c = FindCell(row, column)) return c;
    pugi::xml_node rowNode;
    if (const auto it = rows.find(row); it != rows.end()) {
        rowNode = it->second;
    } else {
        const auto next = rows.upper_bound(row);
        const std::string name = prefix + "row";
        rowNode = next != rows.end() ? sheetData.insert_child_before(name.c_str(), next->second)
                                     : sheetData.append_child(name.c_str());
        rowNode.append_attribute("r").set_value(row);
        rows.emplace(row, rowNode);
    }
    // The new cell goes before the first cell of a later column.
    pugi::xml_node before;
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::int32_t cr = 0, cc = 0;
        if (LocalName(c.name()) != "c" ||
            (ParseCellRef(c.attribute("r").value(), cr, cc) && cc > column)) {
            before = c;
            break;
        }
    }
    const std::string name = prefix + "c";
    pugi::xml_node c = before ? rowNode.insert_child_before(name.c_str(), before)
                              : rowNode.append_child(name.c_str());
    c.append_attribute("r").set_value(CellName(row, column).c_str());
    // A new cell takes the style its row or column gives empty cells.
    std::string style;
    const std::string_view custom = rowNode.attribute("customFormat").value();
    if ((custom == "1" || custom == "true") && rowNode.attribute("s")) {
        style = rowNode.attribute("s").value();
    } else {
        for (const auto& cs : columnStyles)
            if (column >= cs.Min && column <= cs.Max) style = cs.Style;
    }
    if (!style.empty() && style != "0") c.append_attribute("s").set_value(style.c_str());
    if (auto spans = rowNode.attribute("spans")) {
        std::string_view s = spans.value();
        const auto colon = s.find(':');
        std::int32_t lo = 0, hi = 0;
        if (colon != std::string_view::npos && ParseInt32(s.substr(0, colon), lo) &&
            ParseInt32(s.substr(colon + 1), hi) && (column < lo || column > hi)) {
            const std::string text =
                std::to_string(std::min(lo, column)) + ":" + std::to_string(std::max(hi, column));
            spans.set_value(text.c_str());
        }
    }
    if (hasDimension) {
        dimR1 = std::min(dimR1, row);
        dimC1 = std::min(dimC1, column);
        dimR2 = std::max(dimR2, row);
        dimC2 = std::max(dimC2, column);
    }
    cells.emplace(CellKey(row, column), c);
    sheet.Changed = true;
    return c;
}

void XlsxWorkbook::Impl::RemoveFormula(pugi::xml_node c, std::uint64_t key) {
    pugi::xml_node f = Child(c, "f");
    if (!f) return;
    dropCalcChain = true;
    const std::string_view kind = f.attribute("t").value();
    const std::string si = f.attribute("si").value();
    // The cell that holds a shared formula's text: the cells that share it get a formula of
    // their own, moved to where they are.
    if (kind == "shared" && f.attribute("ref") && !std::string_view(f.text().get()).empty()) {
        if (!sharedFormulasIndexed) {
            for (const auto& [k, node] : cells) {
                const pugi::xml_node g = Child(node, "f");
                if (g && std::string_view(g.attribute("t").value()) == "shared" &&
                    !g.attribute("ref"))
                    sharedFormulas[g.attribute("si").value()].emplace_back(k, node);
            }
            sharedFormulasIndexed = true;
        }
        const std::string text = f.text().get();
        const auto masterRow = static_cast<std::int32_t>(key >> 16);
        const auto masterCol = static_cast<std::int32_t>(key & 0xFFFF);
        if (auto it = sharedFormulas.find(si); it != sharedFormulas.end()) {
            for (auto& [k, node] : it->second) {
                pugi::xml_node g = Child(node, "f");
                if (!g || std::string_view(g.attribute("t").value()) != "shared" ||
                    si != g.attribute("si").value())
                    continue;
                const auto r = static_cast<std::int32_t>(k >> 16);
                const auto col = static_cast<std::int32_t>(k & 0xFFFF);
                g.remove_attribute("t");
                g.remove_attribute("si");
                g.text().set(ShiftFormulaReferences(text, r - masterRow, col - masterCol).c_str());
            }
            sharedFormulas.erase(it);
        }
    }
    c.remove_child(f);
}

void XlsxWorkbook::Impl::EnsureStyles() {
    if (!styles.Name.empty()) return;
    styles.Name = "xl/styles.xml";
    styles.Added = true;
    styles.Doc.load_string(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
        "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>",
        kParseOptions);
    xfIsDate.assign(1, false);
    // The package has to name the new part.
    pugi::xml_node rels = workbookRels.Doc.document_element();
    std::string id;
    for (int n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        bool used = false;
        for (pugi::xml_node r = rels.first_child(); r; r = r.next_sibling())
            if (id == r.attribute("Id").value()) used = true;
        if (!used) break;
    }
    pugi::xml_node rel = rels.append_child("Relationship");
    rel.append_attribute("Id").set_value(id.c_str());
    rel.append_attribute("Type").set_value(kStylesType);
    rel.append_attribute("Target").set_value(workbook.Name.rfind("xl/", 0) == 0 &&
                                                     workbook.Name.find('/', 3) == std::string::npos
                                                 ? "styles.xml"
                                                 : "/xl/styles.xml");
    workbookRels.Changed = true;
    pugi::xml_node types = contentTypes.Doc.document_element();
    pugi::xml_node over = types.append_child("Override");
    over.append_attribute("PartName").set_value("/xl/styles.xml");
    over.append_attribute("ContentType").set_value(kStylesContentType);
    contentTypes.Changed = true;
}

std::size_t XlsxWorkbook::Impl::BoldFontOf(std::size_t font) {
    if (const auto it = boldFont.find(font); it != boldFont.end()) return it->second;
    pugi::xml_node root = styles.Doc.document_element();
    pugi::xml_node fonts = Child(root, "fonts");
    if (!fonts)
        fonts = InsertOrdered(root, "fonts",
                              {"fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                               "tableStyles", "colors", "extLst"});
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node f = fonts.first_child(); f; f = f.next_sibling())
        if (f.type() == pugi::node_element && LocalName(f.name()) == "font") list.push_back(f);
    std::size_t result = 0;
    if (font < list.size() && FontIsBold(list[font])) {
        result = font;
    } else {
        pugi::xml_node copy;
        if (font < list.size()) {
            copy = fonts.append_copy(list[font]);
        } else {
            const std::string_view fontsName(fonts.name());
            copy = fonts.append_child(
                (std::string(fontsName.substr(0, fontsName.size() - 5)) + "font").c_str());
        }
        pugi::xml_node b = Child(copy, "b");
        if (b) {
            b.remove_attribute("val");
        } else {
            const std::string_view copyName(copy.name());
            b = copy.prepend_child(
                (std::string(copyName.substr(0, copyName.size() - 4)) + "b").c_str());
        }
        result = list.size();
        SetCount(fonts, "font");
        styles.Changed = true;
    }
    boldFont[font] = result;
    return result;
}

std::size_t XlsxWorkbook::Impl::ResultStyleOf(std::size_t xf) {
    if (const auto it = resultXf.find(xf); it != resultXf.end()) return it->second;
    EnsureStyles();
    pugi::xml_node root = styles.Doc.document_element();
    pugi::xml_node cellXfs = Child(root, "cellXfs");
    if (!cellXfs)
        cellXfs = InsertOrdered(root, "cellXfs",
                                {"cellStyles", "dxfs", "tableStyles", "colors", "extLst"});
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node x = cellXfs.first_child(); x; x = x.next_sibling())
        if (x.type() == pugi::node_element && LocalName(x.name()) == "xf") list.push_back(x);
    const auto centred = [](pugi::xml_node x) {
        const pugi::xml_node a = Child(x, "alignment");
        return std::string_view(a.attribute("horizontal").value()) == "center" &&
               std::string_view(a.attribute("vertical").value()) == "center";
    };
    const auto fontOf = [](pugi::xml_node x) {
        std::size_t f = 0;
        ParseIndex(x.attribute("fontId").value(), f);
        return f;
    };
    std::size_t result = 0;
    if (xf < list.size() && centred(list[xf]) && BoldFontOf(fontOf(list[xf])) == fontOf(list[xf])) {
        result = xf;
    } else {
        const std::size_t bold = BoldFontOf(xf < list.size() ? fontOf(list[xf]) : 0);
        const std::string_view xfsName(cellXfs.name());
        const std::string elementPrefix(xfsName.substr(0, xfsName.size() - 7));
        pugi::xml_node copy = xf < list.size()
                                  ? cellXfs.append_copy(list[xf])
                                  : cellXfs.append_child((elementPrefix + "xf").c_str());
        const auto set = [&](const char* name, const char* value) {
            auto a = copy.attribute(name);
            if (!a) a = copy.append_attribute(name);
            a.set_value(value);
        };
        set("fontId", std::to_string(bold).c_str());
        set("applyFont", "1");
        set("applyAlignment", "1");
        pugi::xml_node align = Child(copy, "alignment");
        if (!align) align = copy.prepend_child((elementPrefix + "alignment").c_str());
        for (const char* name : {"horizontal", "vertical"}) {
            auto a = align.attribute(name);
            if (!a) a = align.append_attribute(name);
            a.set_value("center");
        }
        result = list.size();
        SetCount(cellXfs, "xf");
        xfIsDate.resize(result + 1, false);
        xfIsDate[result] = xf < xfIsDate.size() && xfIsDate[xf];
        styles.Changed = true;
    }
    resultXf[xf] = result;
    return result;
}

// ---- XlsxWorkbook ----------------------------------------------------------------------------

XlsxWorkbook::XlsxWorkbook() : impl_(std::make_unique<Impl>()) {}
XlsxWorkbook::~XlsxWorkbook() = default;

const std::string& XlsxWorkbook::Path() const {
    return impl_->path;
}

bool XlsxWorkbook::Load(const std::string& path, std::string& error) {
    impl_ = std::make_unique<Impl>();
    Impl& w = *impl_;
    w.path = path;
    const std::string name = Quoted(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT ? KV_TEXT("Файл ") + name + KV_TEXT(" не найден.")
                                : KV_TEXT("Файл ") + name + KV_TEXT(" недоступен: ") +
                                      Utf8ToCp1251(std::strerror(errno)) + ".";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = name + KV_TEXT(" - не файл книги.");
        return false;
    }
    w.stamp = StampOf(path);
    std::string reason;
    if (!ReadFileBytes(path, w.original, reason)) {
        error = KV_TEXT("Не удалось прочитать файл ") + name + ": " + Utf8ToCp1251(reason) + ".";
        return false;
    }
    const std::string_view head(w.original.data(), std::min<std::size_t>(8, w.original.size()));
    const std::string saveAsXlsx = KV_TEXT(
        " Программа работает с книгами Excel в формате .xlsx: сохраните таблицу в этом "
        "формате и откройте ее снова.");
    if (head == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        error = KV_TEXT("Файл ") + name +
                KV_TEXT(" - книга Excel старого формата (.xls) или книга, защищенная паролем.") +
                saveAsXlsx;
        return false;
    }
    if (head.substr(0, 4) != std::string_view("PK\x03\x04", 4) &&
        head.substr(0, 4) != std::string_view("PK\x05\x06", 4)) {
        error =
            KV_TEXT("Файл ") + name + KV_TEXT(" не является книгой Excel (.xlsx).") + saveAsXlsx;
        return false;
    }
    ZipPtr za = OpenZipBuffer(w.original, ZIP_RDONLY | ZIP_CHECKCONS, reason);
    if (!za) {
        error = w.Damaged(KV_TEXT("архив не читается (") + reason + ")");
        return false;
    }
    // An OpenDocument package names its kind in its first entry.
    if (const zip_int64_t m = zip_name_locate(za.get(), "mimetype", 0); m >= 0) {
        std::string mime;
        if (ReadEntry(za.get(), static_cast<zip_uint64_t>(m), &mime, reason) &&
            mime.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) {
            error =
                KV_TEXT("Файл ") + name + KV_TEXT(" - таблица OpenDocument (.ods).") + saveAsXlsx;
            return false;
        }
    }
    const std::string notWorkbook =
        KV_TEXT("Файл ") + name + KV_TEXT(" не является книгой Excel (.xlsx).") + saveAsXlsx;
    Impl::Part packageRels;
    if (zip_name_locate(za.get(), "[Content_Types].xml", ZIP_FL_NOCASE) < 0 ||
        zip_name_locate(za.get(), "_rels/.rels", ZIP_FL_NOCASE) < 0) {
        error = notWorkbook;
        return false;
    }
    if (!w.LoadPart(za.get(), "[Content_Types].xml", w.contentTypes, error) ||
        !w.LoadPart(za.get(), "_rels/.rels", packageRels, error))
        return false;
    std::string workbookPart;
    for (pugi::xml_node r = packageRels.Doc.document_element().first_child(); r;
         r = r.next_sibling())
        if (EndsWith(r.attribute("Type").value(), "/officeDocument") &&
            std::string_view(r.attribute("TargetMode").value()) != "External")
            workbookPart = ResolveTarget("", r.attribute("Target").value());
    if (workbookPart.empty()) {
        error = notWorkbook;
        return false;
    }
    if (EndsWith(workbookPart, ".bin")) {
        error = KV_TEXT("Файл ") + name + KV_TEXT(" - двоичная книга Excel (.xlsb).") + saveAsXlsx;
        return false;
    }
    if (!w.LoadPart(za.get(), workbookPart, w.workbook, error)) return false;
    const pugi::xml_node wbRoot = w.workbook.Doc.document_element();
    if (LocalName(wbRoot.name()) != "workbook") {
        error = notWorkbook;
        return false;
    }
    {
        const std::string_view rootName(wbRoot.name());
        const std::string nsAttr =
            rootName.find(':') == std::string_view::npos
                ? std::string("xmlns")
                : "xmlns:" + std::string(rootName.substr(0, rootName.find(':')));
        const std::string_view ns = wbRoot.attribute(nsAttr.c_str()).value();
        if (ns == kStrictNs) {
            error = KV_TEXT("Книга ") + name + KV_TEXT(" сохранена в формате Strict Open XML.") +
                    saveAsXlsx;
            return false;
        }
        if (ns != kMainNs) {
            error = notWorkbook;
            return false;
        }
    }
    if (const pugi::xml_node pr = Child(wbRoot, "workbookPr")) {
        const std::string_view d = pr.attribute("date1904").value();
        w.date1904 = d == "1" || d == "true";
    }
    const std::string wbRelsPart = RelsPartOf(w.workbook.Name);
    if (!w.LoadPart(za.get(), wbRelsPart, w.workbookRels, error)) return false;
    std::map<std::string, std::pair<std::string, std::string>> rels;  // id -> type, part
    std::string stylesPart, sharedStringsPart;
    for (pugi::xml_node r = w.workbookRels.Doc.document_element().first_child(); r;
         r = r.next_sibling()) {
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        const std::string type = r.attribute("Type").value();
        const std::string part = ResolveTarget(w.workbook.Name, r.attribute("Target").value());
        rels[r.attribute("Id").value()] = {type, part};
        if (EndsWith(type, "/styles")) stylesPart = part;
        if (EndsWith(type, "/sharedStrings")) sharedStringsPart = part;
        if (EndsWith(type, "/calcChain")) w.calcChainPart = part;
    }
    // Sheet 1: the first worksheet in the workbook's order of sheets.
    std::string sheetPart;
    for (pugi::xml_node s = Child(Child(wbRoot, "sheets"), "sheet"); s && sheetPart.empty();
         s = s.next_sibling()) {
        if (LocalName(s.name()) != "sheet") continue;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
            if (LocalName(a.name()) != "id" || std::string_view(a.name()) == "id") continue;
            const auto it = rels.find(a.value());
            if (it != rels.end() && EndsWith(it->second.first, "/worksheet"))
                sheetPart = it->second.second;
        }
    }
    if (sheetPart.empty()) {
        error = KV_TEXT("В книге ") + name + KV_TEXT(" нет ни одного рабочего листа.");
        return false;
    }
    if (!w.LoadPart(za.get(), sheetPart, w.sheet, error)) return false;
    if (!stylesPart.empty() && !w.LoadPart(za.get(), stylesPart, w.styles, error)) return false;
    if (!sharedStringsPart.empty()) {
        Impl::Part sst;
        if (!w.LoadPart(za.get(), sharedStringsPart, sst, error)) return false;
        for (pugi::xml_node si = sst.Doc.document_element().first_child(); si;
             si = si.next_sibling()) {
            if (si.type() != pugi::node_element || LocalName(si.name()) != "si") continue;
            std::string utf8;
            for (pugi::xml_node part = si.first_child(); part; part = part.next_sibling()) {
                if (LocalName(part.name()) == "t") utf8 += part.text().get();
                if (LocalName(part.name()) == "r") utf8 += Child(part, "t").text().get();
            }
            w.sharedStrings.push_back(Utf8ToCp1251(DecodeXmlString(utf8)));
        }
    }
    w.ReadStyles();
    if (!w.IndexSheet(error)) return false;
    // Every other entry goes through unchanged; make sure now that each one reads.
    const zip_int64_t entries = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        if (!ReadEntry(za.get(), static_cast<zip_uint64_t>(i), nullptr, reason)) {
            const char* entryName = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
            error = w.Damaged(KV_TEXT("не читается часть ") + (entryName ? entryName : "?") + " (" +
                              reason + ")");
            return false;
        }
    }
    return true;
}

std::string XlsxWorkbook::CellText(std::int32_t row, std::int32_t column) const {
    const pugi::xml_node c = impl_->FindCell(row, column);
    return c ? impl_->ValueText(c) : std::string();
}

void XlsxWorkbook::StoreCell(std::int32_t row, std::int32_t column, std::string_view text) {
    Impl& w = *impl_;
    pugi::xml_node c = w.CellForWrite(row, column);
    w.RemoveFormula(c, CellKey(row, column));
    for (const char* child : {"v", "is"})
        while (pugi::xml_node n = Child(c, child)) c.remove_child(n);
    for (const char* attr : {"t", "cm", "vm"}) c.remove_attribute(attr);
    w.sheet.Changed = true;
    const CellValue value = CellValueOf(text);
    if (!value.IsNumber && value.Text.empty()) return;  // an empty cell that keeps its style
    const pugi::xml_node extLst = Child(c, "extLst");
    const auto add = [&](const char* local) {
        const std::string name = w.prefix + local;
        return extLst ? c.insert_child_before(name.c_str(), extLst) : c.append_child(name.c_str());
    };
    double serial = 0;
    if (value.IsNumber) {
        add("v").text().set(value.Text.c_str());
    } else if (w.CellIsDate(c) && DateTextToSerial(value.Text, w.date1904, serial)) {
        // A date written into a cell formatted as a date stays a date.
        add("v").text().set(NumberToCellText(serial).c_str());
    } else {
        c.append_attribute("t").set_value("inlineStr");
        pugi::xml_node t = add("is").append_child((w.prefix + "t").c_str());
        const std::string utf8 = EncodeXmlString(Cp1251ToUtf8(value.Text));
        if (utf8.front() == ' ' || utf8.back() == ' ' ||
            utf8.find_first_of("\t\n") != std::string::npos)
            t.append_attribute("xml:space").set_value("preserve");
        t.text().set(utf8.c_str());
    }
}

void XlsxWorkbook::StyleResultCell(std::int32_t row, std::int32_t column) {
    Impl& w = *impl_;
    pugi::xml_node c = w.CellForWrite(row, column);
    std::size_t xf = 0;
    ParseIndex(c.attribute("s").value(), xf);
    const std::size_t result = w.ResultStyleOf(xf);
    if (result == xf && c.attribute("s")) return;
    auto s = c.attribute("s");
    if (!s) s = c.append_attribute("s");
    s.set_value(static_cast<unsigned long long>(result));
    w.sheet.Changed = true;
}

bool XlsxWorkbook::Save(std::string& error, const std::string& backupPath) {
    Impl& w = *impl_;
    if (!Changed()) return true;
    const std::string name = Quoted(w.path);
    const FileStamp now = StampOf(w.path);
    if (!now.Valid) {
        error = KV_TEXT("Файл книги ") + name +
                KV_TEXT(
                    " исчез (удален или переименован) во время расчета; результаты не "
                    "сохранены.");
        return false;
    }
    if (!SameStamp(now, w.stamp)) {
        error = KV_TEXT("Файл книги ") + name +
                KV_TEXT(
                    " изменен другой программой во время расчета; результаты не сохранены, "
                    "чтобы не затереть эти изменения.");
        return false;
    }
    if (FileIsReadOnly(w.path)) {
        error = KV_TEXT("Файл книги ") + name +
                KV_TEXT(" доступен только для чтения; результаты в нем сохранить нельзя.");
        return false;
    }

    // The workbook asks for a full recalculation when it is next opened, so formulas that use
    // the written cells show fresh values.
    pugi::xml_node wbRoot = w.workbook.Doc.document_element();
    pugi::xml_node calcPr = Child(wbRoot, "calcPr");
    if (!calcPr)
        calcPr = InsertOrdered(
            wbRoot, "calcPr",
            {"oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
             "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"});
    if (std::string_view(calcPr.attribute("fullCalcOnLoad").value()) != "1") {
        auto a = calcPr.attribute("fullCalcOnLoad");
        if (!a) a = calcPr.append_attribute("fullCalcOnLoad");
        a.set_value("1");
        w.workbook.Changed = true;
    }
    // The calculation chain lists formula cells; with formulas removed it would be out of date,
    // and the application rebuilds it anyway.
    bool removeCalcChain = w.dropCalcChain && !w.calcChainPart.empty();
    if (removeCalcChain) {
        pugi::xml_node rels = w.workbookRels.Doc.document_element();
        for (pugi::xml_node r = rels.first_child(); r;) {
            const pugi::xml_node next = r.next_sibling();
            if (EndsWith(r.attribute("Type").value(), "/calcChain")) rels.remove_child(r);
            r = next;
        }
        w.workbookRels.Changed = true;
        pugi::xml_node types = w.contentTypes.Doc.document_element();
        const std::string partName = "/" + w.calcChainPart;
        for (pugi::xml_node o = types.first_child(); o;) {
            const pugi::xml_node next = o.next_sibling();
            if (strcasecmp(o.attribute("PartName").value(), partName.c_str()) == 0)
                types.remove_child(o);
            o = next;
        }
        w.contentTypes.Changed = true;
    }
    if (w.hasDimension && w.sheet.Changed) {
        pugi::xml_node dim = Child(w.sheet.Doc.document_element(), "dimension");
        const std::string ref =
            CellName(w.dimR1, w.dimC1) + (w.dimR1 == w.dimR2 && w.dimC1 == w.dimC2
                                              ? std::string()
                                              : ":" + CellName(w.dimR2, w.dimC2));
        dim.attribute("ref").set_value(ref.c_str());
    }

    // The new package, built in memory from the loaded bytes.
    std::vector<PartData> parts;
    for (Impl::Part* part : {&w.contentTypes, &w.workbookRels, &w.workbook, &w.sheet, &w.styles})
        if (part->Changed || part->Added)
            parts.push_back({part->Name, Serialize(part->Doc, part->AfterDeclaration)});
    std::string bytes, reason;
    if (!BuildPackage(w.original, parts, removeCalcChain ? w.calcChainPart : std::string(), bytes,
                      reason)) {
        error = KV_TEXT("Не удалось сохранить книгу ") + name + ": " + Utf8ToCp1251(reason) + ".";
        return false;
    }

    if (!backupPath.empty() && !WriteFileAtomic(backupPath, w.original, reason)) {
        error = KV_TEXT("Не удалось сохранить копию книги ") + Quoted(backupPath) + ": " +
                Utf8ToCp1251(reason) + KV_TEXT("; книга не изменена.");
        return false;
    }
    // The last look before replacing: the file may have gone meanwhile.
    if (!SameStamp(StampOf(w.path), w.stamp)) {
        error = KV_TEXT("Файл книги ") + name +
                KV_TEXT(" изменен или удален во время сохранения; результаты не сохранены.");
        return false;
    }
    // Through a symbolic link the file it names is replaced, not the link.
    std::string target = w.path;
    if (char* real = ::realpath(w.path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    if (!WriteFileAtomic(target, bytes, reason)) {
        error = KV_TEXT("Не удалось сохранить книгу ") + name + ": " + Utf8ToCp1251(reason) + ".";
        return false;
    }
    w.original = std::move(bytes);
    w.stamp = StampOf(w.path);
    for (Impl::Part* part : {&w.contentTypes, &w.workbookRels, &w.workbook, &w.sheet, &w.styles}) {
        part->Changed = false;
        part->Added = false;
    }
    if (removeCalcChain) w.calcChainPart.clear();
    w.dropCalcChain = false;
    ClearChanged();
    return true;
}

std::string WorkbookBackupPath(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return hasExt ? path.substr(0, dot) + ".before-kronvel" + path.substr(dot)
                  : path + ".before-kronvel.xlsx";
}

bool FileIsReadOnly(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return ::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}

// ---- moving formulas -------------------------------------------------------------------------

std::string ShiftFormulaReferences(std::string_view f, std::int32_t rows, std::int32_t columns) {
    const auto alpha = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; };
    const auto digit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
    // Characters that continue a name: a reference never starts or ends inside one.
    const auto ident = [&](char ch) {
        return alpha(ch) || digit(ch) || ch == '_' || ch == '.' || ch == '\\' ||
               static_cast<unsigned char>(ch) >= 0x80;
    };
    const auto letters = [&](std::size_t& j, std::int64_t& col) {
        const std::size_t start = j;
        col = 0;
        while (j < f.size() && alpha(f[j]) && j - start < 4)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(f[j++])) - 'A' + 1);
        return j - start >= 1 && j - start <= 3 && col <= kSheetMaxColumn;
    };
    const auto number = [&](std::size_t& j, std::int64_t& row) {
        const std::size_t start = j;
        row = 0;
        while (j < f.size() && digit(f[j]) && j - start < 8) row = row * 10 + (f[j++] - '0');
        return j - start >= 1 && j - start <= 7 && row >= 1 && row <= kSheetMaxRow;
    };
    const auto ends = [&](std::size_t k) {
        return k == f.size() || (!ident(f[k]) && f[k] != '(' && f[k] != '!' && f[k] != '[');
    };
    std::string out;
    out.reserve(f.size() + 8);
    bool bad = false;  // a reference pushed off the sheet
    const auto column = [&](bool absolute, std::int64_t col) {
        const std::int64_t c = absolute ? col : col + columns;
        if (c < 1 || c > kSheetMaxColumn) bad = true;
        std::string text = absolute ? "$" : "";
        if (!bad) text += ColumnLetters(static_cast<std::int32_t>(c));
        return text;
    };
    const auto row = [&](bool absolute, std::int64_t r0) {
        const std::int64_t r = absolute ? r0 : r0 + rows;
        if (r < 1 || r > kSheetMaxRow) bad = true;
        std::string text = absolute ? "$" : "";
        if (!bad) text += std::to_string(r);
        return text;
    };
    std::size_t i = 0;
    while (i < f.size()) {
        const char ch = f[i];
        if (ch == '"' || ch == '\'') {
            // A string, or a quoted sheet name; a doubled quote stays inside.
            std::size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == ch && j + 1 < f.size() && f[j + 1] == ch) {
                    j += 2;
                } else if (f[j] == ch) {
                    ++j;
                    break;
                } else {
                    ++j;
                }
            }
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (ch == '[') {
            std::size_t j = i, depth = 0;
            for (; j < f.size(); ++j) {
                if (f[j] == '[') ++depth;
                if (f[j] == ']' && --depth == 0) break;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        const bool starts = i == 0 || !ident(f[i - 1]);
        if (starts && (ch == '$' || alpha(ch) || digit(ch))) {
            bad = false;
            std::size_t j = i;
            const bool colAbs = f[j] == '$';
            if (colAbs) ++j;
            std::int64_t col = 0, r = 0;
            std::size_t afterLetters = j;
            if (letters(afterLetters, col)) {
                // A cell: $A$1.
                std::size_t k = afterLetters;
                const bool rowAbs = k < f.size() && f[k] == '$';
                if (rowAbs) ++k;
                if (number(k, r) && ends(k)) {
                    const std::string text = column(colAbs, col) + row(rowAbs, r);
                    out += bad ? "#REF!" : text;
                    i = k;
                    continue;
                }
                // Whole columns: A:C.
                k = afterLetters;
                if (k < f.size() && f[k] == ':') {
                    std::size_t m = k + 1;
                    const bool abs2 = m < f.size() && f[m] == '$';
                    if (abs2) ++m;
                    std::int64_t col2 = 0;
                    if (letters(m, col2) && ends(m)) {
                        const std::string text = column(colAbs, col) + ":" + column(abs2, col2);
                        out += bad ? "#REF!" : text;
                        i = m;
                        continue;
                    }
                }
            }
            // Whole rows: 1:3.
            std::size_t k = i;
            const bool rowAbs = f[k] == '$';
            if (rowAbs) ++k;
            if (number(k, r) && k < f.size() && f[k] == ':') {
                std::size_t m = k + 1;
                const bool abs2 = m < f.size() && f[m] == '$';
                if (abs2) ++m;
                std::int64_t r2 = 0;
                if (number(m, r2) && ends(m)) {
                    const std::string text = row(rowAbs, r) + ":" + row(abs2, r2);
                    out += bad ? "#REF!" : text;
                    i = m;
                    continue;
                }
            }
        }
        if (ident(ch)) {
            // A name or a number: copy it whole, so nothing inside it is taken for a reference.
            std::size_t j = i;
            while (j < f.size() && ident(f[j])) ++j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        out.push_back(ch);
        ++i;
    }
    return out;
}

}  // namespace kv
