// The .xlsx module's loader on Linux: /proc/self/exe and dlopen.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "spreadsheet/xlsxmodule.h"
#include "spreadsheet/xlsxmodule_system.h"

namespace kv {

const char* const kXlsxModuleFile = "libkronvel_xlsx.so";

namespace xlsxmodule {

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating NUL and cuts a long path silently, so a completely filled
    // buffer is taken as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

void* OpenModule(const std::string& path) {
    // RTLD_NOW makes an unresolved function fail here, as a load error, and not in the middle of a
    // batch.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string LastLoadError() {
    // dlerror clears its message once read, so it is called once and the result kept.
    const char* what = dlerror();
    return what ? what : "?";
}

void* ModuleFunction(void* handle, const char* name) {
    return dlsym(handle, name);
}

void CloseModule(void* handle) {
    dlclose(handle);
}

}  // namespace xlsxmodule
}  // namespace kv
