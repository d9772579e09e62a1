// Working time in hours: the norm of a week over the days of a period, and a year's table.

#include "prodcal/worknorm.h"

#include <cerrno>

#include "text/textfile.h"

namespace kv {

// The sign is taken off before the division, because -5 / 10 is 0 and would lose it: -5 tenths
// gives "-0.5", while 17806 gives "1780.6" and 19790 just "1979".
std::string HoursText(std::int64_t tenths, char decimalMark) {
    const bool negative = tenths < 0;
    // Negated as unsigned, since the smallest int64 has no positive counterpart and negating it
    // signed would overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) {
        text += decimalMark;
        text += static_cast<char>('0' + magnitude % 10);
    }
    return text;
}

// On failure hours is left at 0, never at a partly read number.
bool ParseWeekHours(std::string_view text, int& hours) {
    hours = 0;
    if (text.empty()) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value cannot overflow however long the text is; leading
        // zeros keep it at 0.
        if (value > kMaxWeekHours) return false;
    }
    if (value < kMinWeekHours) return false;
    hours = value;
    return true;
}

std::array<NormRow, kNormRows> YearNormRows(const std::array<DayCounts, 12>& months) {
    static constexpr const char* kMonthNames[12] = {"01", "02", "03", "04", "05", "06",
                                                    "07", "08", "09", "10", "11", "12"};
    static constexpr const char* kQuarterNames[4] = {"Q1", "Q2", "Q3", "Q4"};
    std::array<NormRow, kNormRows> rows{};
    std::array<NormDays, 4> quarters{};
    for (std::size_t m = 0; m < 12; ++m) {
        rows[m] = {kMonthNames[m], NormDaysOf(months[m])};
        // Month index 7 (August) goes to 7 / 3 = 2, which is Q3.
        quarters[m / 3] = quarters[m / 3] + rows[m].Days;
    }
    for (std::size_t q = 0; q < 4; ++q) rows[12 + q] = {kQuarterNames[q], quarters[q]};
    rows[16] = {"H1", quarters[0] + quarters[1]};
    rows[17] = {"H2", quarters[2] + quarters[3]};
    rows[18] = {"year", rows[16].Days + rows[17].Days};
    return rows;
}

std::vector<int> MissingYearFiles(kvCalendar& calendar, int from, int to) {
    std::vector<int> missing;
    for (int year = from; year <= to; ++year) {
        const std::string path = calendar.HolidayFilePath(static_cast<u16>(year));
        int err = 0;
        if (KindOfPath(path, err) == PathKind::Missing && !calendar.BuiltInYear(year))
            missing.push_back(year);
    }
    return missing;
}

// Expects ascending years; a repeated year would start a run of its own. For 1999, 2028, 2029,
// 2030 the second run has i = 1 and j = 3, giving "2028-2030".
std::string YearRunsText(const std::vector<int>& years) {
    std::string text;
    for (std::size_t i = 0; i < years.size();) {
        std::size_t j = i;
        while (j + 1 < years.size() && years[j + 1] == years[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(years[i]);
        if (j > i) text += "-" + std::to_string(years[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace kv
