#pragma once
// The .xlsx workbook for a program that should not pay, at every start, for loading the zip,
// XML and crypto libraries behind it: the window program. The calls of xlsx/workbookfile.h are
// served by the module kXlsxModuleFile, loaded the first time one of them is made, from the
// program's own folder, the installed tree's module folder (lib/kronvel beside bin), the build
// tree's top folder or else the library search path. When the module cannot be loaded
// the call fails with a message that says so (code page 1251); it is tried again next time.

#include <string>

#include "spreadsheet/sheetbatch.h"

namespace kv {

// The module's file: libkronvel_xlsx.so, on Windows kronvel_xlsx.dll.
extern const char* const kXlsxModuleFile;
// Changes whenever the calls between the program and the module change, so that a module left
// from another build is refused rather than called wrongly.
inline constexpr int kXlsxModuleInterface = 3;

// RunWorkbookBatch and CheckWorkbookFile of xlsx/workbookfile.h, through the module.
bool ModuleRunWorkbookBatch(WorkbookSession& session, const WorkbookBatch& batch,
                            std::string& error);
bool ModuleCheckWorkbookFile(const std::string& path, std::string& error);

// The file the module was loaded from; empty before it is loaded.
std::string LoadedXlsxModulePath();

}  // namespace kv
