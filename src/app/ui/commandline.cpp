/*
 * Sorts the window program's arguments into a start, a text to print or a usage error. One pass
 * over the arguments looks for help and version requests; a second checks what is left against two
 * tables of Qt option names. Qt's options are only recognised and stepped over here, their values
 * unchecked. The first argument that fits nowhere ends the check with a message.
 */
#include "app/ui/commandline.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kv::ui {

namespace {

// The options QApplication takes itself (written with one dash or two), with a value ...
constexpr std::array<std::string_view, 22> kQtValueOptions = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowtitle",
    "qwindowicon",
    "style",
    "stylesheet",
    "session",
    "display",
    "geometry",
    "title",
    "name",
    "fn",
    "font",
    "bg",
    "background",
    "fg",
    "foreground",
    "visual",
    "inputstyle",
};
// ... and without one.
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "nograb",
                                                      "dograb",  "sync",        "testability"};

template <std::size_t N>
bool Among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr const char* kHelp =
    "использование: kronvel [ПАРАМЕТРЫ Qt]\n"
    "\n"
    "Калькулятор дат и периодов для отдела кадров: окно программы. Расчеты без\n"
    "окна, для сценариев и больших файлов, выполняет kronvel-cli (см. kronvel-cli\n"
    "--help).\n"
    "\n"
    "  -h, --help         показать эту справку и выйти\n"
    "  -V, --version      показать версию и выйти\n"
    "  -platform ИМЯ, -style ИМЯ и другие параметры Qt передаются Qt\n"
    "\n"
    "Папку данных (файл настроек Kronvel.ini и файлы годов YE<год>.ckv) задает\n"
    "переменная KRONVEL_DATA_DIR; иначе она выбирается, как описано в\n"
    "kronvel-cli --help.\n";

}  // namespace

StartRequest ReadCommandLine(const std::vector<std::string>& args) {
    // A separate pass, so help wins over an error earlier in the line: "--bogus --help" prints the
    // help. It also matches where the word stands as an option's value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") return {StartAction::Help, kHelp};
        if (a == "--version" || a == "-V")
            return {StartAction::Version, std::string("kronvel ") + KV_VERSION + "\n"};
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A view into the argument, so cutting the dashes leaves the original text whole for the
        // messages below.
        std::string_view name = a;
        if (name.starts_with("--")) {
            name.remove_prefix(2);
        } else if (name.starts_with("-")) {
            name.remove_prefix(1);
        }
        const std::size_t eq = name.find('=');
        if (a.size() > 1 && a[0] == '-') {
            // "-style=fusion" has its '=' at 5, so "style" is looked up and the argument is
            // complete by itself.
            if (eq != std::string_view::npos && Among(kQtValueOptions, name.substr(0, eq)))
                continue;
            if (Among(kQtFlags, name)) continue;
            // The value is the next argument, skipped even if it begins with a dash. As the last
            // argument, the option has none and falls through to the error.
            if (Among(kQtValueOptions, name) && i + 1 < args.size()) {
                ++i;
                continue;
            }
        }
        // "-sync=1" ends here as unknown, since flags must match whole; a lone "-" counts as an
        // extra argument.
        const std::string problem =
            Among(kQtValueOptions, name) ? "у параметра " + a + " нет значения"
            : a.size() > 1 && a[0] == '-' ? "неизвестный параметр \"" + a + "\""
                                          : "лишний аргумент \"" + a + "\"";
        return {StartAction::BadUsage, "kronvel: " + problem + " (см. kronvel --help)\n"};
    }
    // The defaults mean Run with no text, also for an empty list.
    return {};
}

}  // namespace kv::ui
