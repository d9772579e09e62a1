#pragma once
// The parts of the .xlsx workbook's implementation that its files share: the loaded state of a
// workbook (XlsxWorkbook::Impl) and the helpers each file offers the others. Not for use outside
// src/xlsx/.

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/cp1251.h"
#include "xlsx/xlsx.h"

namespace kv {
namespace xlsx {

// ---- XML parts (xmlpart.cpp) -----------------------------------------------------------------

// A text that is an element's first child is kept in the element itself (parse_embed_pcdata),
// not in a node of its own: one node fewer for each value of a sheet's cells.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration |
                                   pugi::parse_ws_pcdata | pugi::parse_embed_pcdata;

std::string_view LocalName(const char* name);
pugi::xml_node Child(pugi::xml_node parent, std::string_view local);
bool EndsWith(std::string_view text, std::string_view tail);
// A file name in a message: code page 1251, in guillemets.
std::string Quoted(const std::string& path);
bool ParseIndex(const char* text, std::size_t& value);
// Writes the part's text (UTF-8, no indentation) to sink as it is produced, the line break kept
// from the loaded file back after the declaration.
void WritePart(const pugi::xml_document& doc, const std::string& afterDeclaration,
               pugi::xml_writer& sink);
// Inserts an element named local (with the parent's prefix) before the first child whose local
// name is one of later, or at the end.
pugi::xml_node InsertOrdered(pugi::xml_node parent, std::string_view local,
                             std::initializer_list<std::string_view> later);
// The entries of a list element (fonts, cellXfs, numFmts, ...) as a spreadsheet program numbers
// them: each child element named local, and each mc:AlternateContent block as one entry, the
// one in its first Choice that holds one, or else the one in its Fallback.
std::vector<pugi::xml_node> ListEntries(pugi::xml_node list, std::string_view local);
// Sets the list's count attribute to the number of its entries.
void SetCount(pugi::xml_node container, std::string_view childLocal);

// ---- the package (package.cpp, packagewrite.cpp, packagebackup.cpp) --------------------------

// Sizes a clerk's workbook never reaches; a package beyond them is refused before anything is
// unpacked. Real sheets pack 5 to 50 times smaller; only made-up data (a "zip bomb") packs
// hundreds of times smaller in a part of some size.
constexpr std::uint64_t kMaxPartSize = 256ull << 20;      // one entry, unpacked
constexpr std::uint64_t kMaxPackageSize = 1024ull << 20;  // all entries together, unpacked
constexpr std::uint64_t kMaxRatio = 500;                  // unpacked : packed, ...
constexpr std::uint64_t kRatioFloor = 8ull << 20;         // ... for entries larger than this
// The reason ReadEntry gives for an entry that unpacks to more than kMaxPartSize.
constexpr const char* kTooLarge = "too large";

std::string PartFolder(const std::string& part);
std::string RelsPartOf(const std::string& part);
// A relationship target, relative to the part that names it, as a name inside the zip.
std::string ResolveTarget(const std::string& sourcePart, std::string_view target);

struct ZipCloser {
    void operator()(zip_t* za) const {
        if (za) zip_discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// libzip's reason for a failure, in Russian (code page 1251).
std::string ZipCause(zip_error_t* ze);
std::string ZipCause(zip_t* za);
std::string ZipCause(zip_file_t* zf);

// The zip archive in memory; the bytes must outlive it.
ZipPtr OpenZipBuffer(const std::string& bytes, int flags, std::string& reason);
// Reads an entry whole (into out) or only checks it (out null): libzip verifies the checksum
// when the end is reached.
bool ReadEntry(zip_t* za, zip_uint64_t index, std::string* out, std::string& reason);

// The first entry beyond the limits above (its name in entry, its size unpacked in size);
// false when there is none.
bool FindOversizedEntry(zip_t* za, std::string& entry, std::uint64_t& size);

// A changed part, packed as its text is produced: a zip of one entry in memory holding the text
// deflated. A large sheet is then never held as text beside its tree, only at its packed size.
struct PackedPart {
    std::string Name;
    std::string Zip;
};
bool PackPart(const pugi::xml_document& doc, const std::string& afterDeclaration, std::string& zip,
              std::string& reason);
// The same for a text that produce writes, a piece at a time. packedGuess, when known (the size
// the part had packed before), makes room for the packed text at once: grown as it comes, on the
// packing thread, the block would be moved and held twice.
bool PackText(const std::function<bool(pugi::xml_writer&, std::string&)>& produce, std::string& zip,
              std::string& reason, std::uint64_t packedGuess = 0);

// A copy of the package with the given parts replaced (or added at the end) and one part left
// out. Every entry, the packed parts included, is copied as it is stored, without being
// unpacked.
bool BuildPackage(const std::string& original, const std::vector<PackedPart>& parts,
                  const std::string& drop, std::string& bytes, std::string& reason);

struct FileStamp {
    bool Valid = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    timespec Modified{};
};

FileStamp StampOf(const std::string& path);
bool SameStamp(const FileStamp& a, const FileStamp& b);

// What the workbook file is before it is read or replaced: there or not (Error holds errno, or
// a Windows error as WindowsError gives it; Missing when the file or its folder is not there), a
// plain file or not, and the owner, group and mode that its copies keep (none on Windows).
struct FileLook {
    int Error = 0;
    bool Missing = false;
    bool Regular = false;
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    std::uint32_t Mode = 0;
};
FileLook LookAt(const std::string& path);
// Whether another program holds the file open so that it cannot be replaced now (a spreadsheet
// program on Windows does, with the workbook open); the cause then goes to reason. Never on Linux.
bool HeldOpen(const std::string& path, std::string& reason);

// Writes a new file of the bytes named backup or, when a copy is there, numbered after the
// highest copy there ("-2", "-3", ... before its extension, never the gap a deleted copy left);
// never over an existing file. The file gets the
// mode of like and, where the process may, its owner and group, before any byte is in it, and
// appears complete or not at all. The name used goes to written; false and a reason (UTF-8).
bool WriteNewBackup(const std::string& backup, std::string_view bytes, const FileLook& like,
                    std::string& written, std::string& reason);
// Where a backup's number goes: before its extension.
std::size_t BackupNumberPlace(const std::string& backup);
// The backup name with "-n" before its extension (n > 1).
std::string NumberedBackupPath(const std::string& backup, int n);
// Gives the file the owner and group of like where the process may (a user may give a file
// only to a group of their own; root to anyone), and its mode.
void KeepOwner(const std::string& path, const FileLook& like);
// The file that path names, through symbolic links; path itself where it cannot be told.
std::string RealTarget(const std::string& path);

// ---- shared strings (sharedstrings.cpp) ------------------------------------------------------

// Strings in the package escape characters that XML cannot hold as "_xHHHH_".
std::string DecodeXmlString(std::string_view text);
std::string EncodeXmlString(std::string_view utf8);

// ---- the sheet (sheetread.cpp, sheetcells.cpp, sheetwrite.cpp) -------------------------------

// "AB12" -> column 28, row 12; no "$", nothing else around it.
bool ParseCellRef(std::string_view ref, std::int32_t& row, std::int32_t& column);
std::string ColumnLetters(std::int32_t column);
inline std::uint64_t CellKey(std::int32_t row, std::int32_t column) {
    return (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(column);
}

// ---- styles (styles.cpp) ---------------------------------------------------------------------

// A serial day of the workbook's date system as dd.mm.yyyy; false when it is no date.
bool SerialToDateText(double serial, bool date1904, std::string& text);
// dd.mm.yyyy of a valid date -> its serial day; false for any other text.
bool DateTextToSerial(std::string_view text, bool date1904, double& serial);

}  // namespace xlsx

// The loaded workbook: its file, the parts it changes and what was read from them.
//
// The small parts (the workbook, its relationships, the content types, the styles) are kept as
// parsed documents. The sheet is not: it is read as a stream once on loading, into a compact
// record of each cell (its place, kind, style and value), and written as a stream on saving,
// the changed cells put in place of theirs as its text goes by; every other byte of it is
// copied as it was.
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
        std::uint32_t Style = 0;
    };
    // What a cell holds. Number: the text of its <v> (a number cell, no type or "n"); Shared: an
    // index of the shared strings; Inline: an inline string's text; Text: the text any other
    // kind reads as (formula strings, errors, booleans, ISO dates); OtherNumber: a <v> under a
    // type this program does not know, read as a number.
    enum CellKind : std::uint8_t { kNone, kNumber, kShared, kInline, kText, kOtherNumber };
    enum Flag : std::uint8_t {
        kFormula = 1,       // has an <f>
        kStyleAttr = 2,     // has an s attribute (Style is its value)
        kChanged = 4,       // the value has been written
        kStyleChanged = 8,  // the style has been changed
        kEmitted = 16,      // written out (while saving)
    };
    struct Cell {
        std::int32_t Row = 0;
        std::uint16_t Column = 0;
        CellKind Kind = kNone;
        std::uint8_t Flags = 0;
        std::uint32_t Style = 0;
        std::uint32_t Value = 0;  // Shared: the index; otherwise where its text is in values
    };
    static constexpr std::uint32_t kNoStyle = 0xFFFFFFFFu;
    struct Row {
        std::int32_t Number = 0;
        std::uint32_t Style = kNoStyle;  // the style the row gives new cells, if any
    };
    struct SharedFormula {
        std::string Si, Text;
        std::int32_t Row = 0, Column = 0;
    };

