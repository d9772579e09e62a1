// The memory left for a workbook on Windows: GlobalMemoryStatusEx.
#include <windows.h>

#include <algorithm>

#include "xlsx/memory_system.h"

namespace kv::xlsx {

std::uint64_t AvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return UINT64_MAX;
    // What the machine can still give (physical memory and page file, as a commit may take
    // either), within what the process's own address space has left.
    const std::uint64_t machine =
        std::max<std::uint64_t>(status.ullAvailPhys, status.ullAvailPageFile);
    return std::min<std::uint64_t>(machine, status.ullAvailVirtual);
}

}  // namespace kv::xlsx
