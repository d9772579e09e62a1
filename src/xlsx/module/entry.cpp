// The module libkronvel_xlsx.so: the .xlsx workbook calls of xlsx/workbookfile.h for a program
// that loads them at first use (spreadsheet/xlsxmodule.h). Only these functions are exported.

#include "spreadsheet/xlsxmodule.h"
#include "xlsx/workbookfile.h"

#define KV_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

KV_MODULE_EXPORT int kv_xlsx_module_interface() {
    return kv::kXlsxModuleInterface;
}

KV_MODULE_EXPORT bool kv_xlsx_run_workbook_batch(kv::WorkbookSession* session,
                                                 const kv::WorkbookBatch* batch,
                                                 std::string* error) {
    return kv::RunWorkbookBatch(*session, *batch, *error);
}

KV_MODULE_EXPORT bool kv_xlsx_check_workbook_file(const std::string* path, std::string* error) {
    return kv::CheckWorkbookFile(*path, *error);
}
