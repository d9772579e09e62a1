/*
 * Turns the words of a command line into sorted arguments and then into checked values. ParseArgs
 * splits them into flags, option values and positional arguments, and IntOption, DataDir and
 * NotAnOptionHint work on its result. Bad input ends in a thrown UsageError that carries the
 * message for the user. TypedDate and DateOutput convert between yyyy-mm-dd and dd.mm.yyyy.
 */
#include <algorithm>
#include <iostream>

#include "calendar/datetext.h"
#include "cli/cli.h"
#include "settings/datadir.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv::cli {

bool ParsedArgs::Has(std::string_view flag) const {
    return std::find(Flags.begin(), Flags.end(), flag) != Flags.end();
}

// Searches from the end, so of several rival flags the one typed last wins: after "--a --b",
// asking for either gives "--b".
std::optional<std::string> ParsedArgs::Last(std::initializer_list<std::string_view> flags) const {
    for (auto it = Flags.rbegin(); it != Flags.rend(); ++it)
        for (auto f : flags)
            if (*it == f) return *it;
    return std::nullopt;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& flagOptions,
                     const std::vector<std::string>& valueOptions) {
    const auto known = [](const std::vector<std::string>& list, const std::string& a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };
    ParsedArgs parsed;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto eq = a.find('=');
        const std::string name = eq == std::string::npos ? a : a.substr(0, eq);
        // Tested first, so after "--" even a known option or a second "--" is stored as a plain
        // argument.
        if (onlyPositional) {
            parsed.Positional.push_back(a);
        } else if (a == "--") {
            onlyPositional = true;
        } else if (a.size() < 2 || a[0] != '-' || (a[1] >= '0' && a[1] <= '9')) {
            // A field, whatever it holds: "-5", "-1/02/03", "-" for standard input.
            parsed.Positional.push_back(a);
        } else if (known(flagOptions, a)) {
            parsed.Flags.push_back(a);
        } else if (known(valueOptions, a)) {
            // The next word is taken as the value whatever it looks like, even if it begins with a
            // dash. Values keeps the last one given, ValueList keeps each in typed order.
            if (i + 1 >= args.size()) throw UsageError{"у параметра " + a + " нет значения"};
            parsed.Values[a] = args[++i];
            parsed.ValueList.emplace_back(a, args[i]);
        } else if (eq != std::string::npos && known(valueOptions, name)) {
            // Only the first "=" separates, so "--x=a=b" gives the value "a=b".
            parsed.Values[name] = a.substr(eq + 1);
            parsed.ValueList.emplace_back(name, a.substr(eq + 1));
        } else if (eq != std::string::npos && known(flagOptions, name)) {
            throw UsageError{"параметр " + name + " не принимает значения: \"" + a + "\"", true};
        } else {
            throw UsageError{"неизвестный параметр \"" + a + "\"", true};
        }
    }
    return parsed;
}

// Rewrites "2024-03-05" as "05.03.2024" and returns other text unchanged. Only the shape is
// tested, so "2024-13-45" is rearranged too. The length test must stay first, because the later
// ones index fixed positions.
std::string TypedDate(const std::string& typed) {
    const auto digits = [&typed](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (typed[i] < '0' || typed[i] > '9') return false;
        return true;
    };
    if (typed.size() != 10 || typed[4] != '-' || typed[7] != '-' || !digits(0, 4) ||
        !digits(5, 2) || !digits(8, 2))
        return typed;
    return typed.substr(8, 2) + "." + typed.substr(5, 2) + "." + typed.substr(0, 4);
}

// Gives yyyy-mm-dd when iso is set and the text reads as a date; otherwise the text comes back as
// it was.
std::string DateOutput(const std::string& text1251, bool iso) {
    Date date;
    std::string text;  // dd.mm.yyyy
    if (!iso || !TextToDate(text1251, date) || !DateToText(date, text)) return text1251;
    return text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
}

// The fallback is returned without a range check; lo and hi are both allowed values.
int IntOption(const ParsedArgs& parsed, const std::string& name, int fallback, int lo, int hi) {
    const auto it = parsed.Values.find(name);
    if (it == parsed.Values.end()) return fallback;
    std::int32_t v = 0;
    if (!ParseInt32(it->second, v) || v < lo || v > hi)
        throw UsageError{"неверное значение \"" + it->second + "\" параметра " + name +
                         " (нужно целое число от " + std::to_string(lo) + " до " +
                         std::to_string(hi) + ")"};
    return v;
}

std::string DataDir(const ParsedArgs& parsed, DataUse use) {
    const auto it = parsed.Values.find("--dir");
    if (it != parsed.Values.end() && it->second.empty())
        throw UsageError{"параметру --dir нужна папка"};
    const kv::DataDir dir = ChooseDataDir(
        DataDirInputsFromProcess(it != parsed.Values.end() ? it->second : "", RunningProgramDir()));
    // The per-user folder is created on first use, whatever the command.
    bool created = false;
    // A folder of another kind is prepared only for writing; a reading command just checks that it
    // can be read.
    const std::string problem = use == DataUse::Write || dir.Kind == DataDirKind::PerUser
                                    ? PrepareDataDir(dir, &created)
                                    : CheckDataDirReadable(dir);
    if (!problem.empty()) throw UsageError{Cp1251ToUtf8(problem)};
    UseDataFolder(dir.Path, it != parsed.Values.end() ? it->second : "", created);
    return dir.Path;
}

std::string NotAnOptionHint(const ParsedArgs& parsed) {
    // A word such as "--x" can be positional only after a bare "--".
    for (const auto& a : parsed.Positional)
        if (a.size() > 2 && a.rfind("--", 0) == 0)
            return " (\"" + a + "\" не параметр этой команды и принят за аргумент)";
    return {};
}

void PrintLine(std::ostream& out, std::string_view text1251) {
    out << Cp1251ToUtf8(text1251) << '\n';
}

}  // namespace kv::cli
