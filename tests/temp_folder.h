#pragma once
// A new empty folder under the system's temporary folder, for a test, on every system: its
// path in the logic's spelling (UTF-8, "/" between the parts), without a trailing "/".

#include <filesystem>
#include <random>
#include <string>

namespace kv::testing {

inline std::string MakeTempFolder(const std::string& prefix) {
    static std::mt19937_64 random(std::random_device{}());
    for (;;) {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          (prefix + std::to_string(random() % 1000000000000ull));
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) {
            const std::u8string text = dir.generic_u8string();
            return std::string(text.begin(), text.end());
        }
        if (ec) return {};
    }
}

}  // namespace kv::testing
