// The settings file: the calculator's choices and the ranges of both worksheet batches, read,
// stored and read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::ClearScratchDir();
    const std::string path = kv::fuzz::WriteScratchFile(
        "Kronvel.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    const kv::CalcSettings calc = kv::LoadCalcSettings(path);
    if (calc.Mode < -1 || calc.Mode > 2 || calc.Condition < -1 || calc.Condition > 3)
        __builtin_trap();
    {
        const kv::SettingsFile file(path);
        (void)file.ReadString("Excel-1", "FileName", "");
        (void)file.ReadInteger("Excel-1", "MaxLinesForCalc", 300);
        (void)file.ReadBool("ANY", "WithoutHoliday", true);
    }
    // Reading the ranges stores them back; the file then reads the same values.
    std::string error;
    const kv::SheetScanSettings stored = kv::ReadAndStoreSheetScanSettings(path, "Excel", error);
    if (error.empty()) {
        const kv::SettingsFile file(path);
        if (file.ReadInteger("Excel", "MaxLinesForCalc", -7) != stored.MaxLinesForCalc ||
            file.ReadInteger("Excel", "LineStart", -7) != stored.LineStart ||
            file.ReadInteger("Excel", "LineEnd", -7) != stored.LineEnd ||
            file.ReadInteger("Excel", "NumColStart", -7) != stored.NumColStart ||
            file.ReadString("Excel", "StringStart", "?") != stored.StringStart ||
            file.ReadString("Excel", "StringEnd", "?") != stored.StringEnd)
            __builtin_trap();
    }
    // The calculator's choices as stored read back unchanged.
    if (kv::SaveCalcSettings(path, calc, error)) {
        const kv::CalcSettings again = kv::LoadCalcSettings(path);
        if (again.Mode != calc.Mode || again.Condition != calc.Condition ||
            again.WithoutHoliday != calc.WithoutHoliday)
            __builtin_trap();
    }
    return 0;
}
