// kronvel-cli: the calculator's logic without a window, for scripts and large files.

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"
#include "settings/datadir.h"
#include "text/cp1251.h"
#include "text/systemcause.h"

namespace {

using namespace kv::cli;

// One entry a subcommand: --help and the dispatch below are built from this table alone.
struct Command {
    // Compared whole and case-sensitively with the first argument, and also looked for at the
    // start of each line of Usage.
    const char* Name;
    // Each form must begin with Name and a blank: PrintUsage knows a new form by that alone.
    // CommandHelp also searches this text for "--dir" and "--rule" to decide which shared option
    // texts to add.
    const char* Usage;  // its forms, one line each, continued lines indented
    // FitHelp fills these lines again, so where a paragraph breaks does not matter, but the
    // indents do: an option starts after two blanks, and its continued lines need exactly 21
    // blanks to be joined to it.
    const char* Help;   // what it does and what its options mean
    // Gets the arguments after the command's name; what it returns becomes the exit status. It may
    // throw UsageError, which main() turns into a message.
    int (*Run)(const std::vector<std::string>&);
};

// Shared by the commands whose Usage names --dir, so their own Help leaves the option out.
constexpr const char* kDirHelp =
    "  --dir DIR          папка данных: файл настроек Kronvel.ini и файлы годов YE<год>.ckv\n"
    "                     (по умолчанию: см. kronvel-cli --help)\n";
// The name "--holidays, --no-holidays" reaches past column 21, where descriptions start, so
// FitHelp keeps that line as it is and fills the description below it.
constexpr const char* kRuleHelp =
    "  --rule N           какие дни отдыха не считать: -1 или 0 никакие, 1 воскресенья,\n"
    "                     2 субботы, 3 субботы и воскресенья (по умолчанию 1, у term 3)\n"
    "  --holidays, --no-holidays\n"
    "                     не считать отмеченные праздники или считать их (по умолчанию:\n"
    "                     не считать)\n";

// The order of the entries is the order in the general help and in the list that an unknown
// command gets.
const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends, so the pointers that FindCommand
    // hands out stay valid as long as main() needs them.
    static const std::vector<Command> commands = {
        {"calc",
         "calc [--dir DIR] [--mode 0|1|2] [--rule -1|0|1|2|3] [--holidays|--no-holidays]\n"
         "     [--periods] [--iso] DATE1 DAYCOUNT DATE2\n",
         "Один расчет страницы калькулятора по трем полям, как они введены (\"\" - пустое\n"
         "поле); печатает строки Date1, DayCount, Date2, Result и YMD.\n"
         "  --mode N           0 Дата2 по Дате1 и числу дней (по умолчанию), 1 число дней между\n"
         "                     двумя датами, 2 Дата1 по Дате2 и числу дней\n"
         "  --periods          в полях периоды (годы/месяцы/дни), а не даты\n"
         "  --iso              печатать даты в виде ГГГГ-ММ-ДД\n",
         RunCalc},
        {"month", "month [--dir DIR] YEAR MONTH\n",
         "Число рабочих дней, суббот, воскресений, праздников, рабочих суббот и воскресений\n"
         "и сокращенных рабочих дней одного месяца.\n",
         RunMonth},
        {"batch", "batch [--dir DIR] [--rule N] [--holidays|--no-holidays] [-o OUT] FILE\n",
         "Расчет калькулятора по текстовому файлу FILE, как его показывает окно результатов.\n"
         "Файл, который не является текстом, не обрабатывается.\n"
         "  -o OUT             записать результаты в файл OUT в кодировке FILE\n",
         RunBatch},
        {"protocol", "protocol [--calendar] [-o OUT] FILE\n",
         "Вычисляет файл протокола стажа.\n"
         "  --calendar         в календарном порядке (страховой стаж: календарные месяцы, каждые\n"
         "                     30 дней - месяц, 12 месяцев - год; пересечения периодов и\n"
         "                     размер пособия); без него - 365/30 (годы по 365 и месяцы по 30\n"
         "                     дней)\n"
         "  -o OUT             записать вычисленный протокол в файл OUT в кодировке FILE\n",
         RunProtocol},
        {"sheet",
         "sheet calc|service [--dir DIR] [--rule N] [--holidays|--no-holidays] [--calendar]\n"
         "      WORKBOOK\n",
         "Расчет калькулятора (calc) или страницы стажа (service) по первому листу книги\n"
         ".xlsx WORKBOOK; результаты сохраняются в книге. Диапазоны строк читаются из файла\n"
         "настроек папки данных и записываются в него обратно.\n"
         "  --calendar         (только service) стаж в календарном порядке; без него - 365/30\n",
         RunSheet},
        {"holidays",
         "holidays show [--dir DIR] YEAR\n"
         "holidays fill [--dir DIR] [--keep] YEAR\n"
         "holidays import [--dir DIR] [--keep] FILE\n",
         "Файлы годов по официальному производственному календарю. show печатает отметки\n"
         "файла года YEAR (строки месяцев, затем строки рабочих дней \"WMM:>\" и сокращенных\n"
         "дней \"SMM:>\"); fill заполняет его официальными праздниками, рабочими субботами и\n"
         "воскресеньями и сокращенными днями (с 2000 года; после последнего года таблицы -\n"
         "праздниками Трудового кодекса и их кануном) и печатает то же, что show. import\n"
         "читает опубликованный календарь FILE (таблицу открытых данных CSV или календарь\n"
         "XML), проверяет его целиком, записывает файл каждого года из него и печатает для\n"
         "каждого: год, рабочие дни, сокращенные дни, норму при 40-часовой неделе и\n"
         "same|differs|none по сравнению со встроенной таблицей. При ошибке в FILE ничего не\n"
         "записывается; итоги CSV, которые не сходятся с его днями, выводятся в стандартный\n"
         "поток ошибок.\n"
         "  --keep             оставить отметки, уже записанные в файле, и добавить официальные\n"
         "                     на остальные дни (по умолчанию: заменить их)\n",
         RunHolidays},
        {"norm",
         "norm [--dir DIR] [--week H]... [--iso] YEAR\n"
         "norm [--dir DIR] [--week H]... [--iso] FROM TO\n",
         "Норма рабочего времени по производственному календарю, через табуляцию: для YEAR -\n"
         "месяцы 01-12, кварталы Q1-Q4, полугодия H1, H2 и год; для FROM TO (даты dd.mm.yyyy\n"
         "или dd.mm.yy) - этот период. Столбцы: календарные дни, рабочие дни, выходные и\n"
         "праздничные дни, сокращенные дни и норма в часах для каждой заданной недели (H / 5\n"
         "в рабочий день, на час меньше в сокращенный). Субботы и воскресенья - выходные, а\n"
         "праздники учитываются при любых настройках; год без файла года считается без\n"
         "праздников и называется в стандартном потоке ошибок.\n"
         "  --week H           норма недели в H часов, H от 1 до 40; можно повторять, столбцы\n"
         "                     идут в заданном порядке (по умолчанию: 40)\n"
         "  --iso              период FROM TO в виде ГГГГ-ММ-ДД/ГГГГ-ММ-ДД\n",
         RunNorm},
        {"term",
         "term [--dir DIR] [--rule 0|1|2|3] [--holidays|--no-holidays] [--move next|back|none]\n"
         "     [--iso] FIRST LENGTH\n",
         "Окончание срока по ст. 14 Трудового кодекса: FIRST - первый день срока, LENGTH - срок\n"
         "годы/месяцы/дни (две недели: 0/0/14). Последний день - тот же день через годы и\n"
         "месяцы срока (или последний день более короткого месяца) минус один день плюс дни\n"
         "срока. Печатает строки First, Length, End (последний день), Result (после переноса)\n"
         "и Moved (1, если перенесен).\n"
         "  --move next|back|none\n"
         "                     последний день в нерабочий день: на следующий рабочий день\n"
         "                     (ст. 14, по умолчанию), на предыдущий (ст. 136) или без переноса\n"
         "  --iso              печатать даты в виде ГГГГ-ММ-ДД\n"
         "Рабочие дни - по --rule и праздникам, как на странице калькулятора.\n",
         RunTerm},
    };
    return commands;
}

