#pragma once
// Shared pieces of the fuzz targets: a private scratch folder, files written into it, and quiet
// standard streams (the targets run the real subcommands, which print).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

// Every save syncs its file to disk. What a sync protects is not what is fuzzed, and a few syncs
// per input would slow the fuzzer to a few inputs a second: here they do nothing.
extern "C" int fsync(int) {
    return 0;
}
extern "C" int fdatasync(int) {
    return 0;
}

namespace kv::fuzz {

// A folder of this process, emptied on request; created at first use.
inline const std::string& ScratchDir() {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const std::string& dir = *new std::string([] {
        const auto path =
            std::filesystem::temp_directory_path() / ("kv_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return path.string() + "/";
    }());
    return dir;
}

inline void ClearScratchDir() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

inline std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
    const std::string path = ScratchDir() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Output of the code under test goes nowhere; the fuzzer's own reports use stderr's file
// descriptor, which stays.
inline void QuietStreams() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!std::freopen("/dev/null", "w", stdout)) std::cout.setstate(std::ios::badbit);
    std::cerr.rdbuf(nullptr);
}

// The input split at zero bytes (arguments of a command line).
inline std::vector<std::string> SplitAtZeros(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    return parts;
}

}  // namespace kv::fuzz
