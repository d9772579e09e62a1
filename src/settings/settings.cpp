/*
 * Reads and edits an INI file as a list of lines, so that comments, unknown lines and existing
 * line endings survive a change. Load splits the bytes into text and ending, lookups classify the
 * lines afresh, and Bytes joins them again. The functions that write to disk all end in Update,
 * which locks, reloads, lets a callback call Set, and replaces the file only when its bytes
 * differ. Set reports a refusal through the shared setError_, which Update reads after the
 * callback. Reads take no lock and see the lines of the last Load.
 */
#include "settings/settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "text/cp1251.h"
#include "text/filelock.h"
#include "text/strings.h"
#include "text/systemcause.h"
#include "text/textfile.h"

namespace kv {

namespace {

// Used only for lines that Put adds or completes; lines read from the file keep the ending they
// had.
constexpr std::string_view kNewLine = "\r\n";

// The format's own white space around names and values: blanks and tabs.
bool IsIniSpace(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's text and lasts only as long as that text.
std::string_view TrimIni(std::string_view s) {
    while (!s.empty() && IsIniSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsIniSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Names match without regard to case, byte by byte in code page 1251, where one byte is one
// character; unequal lengths can therefore be rejected at once.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpCaseChar1251(a[i]) != UpCaseChar1251(b[i])) return false;
    return true;
}

// What a line of the file is. A line that is neither a section header nor a key (a comment,
// a "[" without "]", "=" without a key, anything else) is kept as it is and never matched.
struct LineKind {
    enum Kind { Other, Section, Key } Kind = Other;
    // Both views point into the classified line, so they are invalid once that line's text is
    // changed.
    std::string_view Name;   // section or key name, trimmed
    std::string_view Value;  // keys only, trimmed
};

// Only the first "]" or "=" counts: "[ A ] x" is section "A", and "k = 1=2" is key "k" with value
// "1=2". A ";" starts a comment only at the front of a line, so "k=1 ;x" has the value "1 ;x".
LineKind Classify(std::string_view line) {
    const std::string_view t = TrimIni(line);
    if (t.empty() || t.front() == ';') return {};
    if (t.front() == '[') {
        const std::size_t close = t.find(']');
        if (close == std::string_view::npos) return {};
        return {LineKind::Section, TrimIni(t.substr(1, close - 1)), {}};
    }
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    const std::string_view key = TrimIni(t.substr(0, eq));
    if (key.empty()) return {};
    return {LineKind::Key, key, TrimIni(t.substr(eq + 1))};
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that would not come back from the file as written are refused: a line break
// would start new lines (another key or section), and the other characters would be read as
// part of the syntax.
bool CheckWritable(std::string_view section, std::string_view key, std::string_view value,
                   std::string& error) {
    // The syntax characters are looked for in the trimmed names, because that is the form Set
    // stores. A value may contain "=", "]" or ";", since Classify takes all that follows the first
    // "=" as the value.
    const std::string_view s = TrimIni(section), k = TrimIni(key);
    if (s.empty() || HasLineBreak(section) || s.find(']') != std::string_view::npos) {
        error = KV_TEXT("недопустимое имя раздела \"") + std::string(section) + "\"";
        return false;
    }
    if (k.empty() || HasLineBreak(key) || k.find('=') != std::string_view::npos ||
        k.front() == '[' || k.front() == ';') {
        error = KV_TEXT("недопустимое имя ключа \"") + std::string(key) + "\"";
        return false;
    }
    if (HasLineBreak(value)) {
        error = KV_TEXT("значение ключа \"") + std::string(key) +
                KV_TEXT("\" не может содержать перевод строки");
        return false;
    }
    return true;
}

std::string BuildValue(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

}  // namespace

// An empty dir gives the bare file name, which the system resolves against the current folder.
std::string SettingsFilePath(std::string_view dir) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path + std::string(kSettingsFileName);
}

// A failed read does not stop construction: the reason stays in readError_, the object has no
// lines, and lookups give their fallbacks.
SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {
    Load(readError_);
}

// The old lines are dropped before anything is read, so after a failure the object is empty. A
// caller that needs the former lines must keep a copy, as Update does.
bool SettingsFile::Load(std::string& error) {
    lines_.clear();
    error.clear();
    std::error_code ec;
    // Only a definite "not there" counts as an empty file. When the existence test itself fails,
    // the read below is still tried, so that its error is reported.
    if (!std::filesystem::exists(path_, ec) && !ec) return true;  // a missing file reads as empty
    std::string bytes;
    if (!ReadFileBytes(path_, bytes, error)) {
        if (error.empty()) error = FileReason(path_, EIO);
        return false;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        // CR LF is one ending of two bytes; a lone CR or LF is an ending of one. For "a\r\nb" the
        // break at index 1 stores "a" with both bytes, i moves to 2 and start to 3, so the LF is
        // not taken for a second, empty line.
        const std::size_t endLen =
            (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        lines_.push_back({bytes.substr(start, i - start), bytes.substr(i, endLen)});
        i += endLen - 1;
        start = i + 1;
    }
    // A last line without a line break is kept with an empty End, which Put fills in before adding
    // anything after it. A file that ends in a break gets no extra empty line.
    if (start < bytes.size()) lines_.push_back({bytes.substr(start), {}});
    return true;
}

// Returns the first match in file order. Each header sets inSection anew, so a section split into
// two blocks of the same name is searched in both, while keys above the first header are never
// found.
std::optional<std::size_t> SettingsFile::FindKeyLine(std::string_view section,
                                                     std::string_view key) const {
    section = TrimIni(section);
    key = TrimIni(key);
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const LineKind kind = Classify(lines_[i].Text);
        if (kind.Kind == LineKind::Section) {
            inSection = SameName(kind.Name, section);
        } else if (kind.Kind == LineKind::Key && inSection && SameName(kind.Name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SettingsFile::Find(std::string_view section,
                                              std::string_view key) const {
    const auto line = FindKeyLine(section, key);
    if (!line) return std::nullopt;
    const std::string_view value = Classify(lines_[*line].Text).Value;
    // The limit applies to reading only; the full value stays in the line and goes back to the
    // file with it.
    return std::string(value.substr(0, kIniValueLimit));
}

std::string SettingsFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view fallback) const {
    // A key that is present with nothing after "=" gives an empty string, not the fallback.
    if (auto value = Find(section, key)) return *value;
    return std::string(fallback);
}

// Accepts hexadecimal after "0x", else whatever ParseInt32 takes. "0x1F" gives 1 * 16 + 15 = 31. A
// bare "0x" is too short for the hexadecimal branch and goes to ParseInt32.
bool ParseIniInteger(std::string_view text, std::int32_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        // More than eight digits could overflow the 32-bit accumulator. Leading zeros count too,
        // so "0x000000001" is refused.
        if (digits.size() > 8) return false;
        std::uint32_t acc = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            acc = acc * 16 + static_cast<std::uint32_t>(d);
        }
        // Eight hex digits fill all 32 bits, so 0xFFFFFFFF is -1.
        value = static_cast<std::int32_t>(acc);
        return true;
    }
    return ParseInt32(text, value);
}

std::int32_t SettingsFile::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t fallback) const {
    const auto text = Find(section, key);
    std::int32_t value = 0;
    // A missing key and a text that is no number are treated alike: both give the fallback.
    return text && ParseIniInteger(*text, value) ? value : fallback;
}

bool SettingsFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

// Directly after Load this gives back exactly the bytes read, which lets Update tell whether an
// edit changed anything.
std::string SettingsFile::Bytes() const {
    std::string out;
    for (const Line& l : lines_) out += l.Text + l.End;
    return out;
}

bool SettingsFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value, std::string& error) {
    const std::pair<std::string_view, std::string_view> one{key, value};
    return WriteStrings(section, {&one, 1}, error);
}

// All pairs are checked before the lock is taken, so one bad pair leaves the file and this object
// untouched. The Set calls inside repeat the same check on the same pairs and so cannot refuse.
bool SettingsFile::WriteStrings(std::string_view section, KeyValues values, std::string& error) {
    for (const auto& [key, value] : values)
        if (!CheckWritable(section, key, value, error)) return false;
    return Update(
        [&](SettingsFile& file) {
            for (const auto& [key, value] : values) file.Set(section, key, value);
        },
        error);
}

// Changes the lines in memory only; Update does the saving. Inside its callback the result may be
// ignored, because the message left in setError_ makes Update reject the whole edit.
bool SettingsFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!CheckWritable(section, key, value, setError_)) return false;
    Put(TrimIni(section), TrimIni(key), value);
    return true;
}

// The order matters: lock, reload, edit, write a new file, confirm the lock, commit. Reloading
// before the lock, or editing the older lines, could undo what another program saved in between.
// On failure the callback's changes are dropped: the object is loaded again from disk, or keeps
// its former lines if the edit never began.
bool SettingsFile::Update(const std::function<void(SettingsFile&)>& edit, std::string& error) {
    error.clear();
    const std::vector<Line> before = lines_;
    FileLock lock;
    switch (lock.Acquire(LockPathFor(path_), error)) {
        case FileLock::Outcome::Locked:
            break;
        case FileLock::Outcome::Busy:
            return false;
        case FileLock::Outcome::Failed:
            // No lock file can be made beside the settings file: nor can the file itself.
            error = FileReason(path_, lock.Errno());
            return false;
    }
    // The file as it is now, not as it was when this object was made.
    if (!Load(readError_)) {
        error = readError_;
        lines_ = before;
        return false;
    }
    // The state to compare with is taken after the reload, so it holds what is on disk now.
    const std::string read = Bytes();
    setError_.clear();
    edit(*this);
    // One refused Set cancels the other changes of the same callback too; loading again removes
    // them from memory.
    if (!setError_.empty()) {
        error = setError_;
        Load(readError_);
        return false;
    }
    const std::string bytes = Bytes();
    // An edit that changes no byte succeeds without replacing the file.
    if (bytes == read) return true;
    AtomicFileWriter writer;
    if (!writer.Open(path_, error) || !writer.Write(bytes, error)) {
        Load(readError_);
        return false;
    }
    // If the lock was lost during the writing, another program may have saved since the reload,
    // and committing would overwrite its values. The new file is dropped instead.
    if (!lock.StillHeld()) {
        writer.Abort();
        error = Utf8ToCp1251(path_) +
                KV_TEXT(": папка данных была занята слишком долго, файл не записан");
        Load(readError_);
        return false;
    }
    if (!writer.Commit(error)) {
        Load(readError_);
        return false;
    }
    return true;
}

// Expects names that Set has trimmed and checked. An existing key is changed where it stands, else
// the key joins the first section of that name, else a new section is added at the end of the
// file.
void SettingsFile::Put(std::string_view section, std::string_view key, std::string_view value) {
    if (const auto at = FindKeyLine(section, key)) {
        // The key keeps its spelling in the file; only the value changes.
        const std::string name(Classify(lines_[*at].Text).Name);
        // The name was copied out first, because Classify's view points into the very text
        // replaced here.
        lines_[*at].Text = name + "=" + std::string(value);
    } else {
        const std::string keyLine = std::string(key) + "=" + std::string(value);
        // The end of the first section of that name: after its last line that is not empty,
        // so blank lines that separate it from the next section stay where they are.
        std::optional<std::size_t> insertAfter;
        // For the lines "[A]", "x=1", "", "[B]" a new key of A goes after index 1, ahead of the
        // blank line. In a section without any lines the header itself is the place.
        bool inSection = false;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const LineKind kind = Classify(lines_[i].Text);
            if (kind.Kind == LineKind::Section) {
                if (inSection) break;
                inSection = SameName(kind.Name, section);
                if (inSection) insertAfter = i;
            } else if (inSection && !TrimIni(lines_[i].Text).empty()) {
                insertAfter = i;
            }
        }
        if (insertAfter) {
            // Without this, a file ending in "x=1" with no line break would continue as "x=1y=2"
            // on one line.
            if (lines_[*insertAfter].End.empty()) lines_[*insertAfter].End = kNewLine;
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAfter) + 1,
                          Line{keyLine, std::string(kNewLine)});
        } else {
            // A new section is set off by one blank line, unless the file is empty or already ends
            // with a blank one.
            if (!lines_.empty()) {
                if (lines_.back().End.empty()) lines_.back().End = kNewLine;
                if (!TrimIni(lines_.back().Text).empty())
                    lines_.push_back({{}, std::string(kNewLine)});
            }
            lines_.push_back({"[" + std::string(section) + "]", std::string(kNewLine)});
            lines_.push_back({keyLine, std::string(kNewLine)});
        }
    }
}