// Null is an ordinary answer here: main() asks before it has sorted out options such as --version,
// and tests the pointer before each use.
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
        // On a last line without a line end, end is npos; end - start is then still more than what
        // is left, and substr stops at the end of the text.
        const std::string line = usage.substr(start, end - start);
        // A line that names the command again is a form of its own; a continued line keeps its
        // indent under the command's name.
        const bool form = line.starts_with(std::string(c.Name) + " ");
        // The 14 blanks are as wide as "  kronvel-cli ". A continued line of calc brings 5 more
        // and lands on column 19, just after "  kronvel-cli calc ". FitHelp computes the same
        // column from the form's first line and joins only lines with exactly that indent, so a
        // command with a longer name needs a deeper indent in its Usage.
        out << (form ? "  kronvel-cli " : "              ") << line << "\n";
        start = end == std::string::npos ? usage.size() : end + 1;
    }
}

// The whole text is collected before it is printed because FitHelp works on blocks of several
// lines and could not join them piece by piece.
int MainHelp() {
    std::ostringstream help;
    help << "использование:\n";
    for (const Command& c : Commands()) PrintUsage(help, c);
    // These two forms have no entry in the table and are written out by hand. In the numbered list
    // below, FitHelp knows an item by two blanks, one digit, a point and a blank, and takes lines
    // with five blanks as its continuation; another indent would start a new block.
    help << "  kronvel-cli COMMAND --help\n"
            "  kronvel-cli --version [--dir DIR]\n"
            "\n"
            "В папке данных лежат файл настроек Kronvel.ini и файлы праздников по годам:\n"
            "  1. --dir DIR, иначе $KRONVEL_DATA_DIR, если переменная задана и не пуста\n"
            "     (относительная папка берется от текущей); папка должна существовать, она\n"
            "     никогда не создается;\n"
            "  2. иначе собственная папка программы, если в ней есть Kronvel.ini или файл года\n"
            "     или если это папка с правом записи вне /usr, /opt и /bin, но не папка bin\n"
            "     установленного дерева (рядом с которой есть lib/kronvel): переносная копия;\n"
            "  3. иначе $XDG_DATA_HOME/kronvel (по умолчанию ~/.local/share/kronvel). При первом\n"
            "     использовании она создается и заполняется, как при первом запуске окна:\n"
            "     файлами годов производственного календаря и текущего года (об этом сообщает\n"
            "     одна строка в стандартном потоке ошибок).\n"
            "  В Windows в п. 2 вместо /usr, /opt и /bin - Program Files, установленная\n"
            "  копия - папка с uninstall.exe, а в п. 3 - %APPDATA%\\Kronvel.\n"
            "В папку данных пишут только это первое использование, sheet (диапазоны строк),\n"
            "holidays fill и holidays import (файлы годов). Расчет с учетом праздников, дошедший\n"
            "до года без файла, считает этот год без праздников и один раз сообщает об этом в\n"
            "стандартном потоке ошибок.\n"
            "\n"
            "Текстовые файлы читаются в кодовой странице 1251 или, если их байты - текст UTF-8\n"
            "с буквами вне ASCII (или метка порядка байтов UTF-8), в UTF-8. FILE \"-\" -\n"
            "стандартный ввод, -o - - стандартный вывод.\n"
            "\n"
            "Код завершения: 0 выполнено, 1 расчет выдал сообщение, 2 неверный вызов или файл,\n"
            "который нельзя прочитать или записать.\n";
    std::cout << FitHelp(help.str());
    return kDone;
}

