// The zip package of a workbook as it is read: its entries read with their checksums, part names
// resolved from relationships, libzip's reasons in words, the file stamp that tells whether
// someone else changed the file, and the limits that refuse a package made to exhaust memory.
// Writing a package is packagewrite.cpp, the backup's names packagebackup.cpp.
#include "xlsx/xlsximpl.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "text/systemcause.h"

namespace kv {
namespace xlsx {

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

// libzip's reasons in Russian: the faults of a damaged or foreign file, and the system's cause
// where libzip passes one on; the rare rest keep libzip's own text.
std::string ZipCause(zip_error_t* ze) {
    if (zip_error_system_type(ze) == ZIP_ET_SYS && zip_error_code_system(ze) != 0)
        return SystemCause(zip_error_code_system(ze));
    switch (zip_error_code_zip(ze)) {
        case ZIP_ER_NOZIP:
            return KV_TEXT("файл не является архивом ZIP");
        case ZIP_ER_INCONS:
            return KV_TEXT("оглавление архива ZIP не сходится с его содержимым");
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            return KV_TEXT("сжатые данные испорчены");
        case ZIP_ER_EOF:
            return KV_TEXT("архив обрывается раньше своего конца");
        case ZIP_ER_MULTIDISK:
            return KV_TEXT("многотомные архивы не поддерживаются");
        case ZIP_ER_COMPNOTSUPP:
            return KV_TEXT("способ сжатия не поддерживается");
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return KV_TEXT("архив зашифрован");
        case ZIP_ER_MEMORY:
            return KV_TEXT("недостаточно памяти");
        default:
            return Utf8ToCp1251(zip_error_strerror(ze));
    }
}

std::string ZipCause(zip_t* za) {
    return ZipCause(zip_get_error(za));
}

std::string ZipCause(zip_file_t* zf) {
    return ZipCause(zip_file_get_error(zf));
}

ZipPtr OpenZipBuffer(const std::string& bytes, int flags, std::string& reason) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    if (!src) {
        reason = ZipCause(&ze);
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_t* za = zip_open_from_source(src, flags, &ze);
    if (!za) {
        reason = ZipCause(&ze);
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
        reason = ZipCause(za);
        return false;
    }
    if (out && (st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartSize) {
        reason = kTooLarge;
        return false;
    }
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
        reason = ZipCause(za);
        return false;
    }
    if (out) {
        out->clear();
        // At once the size the entry claims, so the text is not copied as it grows.
        if (st.valid & ZIP_STAT_SIZE) out->reserve(static_cast<std::size_t>(st.size));
    }
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) {
            reason = ZipCause(zf);
            zip_fclose(zf);
            return false;
        }
        if (n == 0) break;
        if (out) {
            // The size in the header may lie; what is unpacked is what counts.
            if (out->size() + static_cast<std::uint64_t>(n) > kMaxPartSize) {
                reason = kTooLarge;
                zip_fclose(zf);
                return false;
            }
            out->append(buf, static_cast<std::size_t>(n));
        }
    }
    zip_fclose(zf);
    return true;
}

bool FindOversizedEntry(zip_t* za, std::string& entry, std::uint64_t& size) {
    const zip_int64_t entries = zip_get_num_entries(za, 0);
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE))
            continue;
        total += st.size;
        const bool packedTight = (st.valid & ZIP_STAT_COMP_SIZE) && st.size > kRatioFloor &&
                                 st.size / kMaxRatio > st.comp_size;
        if (st.size > kMaxPartSize || packedTight || total > kMaxPackageSize) {
            entry = st.name ? st.name : "?";
            size = st.size;
            return true;
        }
    }
    return false;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.Valid && b.Valid && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           a.Modified.tv_sec == b.Modified.tv_sec && a.Modified.tv_nsec == b.Modified.tv_nsec;
}

}  // namespace xlsx
}  // namespace kv
