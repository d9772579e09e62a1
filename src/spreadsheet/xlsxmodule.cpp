#include "spreadsheet/xlsxmodule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

#include "text/cp1251.h"

namespace kv {

namespace {

using RunFn = bool (*)(WorkbookSession*, const WorkbookBatch*, std::string*);
using CheckFn = bool (*)(const std::string*, std::string*);
using InterfaceFn = int (*)();

struct Module {
    RunFn Run = nullptr;
    CheckFn Check = nullptr;
    std::string Path;
};

// The folder of the running program, with a trailing "/"; empty when it cannot be told.
std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LoadError(const char* what) {
    return KV_TEXT("Не удалось загрузить поддержку таблиц Excel (") + std::string(kXlsxModuleFile) +
           "): " + Utf8ToCp1251(what ? what : "?");
}

// Loads the module once; a failed load is tried again at the next call.
std::mutex lock;
Module module;
bool loaded = false;

const Module* Load(std::string& error) {
    const std::lock_guard<std::mutex> guard(lock);
    if (loaded) return &module;

    // Beside the program; else where the installed tree keeps it, relative to the program;
    // else where the build put it (programs in the build tree's subfolders, such as the tests);
    // else on the library search path.
    void* handle = nullptr;
    std::string from = kXlsxModuleFile;
    const std::string programFolder = ProgramFolder();
    std::vector<std::string> places = {programFolder};
#ifdef KV_XLSX_MODULE_RELDIR
    if (!programFolder.empty()) places.push_back(programFolder + KV_XLSX_MODULE_RELDIR);
#endif
#ifdef KV_XLSX_MODULE_DIR
    places.push_back(KV_XLSX_MODULE_DIR);
#endif
    for (const std::string& folder : places) {
        if (handle || folder.empty()) continue;
        const std::string path = folder + kXlsxModuleFile;
        if (access(path.c_str(), F_OK) == 0) {
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            from = path;
        }
    }
    if (!handle) {
        from = kXlsxModuleFile;
        handle = dlopen(kXlsxModuleFile, RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        error = LoadError(dlerror());
        return nullptr;
    }
    const auto version = reinterpret_cast<InterfaceFn>(dlsym(handle, "kv_xlsx_module_interface"));
    Module found;
    found.Run = reinterpret_cast<RunFn>(dlsym(handle, "kv_xlsx_run_workbook_batch"));
    found.Check = reinterpret_cast<CheckFn>(dlsym(handle, "kv_xlsx_check_workbook_file"));
    if (!version || version() != kXlsxModuleInterface || !found.Run || !found.Check) {
        dlclose(handle);
        error = LoadError("модуль собран для другой версии программы");
        return nullptr;
    }
    found.Path = from;
    module = found;  // the module stays loaded for the rest of the run
    loaded = true;
    return &module;
}

}  // namespace

bool ModuleRunWorkbookBatch(WorkbookSession& session, const WorkbookBatch& batch,
                            std::string& error) {
    const Module* module = Load(error);
    return module && module->Run(&session, &batch, &error);
}

bool ModuleCheckWorkbookFile(const std::string& path, std::string& error) {
    const Module* module = Load(error);
    return module && module->Check(&path, &error);
}

std::string LoadedXlsxModulePath() {
    const std::lock_guard<std::mutex> guard(lock);
    return loaded ? module.Path : std::string();
}

}  // namespace kv