// The shared option texts follow from the usage line, so an option added there brings its
// description along: calc gets both texts, month only the one for --dir, protocol neither.
int CommandHelp(const Command& c) {
    std::ostringstream help;
    help << "использование:\n";
    PrintUsage(help, c);
    help << "\n" << c.Help;
    const std::string usage = c.Usage;
    if (usage.find("--dir") != std::string::npos) help << kDirHelp;
    if (usage.find("--rule") != std::string::npos) help << kRuleHelp;
    std::cout << FitHelp(help.str());
    return kDone;
}

// Reached in two ways: as a command of its own, with the arguments after it, or from a command's
// --version, with none. It reports the chosen folder without calling UseDataFolder, so the filling
// and the note for a newly created folder do not happen here.
int Version(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {}, {"--dir"});
    const auto given = parsed.Values.find("--dir");
    const kv::DataDir dir = kv::ChooseDataDir(kv::DataDirInputsFromProcess(
        given == parsed.Values.end() ? "" : given->second, kv::RunningProgramDir()));
    // Indexed by the number of dir.Kind, so the words must stand in the order of that enumeration,
    // and a new kind needs its word here, or the index runs past the end.
    static constexpr const char* kKinds[] = {"задана", "переносная копия", "папка пользователя"};
    std::cout << "kronvel-cli " << KV_VERSION << "\n"
              << "Папка данных: " << (dir.Path.empty() ? "(нет: нет домашней папки)" : dir.Path)
              << " (" << kKinds[static_cast<int>(dir.Kind)] << ")\n";
    return kDone;
}

