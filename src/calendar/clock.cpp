#include "calendar/clock.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace kv {

namespace {

// Year, month and day packed in one word, so that a reader never sees half of a fixed date.
std::atomic<std::uint64_t> g_fixed{0};

std::uint64_t Pack(const Date& d) {
    return (std::uint64_t{d.Year} << 32) | (std::uint64_t{d.Month} << 16) | d.Day;
}

}  // namespace

Date Today() {
    if (const std::uint64_t fixed = g_fixed.load(std::memory_order_relaxed); fixed != 0)
        return Date{static_cast<u16>(fixed >> 32), static_cast<u16>(fixed >> 16),
                    static_cast<u16>(fixed)};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    LocalTimeOf(now, local);
    return Date{static_cast<u16>(local.tm_year + 1900), static_cast<u16>(local.tm_mon + 1),
                static_cast<u16>(local.tm_mday)};
}

void FixToday(Date date) {
    g_fixed.store(Pack(date), std::memory_order_relaxed);
}

}  // namespace kv
