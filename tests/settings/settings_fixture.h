/*
 * SetUp makes a randomly named folder and derives path_ from it without creating the settings
 * file, so a test starts with no file until Put writes one, and Get returns its raw bytes.
 */
#pragma once
// A settings file in a folder of its own for each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "settings/settings.h"
#include "text/textfile.h"

namespace kv {

namespace fs = std::filesystem;

// A literal with its NUL bytes kept.
template <std::size_t N>
std::string Raw(const char (&s)[N]) {
    // N counts the literal's closing NUL: "a\0b" has N = 4 and gives 3 bytes.
    return std::string(s, N - 1);
}

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path dir =
            fs::temp_directory_path() / ("kv_settings_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        const std::u8string text = dir.generic_u8string();
        dir_.assign(text.begin(), text.end());
        path_ = SettingsFilePath(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Put(const std::string& bytes) {
        std::string error;
        // ASSERT_TRUE needs a void function, so Get, which returns a value, uses EXPECT_TRUE.
        ASSERT_TRUE(WriteFileAtomic(path_, bytes, error)) << error;
    }
    std::string Get() const {
        std::string bytes, error;
        EXPECT_TRUE(ReadFileBytes(path_, bytes, error)) << error;
        return bytes;
    }

    std::string dir_;
    std::string path_;
};

}  // namespace kv
