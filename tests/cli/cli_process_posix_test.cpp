/*
 * Starts a test's program by fork and execv, or by handing a line to sh, and reduces the wait
 * status to one int: the exit code, or -1 when the program did not exit by itself or fork failed.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/cli_process.h"

namespace kv::testing {

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& inPath, const std::string& outPath, const std::string& errPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inPath.empty() ? "/dev/null" : inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the stdio buffers copied from the parent; a plain exit could print the
        // test's pending output a second time.
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunShellLine(const std::string& program, const std::string& arguments,
                 const std::string& outPath, const std::string& errPath) {
    // The redirections follow arguments, so a "< FILE" in there still reaches sh. The program and
    // both paths must not contain a single quote, which would end their quoting early.
    const std::string line =
        "'" + program + "' " + arguments + " >'" + outPath + "' 2>'" + errPath + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char kShellQuote = '\'';

int ProcessId() {
    return static_cast<int>(::getpid());
}

}  // namespace kv::testing
