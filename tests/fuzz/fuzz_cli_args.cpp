// kronvel-cli's command lines: the input split at zero bytes into arguments of calc, month and
// norm (subcommands that write nothing), with the data folder kept in a scratch folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::QuietStreams();
    static const bool once = [] {
        kv::fuzz::WriteScratchFile("YE2024.ckv", "01:> 1 2 3 4 5 6 7 8\r\nS02:> 22\r\n");
        kv::fuzz::WriteScratchFile("Kronvel.ini", "[ANY]\r\nMode=1\r\n");
        return true;
    }();
    (void)once;
    std::vector<std::string> parts = kv::fuzz::SplitAtZeros(data, size);
    const std::string command = parts.front();
    std::vector<std::string> args{"--dir", kv::fuzz::ScratchDir()};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Another data folder would read whatever the machine holds.
        if (parts[i] == "--dir" || parts[i].rfind("--dir=", 0) == 0) continue;
        args.push_back(parts[i]);
    }
    try {
        if (command == "month")
            kv::cli::RunMonth(args);
        else if (command == "norm")
            kv::cli::RunNorm(args);
        else
            kv::cli::RunCalc(args);
    } catch (const kv::cli::UsageError&) {
    }
    return 0;
}