    std::string path;
    std::string backupWritten;  // the copy the last save kept, when it kept one
    std::string original;       // the file as loaded (or as last saved)
    xlsx::FileStamp stamp;

    Part contentTypes, workbook, workbookRels, styles;
    std::string sheetPart;  // its name inside the zip
    bool sheetChanged = false;
    std::string calcChainPart;
    bool dropCalcChain = false;

    // The shared strings, code page 1251, one after the other.
    std::string stringPool;
    std::vector<std::uint32_t> stringStarts;  // where each begins, and the end
    bool date1904 = false;
    std::vector<bool> xfIsDate;  // by index of cellXfs
    std::vector<ColumnStyle> columnStyles;

    // The sheet's index: its rows and cells in order, and the cells written that it did not
    // have. A sheet changed by a save is indexed again from the saved bytes when next used.
    std::string prefix;  // of the worksheet's elements, "" or e.g. "x:"
    std::vector<Row> rows;
    std::vector<Cell> cells, added;
    std::string values;  // the texts of the cells, each after its length
    std::vector<std::int32_t> changedRows;
    std::map<std::uint64_t, SharedFormula> masters;     // cells holding a shared formula's text
    std::map<std::string, SharedFormula> brokenShared;  // whose holding cell has been written
    bool hasDimension = false;
    std::int32_t dimR1 = 0, dimC1 = 0, dimR2 = 0, dimC2 = 0;
    std::int32_t loadedDim[4] = {0, 0, 0, 0};
    bool stale = false;

