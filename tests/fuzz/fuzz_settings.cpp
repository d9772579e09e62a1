// The settings file: the calculator's choices and the ranges of both worksheet batches.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::ClearScratchDir();
    const std::string path = kv::fuzz::WriteScratchFile(
        "Kronvel.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    const kv::CalcSettings calc = kv::LoadCalcSettings(path);
    if (calc.Mode < -1 || calc.Mode > 2 || calc.Condition < -1 || calc.Condition > 3)
        __builtin_trap();
    std::string error;
    // Reading the ranges writes them back; the file must then read the same.
    const kv::SheetScanSettings excel = kv::ReadAndStoreSheetScanSettings(path, "Excel", error);
    if (error.empty()) {
        const kv::SheetScanSettings again = kv::ReadAndStoreSheetScanSettings(path, "Excel", error);
        if (error.empty() &&
            (again.MaxLinesForCalc != excel.MaxLinesForCalc || again.LineStart != excel.LineStart ||
             again.LineEnd != excel.LineEnd || again.NumColStart != excel.NumColStart ||
             again.StringStart != excel.StringStart || again.StringEnd != excel.StringEnd))
            __builtin_trap();
    }
    (void)kv::IniReadString(path, "Excel-1", "FileName", "");
    (void)kv::IniReadInteger(path, "Excel-1", "MaxLinesForCalc", 300);
    kv::SaveCalcSettings(path, calc, error);
    return 0;
}
