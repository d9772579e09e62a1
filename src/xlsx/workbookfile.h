#pragma once
// The two batches over a workbook file: loading it, running a batch on it and storing the
// results, and the check made before a file is opened. Messages are code page 1251.

#include <string>

#include "spreadsheet/sheetbatch.h"

namespace kv {

// Loads the session's workbook, runs the batch on it and stores the results in the file (with
// the copy beside it at the run's first change); a batch that changes no cell writes nothing
// (session.Stored tells which). False and a message when the workbook cannot be loaded, the
// batch reports an error, or the results cannot be stored; the file is then as it was.
bool RunWorkbookBatch(WorkbookSession& session, const WorkbookBatch& batch, std::string& error);

// Whether the file is a workbook the batches can change and store: it loads, and it may be
// written. False and the message otherwise.
bool CheckWorkbookFile(const std::string& path, std::string& error);

}  // namespace kv