// --help or -h (--version or -V) among a command's options, before any "--".
bool Asks(const std::vector<std::string>& args, std::string_view longName,
          std::string_view shortName) {
    // Without a "--" this is the end of the list. Words after it are left to the command, so
    // "batch -- --help" does not ask for help. The search does not know which options take a
    // value: a --help standing right after --dir counts as asking too.
    const auto end = std::find(args.begin(), args.end(), "--");
    // A failed search returns the end of its own range, so both results are compared with end and
    // not with args.end().
    return std::find(args.begin(), end, longName) != end ||
           std::find(args.begin(), end, shortName) != end;
}

// Written straight from a UTF-8 literal: printing it must not need memory of its own.
void ReportOutOfMemory() {
    // An array and not a pointer, so that sizeof gives the length in bytes; being constant data,
    // it takes no memory when it is needed.
    static const char kLine[] =
        "kronvel-cli: Недостаточно памяти: работа прервана, файлы не изменены\n";
    // Less one for the closing NUL, which must not reach the terminal.
    WriteStandardErrorNoAlloc(kLine, sizeof kLine - 1);
}

// A failed allocation where no exception may pass (a destructor, a noexcept function) ends
// here instead of in a core dump: the same line and the same status as one caught in main().
[[noreturn]] void OnTerminate() {
    // Null when the program is terminated without an exception in flight; that case goes straight
    // to abort().
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            // An exception_ptr does not tell its type; throwing it again inside a try is the way
            // to find out. Whatever is not bad_alloc is swallowed below and falls through to
            // abort().
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
            // Ends at once, without destructors of static objects and without flushing streams:
            // either could need memory again or throw. Text still held by std::cout is lost.
            std::_Exit(kv::cli::kBadUsage);
        } catch (...) {
        }
    }
    // A terminate handler must not return, so every other case ends here.
    std::abort();
}

}  // namespace

// Settles the general help first, then the version, then a command's help, and only then runs the
// command. The failures caught here all end with kBadUsage; other statuses come from the functions
// called.
int main(int argc, char** argv) {
    // Comes first because StartConsole and MainHelp run outside the try below: an allocation that
    // fails in them is reported by this handler.
    std::set_terminate(OnTerminate);
    // Must run before anything is printed, since it may change the mode and the buffers of the
    // standard streams.
    std::vector<std::string> args = StartConsole(argc, argv);
    if (args.empty()) {
        std::cerr << "kronvel-cli: не задана команда (список команд: kronvel-cli --help)\n";
        return kBadUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return MainHelp();
    // Copied, because the next line removes it from args; the messages below still need it.
    const std::string command = args[0];
    args.erase(args.begin());
    // Found before the try so that the UsageError handler can tell whether a known command was
    // running.
    const Command* c = FindCommand(command);
    try {
        if (command == "--version" || command == "-V") return Version(args);
        // Asked before the command sees its arguments, so help comes even when they are
        // incomplete, as in "batch --help" without a FILE. With both --help and --version given,
        // help wins.
        if (c && Asks(args, "--help", "-h")) return CommandHelp(*c);
        // The command's arguments are not passed on, so the folder shown is the one chosen without
        // its --dir.
        if (c && Asks(args, "--version", "-V")) return Version({});
        if (c) return c->Run(args);
        if (command.starts_with("-"))
            throw UsageError{"неизвестный параметр \"" + command + "\"", true};
        // Taken from the table, so a new entry is named here without further work: "calc, month,
        // batch" and so on.
        std::string names;
        for (const Command& each : Commands())
            names += (names.empty() ? "" : ", ") + std::string(each.Name);
        throw UsageError{"неизвестная команда \"" + command + "\" (команды: " + names + ")"};
    } catch (const UsageError& e) {
        // Only an error about an option gets the pointer to the help. For a known command it names
        // that command's page, as in "kronvel-cli calc --help"; otherwise it names the general
        // one.
        std::cerr << "kronvel-cli: " << e.Message
                  << (e.NamesOption ? " (см. kronvel-cli " + (c ? command + " " : "") + "--help)"
                                    : "")
                  << "\n";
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
        // Both bad_alloc and system_error derive from std::exception, so their handlers must stay
        // above this one, or it would take them first.
        std::cerr << "kronvel-cli: Внутренняя ошибка: " << e.what() << "\n";
        return kBadUsage;
    }
}
