#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "cli/console.h"
#include "text/utf16_win.h"

namespace kv::cli {

namespace {

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode);
}

// The length of the part of bytes that ends on a whole UTF-8 character: a character cut by the
// end of a block waits for the rest of its bytes.
std::size_t WholeCharacters(const char* bytes, std::size_t size) {
    std::size_t start = size;
    for (std::size_t back = 0; back < 4 && start > 0; ++back) {
        const auto b = static_cast<unsigned char>(bytes[start - 1]);
        if ((b & 0xC0) != 0x80) {  // the first byte of the last character
            const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return size - (start - 1) >= need ? size : start - 1;
        }
        --start;
    }
    return size;  // no first byte among the last four: not UTF-8, written as it is
}

// UTF-8 to a console as characters, in blocks that need no memory of their own.
int WriteConsoleUtf8(HANDLE console, const char* bytes, std::size_t size) {
    constexpr std::size_t kBlock = 4096;
    wchar_t wide[kBlock];
    while (size > 0) {
        std::size_t n = size < kBlock ? size : kBlock;
        if (n < size) n = WholeCharacters(bytes, n);
        if (n == 0) n = size < kBlock ? size : kBlock;
        const int count = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), wide,
                                                static_cast<int>(kBlock));
        for (int done = 0; done < count;) {
            DWORD written = 0;
            if (!::WriteConsoleW(console, wide + done, static_cast<DWORD>(count - done), &written,
                                 nullptr) ||
                written == 0)
                return win::LastError();
            done += static_cast<int>(written);
        }
        bytes += n;
        size -= n;
    }
    return 0;
}

// std::cout and std::cerr on a console: UTF-8 collected and written as characters, keeping a
// character that one write cuts until the next brings its rest.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    // Bytes that bypass the stream (WriteStandardOutput) go after what it holds.
    int Write(std::string_view bytes) {
        if (Drain() != 0) return win::LastError();
        while (!bytes.empty()) {
            const std::size_t room = static_cast<std::size_t>(epptr() - pptr());
            const std::size_t n = bytes.size() < room ? bytes.size() : room;
            std::char_traits<char>::copy(pptr(), bytes.data(), n);
            pbump(static_cast<int>(n));
            bytes.remove_prefix(n);
            if (const int err = Drain()) return err;
        }
        return Drain();
    }

  protected:
    int_type overflow(int_type c) override {
        if (Drain() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() == 0 ? 0 : -1; }

  private:
    // Writes the whole characters held; the bytes of a cut one stay at the front.
    int Drain() {
        const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t whole = WholeCharacters(pbase(), held);
        const int err = WriteConsoleUtf8(console_, pbase(), whole);
        std::char_traits<char>::move(buffer_, pbase() + whole, held - whole);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(held - whole));
        return err;
    }

    HANDLE console_;
    char buffer_[4096];
};

ConsoleBuffer* g_out = nullptr;
HANDLE g_errConsole = nullptr;

}  // namespace

std::vector<std::string> StartConsole(int, char**) {
    // Bytes as written, LF as LF: the C library's text mode would make CR LF of every line end
    // and read a CR LF input as LF.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    // The buffers live to the very end: the streams are flushed after every static object of
    // this program is gone.
    if (IsConsole(out)) {
        g_out = new ConsoleBuffer(out);
        std::cout.rdbuf(g_out);
    }
    if (IsConsole(err)) {
        g_errConsole = err;
        std::cerr.rdbuf(new ConsoleBuffer(err));
    }
    // The arguments as typed: the C library's argv has them in the ANSI code page, which lacks
    // most characters of any other alphabet.
    std::vector<std::string> args;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) args.push_back(win::Utf8(wide[i]));
        ::LocalFree(wide);
    }
    return args;
}

std::string ShellWord(const std::string& text) {
    // Plain for both cmd.exe and PowerShell. A file name holds no '"', and in double quotes both
    // take blanks, '&', '(', ';' and the like as they stand (only a '%' for cmd.exe and a '$'
    // for PowerShell, rare in a folder's name, would still be expanded).
    bool plain = !text.empty();
    for (const char c : text)
        plain =
            plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("_-./\\:").find(c) != std::string_view::npos);
    return plain ? text : "\"" + text + "\"";
}

int WriteStandardOutput(std::string_view bytes) {
    if (g_out) return g_out->Write(bytes);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        const DWORD n =
            bytes.size() < (DWORD{1} << 30) ? static_cast<DWORD>(bytes.size()) : DWORD{1} << 30;
        DWORD written = 0;
        if (!::WriteFile(out, bytes.data(), n, &written, nullptr)) return win::LastError();
        bytes.remove_prefix(written);
    }
    return 0;
}

void WriteStandardErrorNoAlloc(const char* bytes, std::size_t size) noexcept {
    if (g_errConsole) {
        WriteConsoleUtf8(g_errConsole, bytes, size);
        return;
    }
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<DWORD>(size), &written,
                nullptr);
}

}  // namespace kv::cli
