// kronvel-cli: the calculator's logic without a window, for scripts and large files.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "settings/datadir.h"
#include "text/cp1251.h"
#include "text/systemcause.h"

namespace {

using namespace kv::cli;

// One entry a subcommand: --help and the dispatch below are built from this table alone.
struct Command {
    const char* Name;
    const char* Usage;  // its forms, one line each, continued lines indented
    const char* Help;   // what it does and what its options mean
    int (*Run)(const std::vector<std::string>&);
};

constexpr const char* kDirHelp =
    "  --dir DIR          the data folder: settings file Kronvel.ini and year files YE<year>.ckv\n"
    "                     (default: see kronvel-cli --help)\n";
constexpr const char* kRuleHelp =
    "  --rule N           rest days left out: -1 or 0 none, 1 Sundays, 2 Saturdays, 3 both\n"
    "                     (default 1)\n"
    "  --holidays, --no-holidays\n"
    "                     leave out the marked holidays, or not (default: leave out)\n";

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"calc",
         "calc [--dir DIR] [--mode 0|1|2] [--rule -1|0|1|2|3] [--holidays|--no-holidays]\n"
         "     [--periods] DATE1 DAYCOUNT DATE2\n",
         "One calculation of the calculator page over the three fields as typed (\"\" for an\n"
         "empty one); prints Date1, DayCount, Date2, Result and YMD lines.\n"
         "  --mode N           0 Date2 from Date1 and the count (default), 1 the count from\n"
         "                     the two dates, 2 Date1 from Date2 and the count\n"
         "  --periods          the fields are years/months/days periods, not dates\n",
         RunCalc},
        {"month", "month [--dir DIR] YEAR MONTH\n",
         "The counts of working days, Saturdays, Sundays, holidays, working Saturdays and\n"
         "Sundays and shortened working days of one month.\n",
         RunMonth},
        {"batch", "batch [--dir DIR] [--rule N] [--holidays|--no-holidays] [-o OUT] FILE\n",
         "The calculator's text batch over FILE (code page 1251), as the results dialog shows it.\n"
         "  -o OUT             write the results to OUT in code page 1251 instead\n",
         RunBatch},
        {"protocol", "protocol [-o OUT] FILE\n",
         "Evaluates a length-of-service protocol file.\n"
         "  -o OUT             write the evaluated protocol to OUT in code page 1251 instead\n",
         RunProtocol},
        {"sheet", "sheet calc|service [--dir DIR] [--rule N] [--holidays|--no-holidays] WORKBOOK\n",
         "Runs the worksheet batch of the calculator (calc) or of the length-of-service page\n"
         "(service) over sheet 1 of an .xlsx WORKBOOK and stores the results in it. The row\n"
         "ranges are read from, and written back to, the settings file of the data folder.\n",
         RunSheet},
        {"holidays",
         "holidays show [--dir DIR] YEAR\n"
         "holidays fill [--dir DIR] [--keep] YEAR\n"
         "holidays import [--dir DIR] [--keep] FILE\n",
         "The year files of the official production calendar: show prints the marks of YEAR's\n"
         "file (month lines, then working-day lines \"WMM:>\" and shortened-day lines\n"
         "\"SMM:>\"); fill fills it with the official holidays, working Saturdays and Sundays\n"
         "and shortened days (from 2000; after the table's last year the Labour Code's\n"
         "holidays and their eves), then prints what show prints. import reads a published\n"
         "calendar FILE (the open-data CSV table or the XML calendar), checks all of it, writes\n"
         "the year file of each year it holds and prints for each: YEAR, working days,\n"
         "shortened days, the 40-hour norm and same|differs|none against the built-in table.\n"
         "A fault in FILE writes nothing; totals of the CSV that its days do not give are\n"
         "reported on standard error.\n"
         "  --keep             keep the marks already in the file, add the official ones to the\n"
         "                     other days (default: replace them)\n",
         RunHolidays},
        {"norm",
         "norm [--dir DIR] [--week H]... YEAR\n"
         "norm [--dir DIR] [--week H]... FROM TO\n",
         "The working-time norm of the production calendar, tab-separated: for YEAR the months\n"
         "01-12, the quarters Q1-Q4, the halves H1, H2 and the year; for FROM TO (dates\n"
         "dd.mm.yyyy or dd.mm.yy) that period. Columns: calendar days, working days, days off,\n"
         "shortened days, and the norm in hours of each week asked for (H / 5 a working day, an\n"
         "hour less on a shortened day). Saturdays and Sundays are off and holidays count,\n"
         "whatever the settings; a year without a year file is counted without holidays and\n"
         "named on standard error.\n"
         "  --week H           the norm of an H-hour week, H from 1 to 40; may be repeated, the\n"
         "                     columns follow the order given (default: 40)\n",
         RunNorm},
    };
    return commands;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& c : Commands())
        if (name == c.Name) return &c;
    return nullptr;
}