bool SettingsFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value,
                                std::string& error) {
    return WriteString(section, key, std::to_string(value), error);
}

bool SettingsFile::WriteBool(std::string_view section, std::string_view key, bool value,
                             std::string& error) {
    return WriteString(section, key, value ? "1" : "0", error);
}

// Reads the file anew on each call. A read error is not reported: it shows only as the fallback,
// which is trimmed like a stored value.
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view fallback) {
    return TrimmedCopy(SettingsFile(path).ReadString(section, key, fallback));
}

bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value, std::string& error) {
    SettingsFile file(path);
    return file.WriteString(section, key, TrimmedCopy(value), error);
}

std::int32_t IniReadInteger(const std::string& path, std::string_view section, std::string_view key,
                            std::int32_t fallback) {
    return SettingsFile(path).ReadInteger(section, key, fallback);
}

bool IniWriteInteger(const std::string& path, std::string_view section, std::string_view key,
                     std::int32_t value, std::string& error) {
    SettingsFile file(path);
    return file.WriteInteger(section, key, value, error);
}

// Keeps -1 as a valid index and moves other values to the nearest end: with three items 7 becomes
// 2 and -5 becomes -1. With no items every value becomes -1.
int ClampChoiceIndex(std::int32_t stored, int itemCount) {
    if (stored < -1) return -1;
    if (stored > itemCount - 1) return itemCount - 1;
    return stored;
}

