#pragma once
// Today's date: the one clock every "today" of the program reads (the holiday calendar's start
// date, the current year of the two-digit year rule), so a test can fix it.

#include <ctime>

#include "calendar/date.h"

namespace kv {

// Today on the machine's clock, in local time, or the date fixed by FixToday.
Date Today();

// Fixes the date Today() gives; Date{} goes back to the machine's clock.
void FixToday(Date date);

// The system's local time of a moment (clock_posix.cpp, clock_win.cpp).
void LocalTimeOf(std::time_t moment, std::tm& local);

}  // namespace kv
