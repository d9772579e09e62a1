// A workbook from anywhere: opened, read, changed by both worksheet batches and saved, as
// kronvel-cli sheet does it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::QuietStreams();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const char* kind : {"calc", "service"}) {
        kv::fuzz::ClearScratchDir();
        const std::string book = kv::fuzz::WriteScratchFile("book.xlsx", bytes);
        try {
            kv::cli::RunSheet({kind, "--dir", kv::fuzz::ScratchDir(), book});
        } catch (const kv::cli::UsageError&) {
        }
    }
    return 0;
}
