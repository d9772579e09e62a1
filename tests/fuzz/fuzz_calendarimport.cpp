// A published production calendar (CSV or XML) as kronvel-cli holidays import reads it: checked
// whole, and when good written into the year files of a scratch folder.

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
    kv::fuzz::WriteScratchFile("calendar",
                               std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string dir = kv::fuzz::ScratchDir();
    try {
        kv::cli::RunHolidays({"import", "--dir", dir, dir + "calendar"});
        kv::cli::RunHolidays({"import", "--keep", "--dir", dir, dir + "calendar"});
    } catch (const kv::cli::UsageError&) {
    }
    return 0;
}
