#pragma once
// The settings file "Kronvel.ini": the initialisation-file format read and written by our own
// code. Sections in [ ], key=value lines, names matched without regard to case (code page 1251),
// a read gives at most 2047 characters of a value, integers in decimal or 0x-hex, booleans 0/1.
// Lines the program does not own (comments, unknown lines, other sections) are kept byte for
// byte; every write replaces the whole file atomically and reports failure by its result.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

inline constexpr std::string_view kSettingsFileName = "Kronvel.ini";
inline constexpr std::string_view kSectionAny = "ANY";
inline constexpr std::string_view kSectionVersion = "Version";
inline constexpr std::string_view kSectionExcel = "Excel";           // calculator page batch
inline constexpr std::string_view kSectionExcelService = "Excel-1";  // length-of-service batch
inline constexpr std::size_t kIniValueLimit = 2047;

// The settings file of a folder ("dir/" + "Kronvel.ini"); dir may lack its trailing "/".
std::string SettingsFilePath(std::string_view dir);

// One access to a settings file: it is read once when constructed (a missing file is an empty
// one). Every write takes the data folder's lock, reads the file again as it is at that moment,
// changes only the keys it writes and replaces the file, so that keys another process wrote
// meanwhile keep their values.
class SettingsFile {
  public:
    explicit SettingsFile(std::string path);

    const std::string& Path() const { return path_; }
    // Why an existing file could not be read; empty when it was read or does not exist. Such a
    // file reads as empty and is never overwritten.
    const std::string& ReadError() const { return readError_; }

    // The stored value: blanks and tabs around it removed, cut to 2047 characters.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // A whole decimal number, or 0x/0X and up to eight hex digits; otherwise the fallback.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;
    // Any whole number other than 0 is true; a text that is no whole number gives the fallback.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Replaces the value in place, or adds the key at the end of its section, or the section at
    // the end of the file. False and a reason when the names or the value cannot be stored as
    // one line, the file could not be read, or the file could not be written (the file and this
    // object then keep their previous contents).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                     std::string& error);
    bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value,
                      std::string& error);
    bool WriteBool(std::string_view section, std::string_view key, bool value, std::string& error);
    // Several keys of one section, in their order, with one replacement of the file: all of
    // them are written or none.
    using KeyValues = std::span<const std::pair<std::string_view, std::string_view>>;
    bool WriteStrings(std::string_view section, KeyValues values, std::string& error);
    // The general form: under the lock, with this object read afresh, edit reads and changes
    // it with Set; the file is written when anything changed. False and a reason as above (and
    // when the lock stayed held by another writer for the whole wait).
    bool Update(const std::function<void(SettingsFile&)>& edit, std::string& error);
    // Sets a key in memory (inside Update); false when the names or the value cannot be stored.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    // The file's bytes as they would be written now.
    std::string Bytes() const;

  private:
    struct Line {
        std::string Text;
        std::string End;  // "\r\n", "\n", "\r", or empty for a last line without an ending
    };
    std::optional<std::size_t> FindKeyLine(std::string_view section, std::string_view key) const;
    // Sets the key's line in memory; the names are trimmed and the value checked already.
    void Put(std::string_view section, std::string_view key, std::string_view value);

    // Reads the file into lines_ (a missing file is an empty one); false when it cannot be read.
    bool Load(std::string& error);

    std::string path_;
    std::string readError_;
    std::vector<Line> lines_;
    std::string setError_;  // why the last Set refused
};

// Reads an integer text the way the settings file stores it; false for anything else.
bool ParseIniInteger(std::string_view text, std::int32_t& value);

// The four routines; each reads the file afresh and writes it at once. IniReadString removes
// blanks around the stored text, and around the fallback when that is returned; IniWriteString
// writes the value without its surrounding blanks.
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view fallback);
bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value, std::string& error);
std::int32_t IniReadInteger(const std::string& path, std::string_view section, std::string_view key,
                            std::int32_t fallback);
bool IniWriteInteger(const std::string& path, std::string_view section, std::string_view key,
                     std::int32_t value, std::string& error);

// ---- the calculator's choices, section "ANY"

struct CalcSettings {
    int Mode = 0;                // "Mode": index of the calculation mode
    int Condition = 1;           // "Condition": index of the rest-day rule
    bool WithoutHoliday = true;  // "WithoutHoliday": the holiday switch
    int ServiceMethod = 0;       // "ServiceMethod": 0 the 365/30 method, 1 the calendar order
    int TermMove = 0;            // "TermMove": 0 forward, 1 back, 2 no move of a term's end
};

// A stored index of a group of itemCount choices, cut to -1 .. itemCount - 1 (-1: none chosen).
int ClampChoiceIndex(std::int32_t stored, int itemCount);

// The keys with their defaults, the indexes cut to the groups' ranges (3 modes, 4 rules); a
// "ServiceMethod" or "TermMove" outside its list reads as 0.
CalcSettings LoadCalcSettings(const std::string& path);
// Writes "Mode", "Condition", "WithoutHoliday", "ServiceMethod" and "TermMove", in that order,
// through one access. With
// loaded (the values read at start-up), only the keys whose value this process changed, and those
// the file lacks, are written: another window's choices made meanwhile stay.
bool SaveCalcSettings(const std::string& path, const CalcSettings& settings, std::string& error,
                      const CalcSettings* loaded = nullptr);

// ---- the "Version" record written at closing

inline constexpr std::string_view kProgramName = "Kronvel";
inline constexpr std::string_view kProgramVersion = "beta 2.04 (17.07.2001)";

// The keys and values of the "Version" section in the order they are written; lastQuit is the
// closing date and time as the status line shows it (code page 1251).
std::vector<std::pair<std::string, std::string>> VersionSectionValues(std::string_view lastQuit);
// Writes them key by key; stops at the first failure.
bool WriteVersionSection(const std::string& path, std::string_view lastQuit, std::string& error);

// ---- the row ranges of a worksheet batch, sections "Excel" and "Excel-1"

struct SheetScanSettings {
    std::int32_t MaxLinesForCalc = 300;
    std::int32_t LineStart = 1;
    std::int32_t LineEnd = 0;  // 0: no last row
    std::int32_t NumColStart = 3;
    std::string StringStart;  // empty: the data begin at LineStart
    std::string StringEnd = "#end";
};

// Reads the six range keys of the section (defaults for what is missing) and writes them back at
// once in the order MaxLinesForCalc, NumColStart, LineStart, LineEnd, StringStart, StringEnd, so
// the file always shows every key for the user to edit. error is empty on success; otherwise it
// says why writing failed, and the values read are returned all the same.
SheetScanSettings ReadAndStoreSheetScanSettings(const std::string& path, std::string_view section,
                                                std::string& error);

}  // namespace kv
