// The workbook as a whole: loading it (the kind of file, its parts found through the package's
// relationships, the sheet list's first worksheet, the 1904 date system) and saving it (a
// recalculation asked for, the calculation chain dropped when formulas went, the backup, and
// the atomic replace of the file).
#include "xlsx/xlsx.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "text/strings.h"
#include "text/systemcause.h"
#include "text/textfile.h"
#include "xlsx/memory_system.h"
#include "xlsx/xlsximpl.h"

namespace kv {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kStrictNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// The packed size of an entry of a package held in memory; 0 when it cannot be told.
std::uint64_t PackedSizeOf(const std::string& package, const std::string& name) {
    std::string why;
    const xlsx::ZipPtr za = xlsx::OpenZipBuffer(package, ZIP_RDONLY, why);
    zip_stat_t st;
    zip_stat_init(&st);
    if (!za || zip_stat(za.get(), name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE))
        return 0;
    return st.comp_size;
}

}  // namespace

using namespace xlsx;

std::string XlsxWorkbook::Impl::TooLarge(const std::string& entry, std::uint64_t size) const {
    const std::uint64_t mb = (size + (1u << 20) - 1) >> 20;
    return KV_TEXT("Книга ") + Quoted(path) + KV_TEXT(" слишком велика: ее часть ") + entry +
           KV_TEXT(" занимает в распакованном виде ") + std::to_string(mb) +
           KV_TEXT(
               " МБ или сжата сильнее, чем сжимаются настоящие таблицы. Программа открывает "
               "книги, части которых не больше ") +
           std::to_string(kMaxPartSize >> 20) + KV_TEXT(" МБ, а все вместе не больше ") +
           std::to_string(kMaxPackageSize >> 20) + KV_TEXT(" МБ.");
}

