// Date, day count and years/months/days texts as a user types them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/datetext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kv::Date date;
    if (kv::TextToDate(text, date) && date.Year >= 1000 && date.Year <= 9999) {
        // A date that was read is written back and read again to the same day (a year of other
        // than four digits is written in as many as it has, which no reader takes back).
        std::string written;
        kv::Date again;
        if (kv::DateToText(date, written) && (!kv::TextToDate(written, again) || !(again == date)))
            __builtin_trap();
    }
    (void)kv::IsDateText(text);
    (void)kv::IsNumberText(text);
    const kv::YmdPeriod period = kv::TextToYmd(text);
    (void)kv::YmdToText(period);
    (void)kv::YmdToDays(period);
    (void)kv::DaysToYmd(kv::DayCountValue(text));
    return 0;
}
