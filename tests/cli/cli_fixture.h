#pragma once
// A temporary folder per test and a runner for the real kronvel-cli program (KV_CLI_PATH).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/cli_process.h"

// 1 when built with AddressSanitizer (GCC names it one way, clang another).
#if defined(__SANITIZE_ADDRESS__)
#define KV_CLI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_CLI_ASAN 1
#endif
#endif
#ifndef KV_CLI_ASAN
#define KV_CLI_ASAN 0
#endif

namespace kv::testing {

class CliTest : public ::testing::Test {
  protected:
    // prefix names the folder, e.g. "kv_batch_cli_"; the test's own name is added.
    explicit CliTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               (prefix_ + std::to_string(ProcessId()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Quoted(const std::string& name) const { return "'" + Path(name) + "'"; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Runs "kronvel-cli <command> <arguments>" (arguments already quoted); keeps standard output
    // and standard error in out_ and err_ and returns the exit status.
    int RunCli(const std::string& command, const std::string& arguments) {
        const int status =
            RunShellLine(KV_CLI_PATH, command + " " + arguments, Path("stdout"), Path("stderr"));
        out_ = Read(Path("stdout"));
        err_ = Read(Path("stderr"));
        return status;
    }

    std::filesystem::path dir_;
    std::string out_, err_;

  private:
    std::string prefix_;
};

}  // namespace kv::testing