bool XlsxWorkbook::Impl::MemoryEnough(zip_t* za, const std::string& sharedStringsPart,
                                      const std::string& stylesPart, std::string& error) {
    const auto unpacked = [&](const std::string& name) -> std::uint64_t {
        if (name.empty()) return 0;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(za, name.c_str(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return 0;
        return st.size;
    };
    // The sheet's index takes up to about one and a half times its text (small cells take a
    // record each), the shared strings about their text, the styles as a parsed document some
    // times theirs; the package is held as loaded and, while saving, twice more as built.
    const std::uint64_t need = unpacked(sheetPart) * 3 / 2 + unpacked(sharedStringsPart) +
                               unpacked(stylesPart) * 6 + original.size() * 4 + (16ull << 20);
    const std::uint64_t available = xlsx::AvailableMemory();
    if (need <= available) return true;
    const auto mb = [](std::uint64_t bytes) {
        return std::to_string((bytes + (1u << 20) - 1) >> 20);
    };
    error = KV_TEXT("Недостаточно памяти, чтобы открыть книгу ") + Quoted(path) +
            KV_TEXT(": для нее нужно около ") + mb(need) + KV_TEXT(" МБ, а свободно ") +
            mb(available) +
            KV_TEXT(" МБ. Закройте другие программы и попробуйте снова; книга не изменена.");
    return false;
}

std::string XlsxWorkbook::Impl::OutOfMemory() const {
    return KV_TEXT("Недостаточно памяти, чтобы прочитать книгу ") + Quoted(path) +
           KV_TEXT("; книга не изменена.");
}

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
        error = reason == kTooLarge
                    ? TooLarge(part.Name, kMaxPartSize + 1)
                    : Damaged(KV_TEXT("не читается часть ") + name + " (" + reason + ")");
        return false;
    }
    if (bytes.rfind("<?xml", 0) == 0) {
        const auto end = bytes.find("?>");
        const auto root = bytes.find('<', end == std::string::npos ? 0 : end);
        if (end != std::string::npos && root != std::string::npos &&
            bytes.find_first_not_of(" \t\r\n", end + 2) == root)
            part.AfterDeclaration = bytes.substr(end + 2, root - end - 2);
    }
    // Parsed in place: the document keeps the text it was read from, and no second copy of a
    // large sheet is made.
    void* buffer = pugi::get_memory_allocation_function()(bytes.size() + 1);
    if (!buffer) {
        error = OutOfMemory();
        return false;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    const std::size_t size = bytes.size();
    std::string().swap(bytes);
    const pugi::xml_parse_result res =
        part.Doc.load_buffer_inplace_own(buffer, size, kParseOptions, pugi::encoding_auto);
    if (res.status == pugi::status_out_of_memory) {
        error = OutOfMemory();
        return false;
    }
    if (!res || !part.Doc.document_element()) {
        error = Damaged(KV_TEXT("часть ") + name + KV_TEXT(" не является правильным XML"));
        return false;
    }
    return true;
}

XlsxWorkbook::XlsxWorkbook() : impl_(std::make_unique<Impl>()) {}
XlsxWorkbook::~XlsxWorkbook() = default;

const std::string& XlsxWorkbook::Path() const {
    return impl_->path;
}

const std::string& XlsxWorkbook::BackupWritten() const {
    return impl_->backupWritten;
}

bool XlsxWorkbook::Load(const std::string& path, std::string& error) {
    const auto run = [&]() -> bool {
        impl_ = std::make_unique<Impl>();
        Impl& w = *impl_;
        w.path = path;
        const std::string name = Quoted(path);
        const FileLook look = LookAt(path);
        if (look.Error) {
            error = look.Missing ? KV_TEXT("Файл ") + name + KV_TEXT(" не найден.")
                                 : KV_TEXT("Файл ") + name + KV_TEXT(" недоступен: ") +
                                       SystemCause(look.Error) + ".";
            return false;
        }
        if (!look.Regular) {
            error = name + KV_TEXT(" - не файл книги.");
            return false;
        }
        w.stamp = StampOf(path);
        std::string reason;
        if (!ReadFileBytes(path, w.original, reason)) {
            error = KV_TEXT("Не удалось прочитать файл ") + name + ": " + reason + ".";
            return false;
        }
        const std::string_view head(w.original.data(), std::min<std::size_t>(8, w.original.size()));
        const std::string saveAsXlsx = KV_TEXT(
            " Программа работает с книгами Excel в формате .xlsx: сохраните таблицу в этом "
            "формате и откройте ее снова.");
        if (head == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
            error =
                KV_TEXT("Файл ") + name +
                KV_TEXT(" - книга Excel старого формата (.xls) или книга, защищенная паролем.") +
                saveAsXlsx;
            return false;
        }
        if (head.substr(0, 4) != std::string_view("PK\x03\x04", 4) &&
            head.substr(0, 4) != std::string_view("PK\x05\x06", 4)) {
            error = KV_TEXT("Файл ") + name + KV_TEXT(" не является книгой Excel (.xlsx).") +
                    saveAsXlsx;
            return false;
        }
        // No consistency check of local headers against the central directory: zip tools differ in
        // what they put there (a data-descriptor flag beside the sizes, say) while the data is
        // sound. Every entry is read below with its checksum checked, and that decides whether it
        // is damaged.
        ZipPtr za = OpenZipBuffer(w.original, ZIP_RDONLY, reason);
        if (!za) {
            error = w.Damaged(KV_TEXT("архив не читается (") + reason + ")");
            return false;
        }
        // Sizes are looked at before anything is unpacked: a package made to fill memory is
        // refused as it stands.
        {
            std::string entry;
            std::uint64_t size = 0;
            if (FindOversizedEntry(za.get(), entry, size)) {
                error = w.TooLarge(entry, size);
                return false;
            }
        }
        // An OpenDocument package names its kind in its first entry.
        if (const zip_int64_t m = zip_name_locate(za.get(), "mimetype", 0); m >= 0) {
            std::string mime;
            if (ReadEntry(za.get(), static_cast<zip_uint64_t>(m), &mime, reason) &&
                mime.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) {
                error = KV_TEXT("Файл ") + name + KV_TEXT(" - таблица OpenDocument (.ods).") +
                        saveAsXlsx;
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
            error =
                KV_TEXT("Файл ") + name + KV_TEXT(" - двоичная книга Excel (.xlsb).") + saveAsXlsx;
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
                error = KV_TEXT("Книга ") + name +
                        KV_TEXT(" сохранена в формате Strict Open XML.") + saveAsXlsx;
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
        {
            // Keep the name exactly as the zip spells it, so that the replacement takes its place.
            const zip_int64_t index = zip_name_locate(za.get(), sheetPart.c_str(), ZIP_FL_NOCASE);
            if (index < 0) {
                error = w.Damaged(KV_TEXT("нет части ") + sheetPart);
                return false;
            }
            const char* real =
                zip_get_name(za.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
            w.sheetPart = real ? real : sheetPart;
        }
        // Before the large parts are unpacked: a workbook that needs more memory than the
        // machine has is refused as it stands.
        if (!w.MemoryEnough(za.get(), sharedStringsPart, stylesPart, error)) return false;
        if (!stylesPart.empty() && !w.LoadPart(za.get(), stylesPart, w.styles, error)) return false;
        if (!sharedStringsPart.empty() && !w.ReadSharedStrings(za.get(), sharedStringsPart, error))
            return false;
        w.ReadStyles();
        if (!w.IndexSheet(za.get(), error)) return false;
        // Every other entry goes through unchanged; make sure now that each one reads. The
        // sheet and the shared strings have just been read to their end, checksums and all.
        const zip_int64_t entries = zip_get_num_entries(za.get(), 0);
        for (zip_int64_t i = 0; i < entries; ++i) {
            const char* read = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (read && (w.sheetPart == read || (!sharedStringsPart.empty() &&
                                                 strcasecmp(read, sharedStringsPart.c_str()) == 0)))
                continue;
            if (!ReadEntry(za.get(), static_cast<zip_uint64_t>(i), nullptr, reason)) {
                const char* entryName = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
                error = w.Damaged(KV_TEXT("не читается часть ") + (entryName ? entryName : "?") +
                                  " (" + reason + ")");
                return false;
            }
        }
        return true;
    };
    try {
        return run();
    } catch (const std::bad_alloc&) {
        // Whatever could not be allocated, the file is not damaged; say what happened.
        impl_ = std::make_unique<Impl>();
        impl_->path = path;
        error = impl_->OutOfMemory();
        return false;
    }
}

bool XlsxWorkbook::Save(std::string& error, const std::string& backupPath) {
    const auto run = [&]() -> bool {
        Impl& w = *impl_;
        w.backupWritten.clear();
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
        // The new package, built in memory from the loaded bytes. The changed parts are packed
        // as their text is written, so the text of a large sheet is never held whole: the sheet
        // goes from the loaded package through the changes into the packed part a piece at a
        // time.
        std::vector<PackedPart> parts;
        std::string bytes, reason;
        if (w.sheetChanged) {
            parts.push_back({w.sheetPart, {}});
            const bool packed = PackText(
                [&](pugi::xml_writer& out, std::string& why) { return w.WriteSheet(out, why); },
                parts.back().Zip, reason, PackedSizeOf(w.original, w.sheetPart));
            if (!packed) {
                error = KV_TEXT("Не удалось сохранить книгу ") + name + ": " + reason + ".";
                return false;
            }
        }
        for (Impl::Part* part : {&w.contentTypes, &w.workbookRels, &w.workbook, &w.styles}) {
            if (!part->Changed && !part->Added) continue;
            parts.push_back({part->Name, {}});
            if (!PackPart(part->Doc, part->AfterDeclaration, parts.back().Zip, reason)) {
                error = KV_TEXT("Не удалось сохранить книгу ") + name + ": " + reason + ".";
                return false;
            }
        }
        if (!BuildPackage(w.original, parts, removeCalcChain ? w.calcChainPart : std::string(),
                          bytes, reason)) {
            error = KV_TEXT("Не удалось сохранить книгу ") + name + ": " + reason + ".";
            return false;
        }

        // The backup and the new file are given what the workbook has: its mode, owner and group.
        const FileLook like = LookAt(w.path);
        if (like.Error) {
            error = KV_TEXT("Файл книги ") + name +
                    KV_TEXT(" изменен или удален во время сохранения; результаты не сохранены.");
            return false;
        }
        // A workbook open in another program that forbids writing it is left alone, before a
        // copy of it is written.
        if (HeldOpen(w.path, reason)) {
            error = KV_TEXT("Не удалось сохранить книгу ") + name + ": " + reason +
                    KV_TEXT("; книга не изменена. Закройте ее в той программе и повторите.");
            return false;
        }
        // An earlier backup is kept: it may be the only copy of the workbook as it was before the
        // program first changed it. This one takes the next free number.
        std::string backupWritten;
        if (!backupPath.empty() &&
            !WriteNewBackup(backupPath, w.original, like, backupWritten, reason)) {
            error = KV_TEXT("Не удалось сохранить копию книги ") + Quoted(backupPath) + ": " +
                    reason + KV_TEXT("; книга не изменена.");
            return false;
        }
        // The last look before replacing: the file may have gone meanwhile.
        if (!SameStamp(StampOf(w.path), w.stamp)) {
            error = KV_TEXT("Файл книги ") + name +
                    KV_TEXT(" изменен или удален во время сохранения; результаты не сохранены.");
            return false;
        }
        // Through a symbolic link the file it names is replaced, not the link.
        const std::string target = RealTarget(w.path);
        if (!WriteFileAtomic(target, bytes, reason)) {
            error = KV_TEXT("Не удалось сохранить книгу ") + name + ": " + reason + ".";
            return false;
        }
        KeepOwner(target, like);
        w.backupWritten = std::move(backupWritten);
        w.original = std::move(bytes);
        w.stamp = StampOf(w.path);
        for (Impl::Part* part : {&w.contentTypes, &w.workbookRels, &w.workbook, &w.styles}) {
            part->Changed = false;
            part->Added = false;
        }
        // The sheet's index is read again from the stored bytes when it is next used.
        if (w.sheetChanged) w.stale = true;
        w.sheetChanged = false;
        if (removeCalcChain) w.calcChainPart.clear();
        w.dropCalcChain = false;
        ClearChanged();
        return true;
    };
    try {
        return run();
    } catch (const std::bad_alloc&) {
        error = KV_TEXT("Недостаточно памяти, чтобы сохранить книгу ") + Quoted(impl_->path) +
                KV_TEXT("; книга не изменена.");
        return false;
    }
}

}  // namespace kv