// Usage lines under a heading, indented by two blanks.
void PrintUsage(std::ostream& out, const Command& c) {
    const std::string usage = c.Usage;
    for (std::size_t start = 0; start < usage.size();) {
        const std::size_t end = usage.find('\n', start);
        const std::string line = usage.substr(start, end - start);
        // A line that names the command again is a form of its own; a continued line keeps its
        // indent under the command's name.
        const bool form = line.starts_with(std::string(c.Name) + " ");
        out << (form ? "  kronvel-cli " : "              ") << line << "\n";
        start = end == std::string::npos ? usage.size() : end + 1;
    }
}

int MainHelp() {
    std::cout << "usage:\n";
    for (const Command& c : Commands()) PrintUsage(std::cout, c);
    std::cout
        << "  kronvel-cli COMMAND --help\n"
           "  kronvel-cli --version [--dir DIR]\n"
           "\n"
           "The data folder holds the settings file Kronvel.ini and the holiday year files:\n"
           "  1. --dir DIR, else $KRONVEL_DATA_DIR when set and not empty (a relative folder is\n"
           "     taken from the current folder); it must exist, it is never created;\n"
           "  2. else the program's own folder, when it holds Kronvel.ini or a year file, or is\n"
           "     a writable folder outside /usr, /opt and /bin that is not the bin folder of an\n"
           "     installed tree (one with lib/kronvel beside it): a portable copy;\n"
           "  3. else $XDG_DATA_HOME/kronvel (by default ~/.local/share/kronvel). Its first use\n"
           "     creates it and fills it as the window's first start does: the year files of\n"
           "     the production calendar's years and of the current year (one line on standard\n"
           "     error says so).\n"
           "Only that first use, sheet (its row ranges) and holidays fill (the one year file)\n"
           "write into the data folder. A count with the holidays on that reaches a year\n"
           "without a year file counts it without holidays and says so on standard error,\n"
           "once per year.\n"
           "\n"
           "Exit status: 0 done, 1 the calculation reported a message, 2 bad usage or a file that\n"
           "cannot be read or written.\n";
    return kDone;
}

int CommandHelp(const Command& c) {
    std::cout << "usage:\n";
    PrintUsage(std::cout, c);
    std::cout << "\n" << c.Help;
    const std::string usage = c.Usage;
    if (usage.find("--dir") != std::string::npos) std::cout << kDirHelp;
    if (usage.find("--rule") != std::string::npos) std::cout << kRuleHelp;
    return kDone;
}

int Version(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {}, {"--dir"});
    const auto given = parsed.Values.find("--dir");
    const kv::DataDir dir = kv::ChooseDataDir(kv::DataDirInputsFromProcess(
        given == parsed.Values.end() ? "" : given->second, kv::RunningProgramDir()));
    static constexpr const char* kKinds[] = {"given", "portable copy", "per-user"};
    std::cout << "kronvel-cli " << KV_VERSION << "\n"
              << "Data folder: " << (dir.Path.empty() ? "(none: no home folder)" : dir.Path) << " ("
              << kKinds[static_cast<int>(dir.Kind)] << ")\n";
    return kDone;
}

bool AsksForHelp(const std::vector<std::string>& args) {
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, "--help") != end ||
           std::find(args.begin(), end, "-h") != end;
}

// Written with write(2) from a UTF-8 literal: printing it must not need memory of its own.
void ReportOutOfMemory() {
    static const char kLine[] =
        "kronvel-cli: Недостаточно памяти: работа прервана, файлы не изменены\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
}

// A failed allocation where no exception may pass (a destructor, a noexcept function) ends
// here instead of in a core dump: the same line and the same status as one caught in main().
[[noreturn]] void OnTerminate() {
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
            std::_Exit(kv::cli::kBadUsage);
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(OnTerminate);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << "kronvel-cli: не задана команда (список команд: kronvel-cli --help)\n";
        return kBadUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return MainHelp();
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "--version") return Version(args);
        if (const Command* c = FindCommand(command))
            return AsksForHelp(args) ? CommandHelp(*c) : c->Run(args);
        std::string names;
        for (const Command& c : Commands())
            names += (names.empty() ? "" : ", ") + std::string(c.Name);
        throw UsageError{"неизвестная команда \"" + command + "\" (команды: " + names + ")"};
    } catch (const UsageError& e) {
        std::cerr << "kronvel-cli: " << e.Message << "\n";
        return kBadUsage;
    } catch (const std::bad_alloc&) {
        // Whatever was being built is gone with the stack; files are written only at the end,
        // atomically, so none was changed.
        ReportOutOfMemory();
        return kBadUsage;
    } catch (const std::system_error& e) {
        // A failure of the system library: one line, never a core dump.
        std::cerr << "kronvel-cli: Сбой системы: " << kv::Cp1251ToUtf8(kv::SystemCause(e.code()))
                  << "\n";
        return kBadUsage;
    } catch (const std::exception& e) {
        std::cerr << "kronvel-cli: Внутренняя ошибка: " << e.what() << "\n";
        return kBadUsage;
    }
}
