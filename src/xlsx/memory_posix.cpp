// The memory left for a workbook on Linux: /proc/meminfo, the address-space limit and the
// control group's limit.
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "xlsx/memory_system.h"

namespace kv::xlsx {

// Returns the smallest of the limits found, in bytes. A source that cannot be read or sets no
// limit leaves the figure alone, so UINT64_MAX means that none was found.
std::uint64_t AvailableMemory() {
    std::uint64_t available = UINT64_MAX;
    {
        std::ifstream info("/proc/meminfo");
        // Free swap counts as usable memory too; both fields are given in KiB.
        std::uint64_t sum = 0;
        bool found = false;
        for (std::string line; std::getline(info, line);) {
            std::istringstream fields(line);
            std::string key;
            std::uint64_t kib = 0;
            fields >> key >> kib;
            if (key == "MemAvailable:" || key == "SwapFree:") {
                sum += kib * 1024;
                found = true;
            }
        }
        if (found) available = sum;
    }
    rlimit limit{};
    // This limit covers the whole address space of the process, so what is already mapped (VmSize)
    // is taken off. The comparison keeps the unsigned subtraction from wrapping when usage exceeds
    // the cap.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::ifstream status("/proc/self/status");
        std::uint64_t size = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) size = std::stoull(line.substr(7)) * 1024;
        const std::uint64_t cap = limit.rlim_cur;
        available = std::min(available, cap > size ? cap - size : 0);
    }
    {
        // The line starting with 0:: names the process's group in the version 2 hierarchy.
        std::ifstream cgroup("/proc/self/cgroup");
        std::string line, path;
        while (std::getline(cgroup, line))
            if (line.rfind("0::", 0) == 0) path = line.substr(3);
        std::ifstream max("/sys/fs/cgroup" + path + "/memory.max");
        std::ifstream current("/sys/fs/cgroup" + path + "/memory.current");
        std::string maxText;
        std::uint64_t used = 0;
        // The word max stands for no limit. With a cap of 500 and 600 in use, the result is 0.
        if (max >> maxText && maxText != "max" && current >> used) {
            const std::uint64_t cap = std::strtoull(maxText.c_str(), nullptr, 10);
            available = std::min(available, cap > used ? cap - used : 0);
        }
    }
    return available;
}

}  // namespace kv::xlsx
