#pragma once
// The system's part of the workbook's memory check (memory_posix.cpp, memory_win.cpp).

#include <cstdint>

namespace kv::xlsx {

// The memory this process may still take, in bytes: what the machine has available (free
// memory that can be had back, and free swap), within the process's address-space limit and
// its control group's limit (on Windows: the available physical memory and page file, within
// the process's free address space). UINT64_MAX when it cannot be told.
std::uint64_t AvailableMemory();

}  // namespace kv::xlsx
