#include "service/calendarorder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "calendar/datetext.h"
#include "service/protocol.h"
#include "text/cp1251.h"

namespace kv {

std::int64_t ThirtyDayAmount(const YmdPeriod& length) {
    // Order of the Ministry of Labour No. 585н of 09.09.2020, point 21: every 30 days of the
    // periods make a full month, every 12 months a full year.
    return 360LL * length.Years + 30LL * length.Months + length.Days;
}

YmdPeriod AmountToYmd(std::int32_t amount) {
    // Division truncates toward zero, so a negative amount's parts all carry its sign.
    const std::int32_t years = amount / 360;
    const std::int32_t rest = amount % 360;
    return YmdPeriod{years, rest / 30, rest % 30};
}

std::string AmountColumnText(std::int32_t amount) {
    const YmdPeriod p = AmountToYmd(amount);
    return YmdColumnText(p.Years, p.Months, p.Days);
}

std::string SickPayBandText(std::int32_t amount) {
    // Federal Law No. 255-ФЗ, Art. 7: 100 % of the average earnings from 8 years of insurance
    // length of service, 80 % from 5 to 8 years, 60 % under 5; under 6 months at most the
    // minimum wage for a full calendar month.
    if (amount < 0) return {};
    if (amount >= 8 * 360)
        return KV_TEXT(
            "пособие по временной нетрудоспособности: 100% среднего заработка (стаж 8 лет и "
            "более)");
    if (amount >= 5 * 360)
        return KV_TEXT(
            "пособие по временной нетрудоспособности: 80% среднего заработка (стаж от 5 до 8 "
            "лет)");
    if (amount >= 6 * 30)
        return KV_TEXT(
            "пособие по временной нетрудоспособности: 60% среднего заработка (стаж до 5 лет)");
    return KV_TEXT("стаж менее 6 месяцев: пособие не выше МРОТ за полный календарный месяц");
}

void PeriodOverlaps::Add(std::int32_t number, DayNumber first, DayNumber last) {
    periods_.push_back(
        Period{number, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)});
}

namespace {

std::string DayText(std::int32_t day) {
    Date d;
    DayNumberToDate(day, d);
    return DateToText(d);
}

// Sorts day numbers: two passes of a radix sort over their low 26 bits where all of them lie
// there (every day number of a date, below 24 million, does), std::sort otherwise.
// scratch is a buffer of the sort's own, kept by the caller for the next sort.
void SortDays(std::vector<std::int32_t>& days, std::vector<std::int32_t>& scratch) {
    constexpr int kBits = 13;
    constexpr std::int32_t kLimit = std::int32_t{1} << (2 * kBits);
    if (days.size() < 256 || std::any_of(days.begin(), days.end(),
                                         [](std::int32_t d) { return d < 0 || d >= kLimit; })) {
        std::sort(days.begin(), days.end());
        return;
    }
    std::vector<std::int32_t>& other = scratch;
    other.resize(days.size());
    std::vector<std::size_t> starts(std::size_t{1} << kBits);
    for (int shift = 0; shift < 2 * kBits; shift += kBits) {
        std::fill(starts.begin(), starts.end(), 0);
        const auto digit = [shift](std::int32_t d) {
            return static_cast<std::size_t>(d >> shift) & ((std::size_t{1} << kBits) - 1);
        };
        for (const std::int32_t d : days) ++starts[digit(d)];
        std::size_t sum = 0;
        for (std::size_t& start : starts) sum += std::exchange(start, sum);
        for (const std::int32_t d : days) other[starts[digit(d)]++] = d;
        days.swap(other);
    }
}

// For every period: does a later one in the protocol share a day with it? From the last period
// back, a tree over the first days seen so far keeps the latest last day of those that start
// no later than a given day: a later period overlaps when one that starts by this one's last
// day ends on or after its first.
template <typename P>
std::vector<bool> HasLaterOverlap(const std::vector<P>& periods) {
    std::vector<std::int32_t> firsts;
    firsts.reserve(periods.size());
    for (const P& p : periods) firsts.push_back(p.First);
    std::vector<std::int32_t> scratch;
    SortDays(firsts, scratch);
    scratch = {};
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    constexpr std::int32_t kNone = INT32_MIN;
    std::vector<std::int32_t> tree(firsts.size() + 1, kNone);  // prefix maxima, 1-based
    std::vector<bool> has(periods.size(), false);
    for (std::size_t i = periods.size(); i-- > 0;) {
        const P& p = periods[i];
        // Firsts up to p.Last: positions 1..k.
        auto k = static_cast<std::size_t>(std::upper_bound(firsts.begin(), firsts.end(), p.Last) -
                                          firsts.begin());
        std::int32_t latest = kNone;
        for (; k > 0; k &= k - 1) latest = std::max(latest, tree[k]);
        has[i] = latest != kNone && latest >= p.First;
        auto at = static_cast<std::size_t>(std::lower_bound(firsts.begin(), firsts.end(), p.First) -
                                           firsts.begin()) +
                  1;
        for (; at < tree.size(); at += at & (~at + 1)) tree[at] = std::max(tree[at], p.Last);
    }
    return has;
}

}  // namespace

