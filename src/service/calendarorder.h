#pragma once
// The length of service in calendar order, the second method of the protocol beside the
// 365/30 one: periods measured in calendar months and days and summed as 30-day amounts, the
// periods that share days, and the sick-pay band of the total.

#include <cstdint>
#include <string>
#include <vector>

#include "calendar/date.h"

namespace kv {

// How the protocol and the worksheet batch turn periods into years/months/days: 0 the 365/30
// conversion of each period's days (the default), 1 the calendar order. Stored as
// "ServiceMethod" in section "ANY".
enum class ServiceMethod : int { Days365 = 0, Calendar = 1 };

// A calendar length as a 30-day amount: 360 x years + 30 x months + days.
std::int64_t ThirtyDayAmount(const YmdPeriod& length);
// An amount shown as years (K div 360), months ((K mod 360) div 30) and days (K mod 30); a
// negative amount has a minus on every part that is not zero.
YmdPeriod AmountToYmd(std::int32_t amount);
// The protocol's column form of an amount: "   6/08/07", "   0/-1/00".
std::string AmountColumnText(std::int32_t amount);

// The sick-pay band of a total amount (Federal Law 255-ФЗ, Art. 7) without the "<---- " that
// leads its protocol line; empty for a negative total.
std::string SickPayBandText(std::int32_t amount);

// The added periods of a protocol, and the pairs of them that share days.
class PeriodOverlaps {
  public:
    // A period of the protocol in its order: the number of its line and its first and last day.
    void Add(std::int32_t number, DayNumber first, DayNumber last);
    // One line per pair that shares days, the pair's first period first, ordered by the
    // protocol positions of the pair; after 50 such lines one line with the number of pairs not
    // shown. Empty when no two periods share a day.
    std::vector<std::string> Lines() const;

    static constexpr std::size_t kShownPairs = 50;

  private:
    struct Period {
        std::int32_t Number;
        std::int32_t First, Last;  // day numbers: below 4 million
    };
    std::vector<Period> periods_;
};

}  // namespace kv
