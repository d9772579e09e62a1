// kronvel-cli: the calculator's logic without a window, for scripts and large files.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

constexpr const char* kUsage =
    "usage: kronvel-cli <command> [options] [arguments]\n"
    "  calc [--dir DIR] [--mode 0|1|2] [--rule -1|0|1|2|3] [--holidays|--no-holidays]\n"
    "       [--periods] DATE1 DAYCOUNT DATE2\n"
    "  month [--dir DIR] YEAR MONTH\n"
    "  batch [--dir DIR] [--rule N] [--holidays|--no-holidays] [-o OUT] FILE\n"
    "  protocol [-o OUT] FILE\n"
    "  sheet calc|service [--dir DIR] [--rule N] [--holidays|--no-holidays] WORKBOOK\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace kv::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << "kronvel-cli: no command given (kronvel-cli --help lists them)\n";
        return kBadUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        return kDone;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "calc") return RunCalc(args);
        if (command == "month") return RunMonth(args);
        if (command == "batch") return RunBatch(args);
        if (command == "protocol") return RunProtocol(args);
        if (command == "sheet") return RunSheet(args);
        throw UsageError{"unknown command \"" + command +
                         "\" (calc, month, batch, protocol, sheet)"};
    } catch (const UsageError& e) {
        std::cerr << "kronvel-cli: " << e.Message << "\n";
        return kBadUsage;
    } catch (const std::exception& e) {
        // Out of memory or a failure of the system library: one line, never a core dump.
        std::cerr << "kronvel-cli: " << e.what() << "\n";
        return kBadUsage;
    }
}