CalcSettings LoadCalcSettings(const std::string& path) {
    const SettingsFile file(path);
    const CalcSettings defaults;
    CalcSettings s;
    s.Mode = ClampChoiceIndex(file.ReadInteger(kSectionAny, "Mode", defaults.Mode), 3);
    s.Condition =
        ClampChoiceIndex(file.ReadInteger(kSectionAny, "Condition", defaults.Condition), 4);
    s.WithoutHoliday = file.ReadBool(kSectionAny, "WithoutHoliday", defaults.WithoutHoliday);
    // Unlike ClampChoiceIndex, a value outside the list goes back to the first item: with two
    // items both 5 and -1 give 0.
    const auto listed = [&](std::string_view key, int items) {
        const std::int32_t v = file.ReadInteger(kSectionAny, key, 0);
        return v >= 0 && v < items ? static_cast<int>(v) : 0;
    };
    s.ServiceMethod = listed("ServiceMethod", 2);
    s.TermMove = listed("TermMove", 3);
    return s;
}

// With loaded given, writes only the settings that differ from it or are absent from the file. If
// Mode was loaded as 1 and is still 1 while another program has stored 2, the 2 stays. Without
// loaded, all five are written.
bool SaveCalcSettings(const std::string& path, const CalcSettings& settings, std::string& error,
                      const CalcSettings* loaded) {
    // These strings must outlive the Update call, since the values table holds only views of them.
    const std::string mode = std::to_string(settings.Mode);
    const std::string condition = std::to_string(settings.Condition);
    const std::string method = std::to_string(settings.ServiceMethod);
    const std::string move = std::to_string(settings.TermMove);
    // The flags pair with the values table below by index, so both must list the settings in the
    // same order.
    const bool changed[] = {!loaded || loaded->Mode != settings.Mode,
                            !loaded || loaded->Condition != settings.Condition,
                            !loaded || loaded->WithoutHoliday != settings.WithoutHoliday,
                            !loaded || loaded->ServiceMethod != settings.ServiceMethod,
                            !loaded || loaded->TermMove != settings.TermMove};
    const std::pair<std::string_view, std::string_view> values[] = {
        {"Mode", mode},
        {"Condition", condition},
        {"WithoutHoliday", settings.WithoutHoliday ? "1" : "0"},
        {"ServiceMethod", method},
        {"TermMove", move}};
    SettingsFile file(path);
    return file.Update(
        [&](SettingsFile& f) {
            // The test for a missing key runs on the lines Update has just reloaded under the
            // lock, not on those read when the object was made.
            for (std::size_t i = 0; i < std::size(values); ++i)
                if (changed[i] || !f.Find(kSectionAny, values[i].first))
                    f.Set(kSectionAny, values[i].first, values[i].second);
        },
        error);
}

