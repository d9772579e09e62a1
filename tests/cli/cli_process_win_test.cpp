/*
 * Starts a test's program with CreateProcessW, which takes one command line instead of an argument
 * array. RunShellLine splits its line into words and an input file and passes them to RunProgram,
 * which quotes each word so that the child gets it back unchanged, opens the three standard files
 * as inheritable handles and waits for the exit code. Syntax that the splitter does not handle
 * fails the test instead of being passed on as plain text.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "cli/cli_process.h"
#include "text/utf16_win.h"

namespace kv::testing {

namespace {

// One argument as CommandLineToArgvW and the C library take it apart again.
std::wstring QuotedArgument(const std::wstring& arg) {
    // An empty argument needs its quotes, or it would vanish from the command line; a word without
    // blanks or quotes goes as it is, backslashes included.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    // Counts the backslashes held back until the next character shows whether they stand before a
    // quote: a\"b becomes "a\\\"b", with 1 * 2 + 1 = 3 of them.
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere they stay.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Without the TRUE in the attributes the child could not use the handle. Writing empties an
// existing file; the caller closes the handle.
HANDLE OpenInherited(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(win::Utf16(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& inPath, const std::string& outPath, const std::string& errPath) {
    std::wstring command = QuotedArgument(win::Utf16(program));
    for (const auto& a : args) command += L" " + QuotedArgument(win::Utf16(a));
    const HANDLE in = OpenInherited(inPath.empty() ? "NUL" : inPath, false);
    const HANDLE out = OpenInherited(outPath, true);
    const HANDLE err = OpenInherited(errPath, true);
    int status = -1;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION info{};
        // CreateProcessW may write into the command line, so it gets the string's own buffer; the
        // TRUE passes on the inheritable handles.
        if (::CreateProcessW(win::Utf16(program).c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, nullptr, &startup, &info)) {
            ::WaitForSingleObject(info.hProcess, INFINITE);
            DWORD code = 0;
            if (::GetExitCodeProcess(info.hProcess, &code)) status = static_cast<int>(code);
            ::CloseHandle(info.hProcess);
            ::CloseHandle(info.hThread);
        } else {
            ADD_FAILURE() << "cannot start " << program << ": error " << ::GetLastError();
        }
    }
    for (const HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return status;
}

int RunShellLine(const std::string& program, const std::string& arguments,
                 const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> args;
    std::string inPath;
    bool input = false;  // the next word names standard input
    for (std::size_t i = 0; i < arguments.size();) {
        if (arguments[i] == ' ') {
            ++i;
            continue;
        }
        // Seen only where a word starts, so "< f" and "<f" both work, while "a<f" ends in the
        // failure below.
        if (arguments[i] == '<') {
            input = true;
            ++i;
            continue;
        }
        std::string word;
        // Quoted and bare pieces that touch form one word: 'a b'c gives "a bc", and '' gives an
        // empty argument that is still passed on.
        while (i < arguments.size() && arguments[i] != ' ') {
            if (arguments[i] == '\'') {
                const std::size_t end = arguments.find('\'', i + 1);
                if (end == std::string::npos) {
                    ADD_FAILURE() << "unbalanced quote: " << arguments;
                    return -1;
                }
                word += arguments.substr(i + 1, end - i - 1);
                i = end + 1;
            } else if (std::string("|&;<>()$`\\\"*?").find(arguments[i]) != std::string::npos) {
                ADD_FAILURE() << "shell syntax that only sh reads: " << arguments;
                return -1;
            } else {
                word += arguments[i++];
            }
        }
        if (input) {
            inPath = word == "/dev/null" ? "NUL" : word;
            input = false;
        } else {
            args.push_back(word);
        }
    }
    return RunProgram(program, args, inPath, outPath, errPath);
}

const char kShellQuote = '"';

int ProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

}  // namespace kv::testing
