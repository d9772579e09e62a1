#include "spreadsheet/xlsxmodule.h"

#include <mutex>
#include <vector>

#include "spreadsheet/xlsxmodule_system.h"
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

std::string LoadError(const std::string& what) {
    return KV_TEXT("Не удалось загрузить поддержку таблиц Excel (") + std::string(kXlsxModuleFile) +
           "): " + Utf8ToCp1251(what);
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
    const std::string programFolder = xlsxmodule::ProgramFolder();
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
        if (xlsxmodule::FileExists(path)) {
            handle = xlsxmodule::OpenModule(path);
            from = path;
        }
    }
    if (!handle) {
        from = kXlsxModuleFile;
        handle = xlsxmodule::OpenModule(kXlsxModuleFile);
    }
    if (!handle) {
        error = LoadError(xlsxmodule::LastLoadError());
        return nullptr;
    }
    const auto version = reinterpret_cast<InterfaceFn>(
        xlsxmodule::ModuleFunction(handle, "kv_xlsx_module_interface"));
    Module found;
    found.Run =
        reinterpret_cast<RunFn>(xlsxmodule::ModuleFunction(handle, "kv_xlsx_run_workbook_batch"));
    found.Check = reinterpret_cast<CheckFn>(
        xlsxmodule::ModuleFunction(handle, "kv_xlsx_check_workbook_file"));
    if (!version || version() != kXlsxModuleInterface || !found.Run || !found.Check) {
        xlsxmodule::CloseModule(handle);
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
