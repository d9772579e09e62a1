// A holiday year file: read for every month's view and counted over by a calculation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::QuietStreams();
    kv::fuzz::ClearScratchDir();
    kv::fuzz::WriteScratchFile("YE2024.ckv",
                               std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string dir = kv::fuzz::ScratchDir();
    const std::vector<std::vector<std::string>> runs = {
        {"month", "--dir", dir, "2024", "2"},
        {"month", "--dir", dir, "2024", "12"},
        {"norm", "--dir", dir, "--week", "36", "2024"},
        // Working days forward and back over the whole year, and a count of days between.
        {"calc", "--dir", dir, "--mode", "1", "--rule", "3", "10.01.2024", "200", "01.01.2024"},
        {"calc", "--dir", dir, "--mode", "1", "--rule", "1", "20.12.2024", "-150", "01.01.2024"},
        {"calc", "--dir", dir, "--mode", "2", "--rule", "2", "01.01.2024", "0", "31.12.2024"},
    };
    for (const auto& run : runs) {
        try {
            const std::vector<std::string> args(run.begin() + 1, run.end());
            if (run[0] == "month")
                kv::cli::RunMonth(args);
            else if (run[0] == "norm")
                kv::cli::RunNorm(args);
            else
                kv::cli::RunCalc(args);
        } catch (const kv::cli::UsageError&) {
        }
    }
    return 0;
}