    std::map<std::size_t, std::size_t> resultXf;  // cell style -> its bold centred variant
    std::map<std::size_t, std::size_t> boldFont;

    bool LoadPart(zip_t* za, const std::string& name, Part& part, std::string& error);
    // Whether the machine has the memory the workbook needs, told from the parts' sizes before
    // they are unpacked; false and a message when it has not.
    bool MemoryEnough(zip_t* za, const std::string& sharedStringsPart,
                      const std::string& stylesPart, std::string& error);
    bool ReadSharedStrings(zip_t* za, const std::string& name, std::string& error);
    // Reads the sheet into the index.
    bool IndexSheet(zip_t* za, std::string& error);
    // Indexes the sheet again from the saved bytes after a save; false when it cannot.
    bool Fresh();
    void ReadStyles();
    std::string ValueText(const Cell& c) const;
    // ValueText of a shared or inline text cell, without a copy.
    std::string_view SharedOrInlineText(const Cell& c) const;
    bool IsDateStyle(std::uint32_t xf) const;
    Cell* FindCell(std::int32_t row, std::int32_t column);
    Cell* FindAdded(const Cell& probe);
    std::size_t findHint = 0;  // where the last look in cells ended
    Cell& CellForWrite(std::int32_t row, std::int32_t column, bool& created);
    void NoteChange(Cell& c);
    std::uint32_t PutValue(std::string_view text);
    std::string_view GetValue(std::uint32_t at) const;
    // The sheet with the changes, as its text goes by; false and a reason when it cannot be
    // read again.
    bool WriteSheet(pugi::xml_writer& out, std::string& reason);
    void EnsureStyles();
    std::size_t ResultStyleOf(std::size_t xf);
    std::size_t BoldFontOf(std::size_t font);
    std::string TooLarge(const std::string& entry, std::uint64_t size) const;
    std::string OutOfMemory() const;
    std::string Damaged(const std::string& detail) const {
        return KV_TEXT("Книга ") + xlsx::Quoted(path) + KV_TEXT(" повреждена: ") + detail + ".";
    }
    std::string NotXml(const std::string& part) const {
        return Damaged(KV_TEXT("часть ") + part + KV_TEXT(" не является правильным XML"));
    }
};

namespace xlsx {

// The order of the sheet's cells: by row, then by column.
inline std::uint64_t KeyOf(const XlsxWorkbook::Impl::Cell& c) {
    return CellKey(c.Row, c.Column);
}

inline bool ByKey(const XlsxWorkbook::Impl::Cell& a, const XlsxWorkbook::Impl::Cell& b) {
    return KeyOf(a) < KeyOf(b);
}

}  // namespace xlsx
}  // namespace kv
