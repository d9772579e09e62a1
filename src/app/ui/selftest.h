#pragma once
// A check of an installed copy without a person at the screen, for the package test: with
// KRONVEL_SELF_TEST naming a workbook, the program starts as usual, opens that workbook for the
// calculator's worksheet batch the way the open button does (which loads the .xlsx module),
// prints the module's file on standard output, and closes its window as the close box does.
// Every message box becomes a line on standard error instead. The exit status is 0 when the
// workbook was opened and nothing was reported.

namespace kv::ui {

class Program;

inline constexpr const char* kSelfTestVariable = "KRONVEL_SELF_TEST";

// Starts the check when the variable is set; true when it did (the event loop then ends with
// the check's status).
bool StartSelfTest(Program& program);

}  // namespace kv::ui