// Put appends each missing key at the end of its section, so this order is also the order of the
// keys in a newly made section.
std::vector<std::pair<std::string, std::string>> VersionSectionValues(std::string_view lastQuit) {
    return {
        {"Program", std::string(kProgramName)},
        {"Version", std::string(kProgramVersion)},
        {"(c)",
         BuildValue(KV_MAKER_NAME ", " KV_MAKER_TOWN ", " KV_MAKER_REGION ", " KV_MAKER_YEARS)},
        {"http://", BuildValue(KV_MAKER_WEB)},
        {"e-mail", BuildValue(KV_MAKER_EMAIL)},
        {"LastQuitFromProgram", std::string(lastQuit)},
    };
}

bool WriteVersionSection(const std::string& path, std::string_view lastQuit, std::string& error) {
    const auto pairs = VersionSectionValues(lastQuit);
    std::vector<std::string> trimmed;
    std::vector<std::pair<std::string_view, std::string_view>> values;
    // The views in values point into these strings. If the vector grew in the loop, its strings
    // would move and short ones, stored inside the string object, would leave dangling views.
    trimmed.reserve(pairs.size());
    for (const auto& [key, value] : pairs) {
        trimmed.push_back(TrimmedCopy(value));
        values.emplace_back(key, trimmed.back());
    }
    SettingsFile file(path);
    return file.WriteStrings(kSectionVersion, values, error);
}