std::vector<std::string> PeriodOverlaps::Lines() const {
    std::vector<std::string> lines;
    const std::size_t n = periods_.size();
    if (n < 2) return lines;
    // Pairs that share days: all pairs less those where one period ends before the other
    // starts (each such pair counted once, at the period that starts later).
    // (both sorted: for each first day in order, the last days before it are counted on)
    std::vector<std::int32_t> firsts, lasts;
    firsts.reserve(n);
    lasts.reserve(n);
    for (const Period& p : periods_) {
        firsts.push_back(p.First);
        lasts.push_back(p.Last);
    }
    std::vector<std::int32_t> scratch;
    SortDays(firsts, scratch);
    SortDays(lasts, scratch);
    scratch = {};
    std::uint64_t apart = 0;
    std::size_t before = 0;
    for (const std::int32_t first : firsts) {
        while (before < n && lasts[before] < first) ++before;
        apart += before;
    }
    const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2 - apart;
    firsts = {};
    lasts = {};
    if (pairs == 0) return lines;

    // The first pairs in protocol order. The pairs are walked in that order at once while the
    // walk stays short, as it does where periods that share days follow each other; a longer
    // one starts again and walks only the periods that overlap a later one, so that at most
    // kShownPairs walks are made.
    const auto walk = [&](const std::vector<bool>* has, std::size_t budget) {
        lines.clear();
        for (std::size_t i = 0; i < n && lines.size() < kShownPairs; ++i) {
            if (has && !(*has)[i]) continue;
            const Period& a = periods_[i];
            for (std::size_t j = i + 1; j < n && lines.size() < kShownPairs; ++j) {
                if (budget-- == 0) return false;
                const Period& b = periods_[j];
                const std::int32_t from = std::max(a.First, b.First);
                const std::int32_t to = std::min(a.Last, b.Last);
                if (from > to) continue;
                lines.push_back(KV_TEXT("<---- периоды ") + std::to_string(a.Number) +
                                KV_TEXT(" и ") + std::to_string(b.Number) +
                                KV_TEXT(" пересекаются: ") + DayText(from) + "-" + DayText(to) +
                                KV_TEXT(", дней: ") + std::to_string(std::int64_t{to} - from + 1));
            }
        }
        return true;
    };
    if (!walk(nullptr, std::size_t{1} << 16)) {
        const std::vector<bool> has = HasLaterOverlap(periods_);
        walk(&has, SIZE_MAX);
    }
    if (pairs > lines.size())
        lines.push_back(KV_TEXT("<---- и еще пересечений: ") +
                        std::to_string(pairs - lines.size()));
    return lines;
}

}  // namespace kv
