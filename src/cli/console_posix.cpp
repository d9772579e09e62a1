/*
 * Passes arguments and output bytes through unchanged, going round the C++ streams, and quotes
 * words for sh.
 */
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "cli/console.h"

namespace kv::cli {

std::vector<std::string> StartConsole(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ShellWord(const std::string& text) {
    // An empty word must be quoted as '', or the shell would drop it.
    bool plain = !text.empty();
    for (const char c : text)
        plain =
            plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("_-./+,:@%").find(c) != std::string_view::npos);
    if (plain) return text;
    std::string quoted = "'";
    // Nothing can be escaped within single quotes, so a quote closes them, stands escaped and
    // reopens them: a'b becomes 'a'\''b'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int WriteStandardOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // One write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void WriteStandardErrorNoAlloc(const char* bytes, std::size_t size) noexcept {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, bytes, size);
}

}  // namespace kv::cli
