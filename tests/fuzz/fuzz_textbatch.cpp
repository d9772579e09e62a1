// The calculator's text batch over a file, as kronvel-cli batch runs it (results on standard
// output), with a year file that marks some holidays.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::QuietStreams();
    kv::fuzz::ClearScratchDir();
    kv::fuzz::WriteScratchFile("YE2024.ckv", "01:> 1 2 3 4 5 6 7 8\r\n05:> 1 9\r\n");
    const std::string file = kv::fuzz::WriteScratchFile(
        "batch.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        kv::cli::RunBatch({"--dir", kv::fuzz::ScratchDir(), file});
    } catch (const kv::cli::UsageError&) {
    }
    return 0;
}
