#pragma once
// Shared pieces of kronvel-cli: option parsing, output in UTF-8, the data folder, and the
// entry points of the subcommands (one file each).

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kv {
class kvCalendar;
}

namespace kv::cli {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kReported = 1;  // the calculation reported one of its messages
inline constexpr int kBadUsage = 2;  // bad usage, or a file that cannot be read or written

// Thrown by the helpers below for bad usage; main() prints "kronvel-cli: <message>" and exits 2.
struct UsageError {
    std::string Message;
    bool NamesOption = false;  // a wrong option: main() points to the command's --help
};

struct ParsedArgs {
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Values;  // options that take a value (the last one)
    // Every option that takes a value, with its value, in the order given (repeated options).
    std::vector<std::pair<std::string, std::string>> ValueList;
    std::vector<std::string> Flags;  // options without a value, in order
    bool Has(std::string_view flag) const;
    // The last of the given flags that was set, e.g. Last({"--holidays","--no-holidays"}).
    std::optional<std::string> Last(std::initializer_list<std::string_view> flags) const;
};

// Options may stand anywhere; valueOptions take the next argument ("--dir DIR") or the text
// after "=" ("--dir=DIR"). Data stay data: every argument after "--", "-" alone (standard
// input) and an argument that starts with "-" and a digit ("-5", "-1/02/03"). Any other
// argument that starts with "-" and is no option of the command is bad usage (UsageError
// naming it), as is a value given to an option that takes none.
ParsedArgs ParseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& flagOptions,
                     const std::vector<std::string>& valueOptions);

// For a message about the number of arguments: a note naming the first argument that looks like
// an option but is none (a mistyped "--no-holiday"); empty when there is none.
std::string NotAnOptionHint(const ParsedArgs& parsed);

// A date typed on the command line: YYYY-MM-DD (as `date -I` prints it) becomes dd.mm.yyyy for
// its field; any other text stays as typed.
std::string TypedDate(const std::string& typed);
// A date as a command prints it (code page 1251): with iso, a text that reads as a date is
// written YYYY-MM-DD; anything else (a "?", a period) stays as it is.
std::string DateOutput(const std::string& text1251, bool iso);

// A whole number option within [lo, hi]; throws UsageError otherwise.
int IntOption(const ParsedArgs& parsed, const std::string& name, int fallback, int lo, int hi);

// The data folder (app/datadir.h: --dir, KRONVEL_DATA_DIR, the portable copy's folder or the
// per-user folder), with a trailing "/". Throws UsageError naming the folder when it cannot be
// read, or for DataUse::Write cannot be written; the per-user folder is created first.
// The per-user folder made by this call is filled as the window's first start fills it (the
// official calendar's years and the current year), and one line on standard error says so.
enum class DataUse { Read, Write };
std::string DataDir(const ParsedArgs& parsed, DataUse use = DataUse::Read);

// A count with the holidays on that reaches a year without a year file in the data folder
// (the one DataDir() chose) counts that year as one without holidays. One line on standard
// error says so, once per year and run, naming the year and the command that fills its file;
// the exit status stays as it is. Every counting command reports its years here: directly, or
// through the calendar it counts with.
void NoteMissingYearFiles(int firstYear, int lastYear);
void NoteMissingYearFiles(kvCalendar& calendar);

// The last step of DataDir() (datafolder.cpp): remembers the folder for the notes above and
// fills it when DataDir() has just made it. givenDir is --dir as typed (empty without it).
void UseDataFolder(const std::string& folder, const std::string& givenDir, bool created);

// A help text (UTF-8) filled again to 80 columns: each paragraph, option entry ("  --opt  text"
// with its description from column 22), numbered item and usage form keeps its indent.
std::string FitHelp(std::string_view text);

// Code page 1251 text to UTF-8 lines on a stream.
void PrintLine(std::ostream& out, std::string_view text1251);

// Reads standard input to its end, or up to limit bytes. False and a reason (code page 1251).
bool ReadStandardInput(std::string& bytes, std::size_t limit, std::string& error);

// FILE as messages name it: "-" is standard input.
std::string FileLabel(const std::string& file);

// Runs FILE ("-": standard input) line by line: onLine appends the result lines of each line
// (each followed by the line end it is given, code page 1251) to a buffer that goes to OUT in
// large blocks, and onEnd appends what closes the output. OUT gets the input's encoding with
// CR LF, atomically ("-": standard output, the same bytes); empty OUT: standard output in UTF-8
// with LF. The input is UTF-8 when its bytes say so (TextScan: a regular file judged on all its
// bytes first, a pipe on its first 64 KiB), code page 1251 otherwise; the handlers always see
// code page 1251. A line longer than 1 MiB, a UTF-8 line that breaks UTF-8 or holds a character
// code page 1251 lacks, or a file that cannot be read or written, ends the run with one line on
// standard error and exit status 2, and OUT is then left as it was. With textOnly, a file that is
// not text (a NUL byte anywhere, or first lines that are not text: a workbook picked by mistake)
// is refused in the same way before any line is run; a pipe stops at its NUL byte.
using LineHandler =
    std::function<void(std::string_view line, std::string_view lineEnd, std::string& out)>;
using EndHandler = std::function<void(std::string_view lineEnd, std::string& out)>;
int StreamLines(const std::string& file, const std::string& out, const LineHandler& onLine,
                const EndHandler& onEnd, bool textOnly = false);

int RunCalc(const std::vector<std::string>& args);
int RunMonth(const std::vector<std::string>& args);
int RunBatch(const std::vector<std::string>& args);
int RunProtocol(const std::vector<std::string>& args);
int RunSheet(const std::vector<std::string>& args);
int RunHolidays(const std::vector<std::string>& args);
// holidays fill and holidays import (cmd_prodcal.cpp): rest is what follows the subcommand, form
// the usage forms of holidays for messages.
int RunHolidaysFill(const std::vector<std::string>& rest, const char* form);
int RunHolidaysImport(const std::vector<std::string>& rest, const char* form);
// The year of a holidays subcommand, 1583..9999 (UsageError otherwise).
int HolidayYearArgument(const std::string& text);
// The marks of a year as its file holds them, on standard output (holidays show and fill).
int PrintYearMarks(const kvCalendar& calendar, int year);
int RunNorm(const std::vector<std::string>& args);
int RunTerm(const std::vector<std::string>& args);

}  // namespace kv::cli