// Returns the scan settings and writes them back, so that missing keys appear in the file with
// their defaults. A number that cannot be parsed is replaced by its default, and "0x10" is stored
// as "16". The settings are returned even when the writing fails, so the caller has to look at
// error.
SheetScanSettings ReadAndStoreSheetScanSettings(const std::string& path, std::string_view section,
                                                std::string& error) {
    const SheetScanSettings d;
    SheetScanSettings s;
    const auto read = [&](const SettingsFile& file) {
        s.MaxLinesForCalc = file.ReadInteger(section, "MaxLinesForCalc", d.MaxLinesForCalc);
        s.LineStart = file.ReadInteger(section, "LineStart", d.LineStart);
        s.LineEnd = file.ReadInteger(section, "LineEnd", d.LineEnd);
        s.NumColStart = file.ReadInteger(section, "NumColStart", d.NumColStart);
        s.StringStart = TrimmedCopy(file.ReadString(section, "StringStart", d.StringStart));
        s.StringEnd = TrimmedCopy(file.ReadString(section, "StringEnd", d.StringEnd));
    };
    SettingsFile file(path);
    // This first read supplies the result when Update fails before its callback runs, for example
    // because the lock is busy.
    read(file);
    // Read and written back under one lock, in one replacement of the file for all six keys.
    const bool ok = file.Update(
        [&](SettingsFile& f) {
            // Read again from the reloaded lines; storing the values of the first read could
            // overwrite a change made in between.
            read(f);
            f.Set(section, "MaxLinesForCalc", std::to_string(s.MaxLinesForCalc));
            f.Set(section, "NumColStart", std::to_string(s.NumColStart));
            f.Set(section, "LineStart", std::to_string(s.LineStart));
            f.Set(section, "LineEnd", std::to_string(s.LineEnd));
            f.Set(section, "StringStart", s.StringStart);
            f.Set(section, "StringEnd", s.StringEnd);
        },
        error);
    // The return value cannot show a failure, so error must not stay empty after one.
    if (!ok && error.empty()) error = FileReason(path, EIO);
    return s;
}

}  // namespace kv
