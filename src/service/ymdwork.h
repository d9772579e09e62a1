#pragma once
// The period arithmetic of the protocol's evaluation in 64 bits: periods of years, months and
// days added and subtracted with their carries and narrowed back to 32 bits, a day count as
// years/months/days (365-day years, 30-day months), and a day count weighted by a coefficient,
// rounded half to even. Inline, as every line of a protocol uses it.

#include <cmath>
#include <cstdint>
#include <limits>

#include "service/evaluate.h"

namespace kv::ymdwork {

constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();

inline bool Fits32(std::int64_t v) {
    return v >= kMin32 && v <= kMax32;
}

// Periods are worked in 64 bits: a protocol may hold any numbers, and the carries below are
// done by division so that a month count of a billion costs no more than one of thirteen.
struct Ymd64 {
    std::int64_t Y = 0, M = 0, D = 0;
};

inline Ymd64 Widen(const YmdPeriod& p) {
    return {p.Years, p.Months, p.Days};
}

// "while M > 12: M -= 12, Y += 1", in one step.
inline void CarryMonths(Ymd64& p) {
    if (p.M > 12) {
        const std::int64_t k = (p.M - 1) / 12;
        p.M -= 12 * k;
        p.Y += k;
    }
}

// "while D > 30: D -= 30, M += 1", in one step.
inline void CarryDays(Ymd64& p) {
    if (p.D > 30) {
        const std::int64_t k = (p.D - 1) / 30;
        p.D -= 30 * k;
        p.M += k;
    }
}

inline Ymd64 Add64(const Ymd64& a, const Ymd64& b) {
    Ymd64 r{a.Y + b.Y, a.M + b.M, 0};
    CarryMonths(r);
    r.D = a.D + b.D;
    CarryDays(r);
    CarryMonths(r);
    return r;
}

inline Ymd64 Sub64(Ymd64 a, const Ymd64& b) {
    if (a.D < b.D) {  // borrow a month of 30 days, and a year when no month is left
        a.D += 30;
        if (a.M <= 0) {
            a.M += 12;
            a.Y -= 1;
        }
        a.M -= 1;
    }
    Ymd64 r;
    r.D = a.D - b.D;
    if (b.M > a.M) {
        a.M += 12;
        a.Y -= 1;
    }
    r.M = a.M - b.M;
    r.Y = a.Y - b.Y;
    CarryDays(r);
    CarryMonths(r);
    return r;
}

inline bool Narrow(const Ymd64& p, YmdPeriod& out) {
    if (!Fits32(p.Y) || !Fits32(p.M) || !Fits32(p.D)) return false;
    out = YmdPeriod{static_cast<std::int32_t>(p.Y), static_cast<std::int32_t>(p.M),
                    static_cast<std::int32_t>(p.D)};
    return true;
}

inline YmdPeriod Wrap(const Ymd64& p) {
    return YmdPeriod{static_cast<std::int32_t>(p.Y), static_cast<std::int32_t>(p.M),
                     static_cast<std::int32_t>(p.D)};
}

// DaysToYmd, here where the evaluation of every line can have it without a call.
inline YmdPeriod YmdOfDays(std::int32_t days) {
    YmdPeriod p;
    p.Years = days / 365;
    const std::int32_t rest = days - 365 * p.Years;
    p.Months = rest / 30;
    p.Days = rest - 30 * p.Months;
    if (p.Months == 12) {  // 360..364 days are a year, not twelve months
        ++p.Years;
        p.Months = 0;
    }
    return p;
}

inline YmdPeriod Magnitude(std::int32_t days) {
    return YmdOfDays(days < 0 ? -days : days);
}

// ServiceTotals::Count, here where the evaluation of every line can have it without a call:
// days added to TotalDays and period added to or subtracted from TotalYmd, both or neither.
inline bool CountInto(ServiceTotals& totals, std::int64_t days, const YmdPeriod& period, bool add) {
    const std::int64_t total = totals.TotalDays + days;
    YmdPeriod ymd;
    if (!Fits32(total) || !Narrow(add ? Add64(Widen(totals.TotalYmd), Widen(period))
                                      : Sub64(Widen(totals.TotalYmd), Widen(period)),
                                  ymd))
        return false;
    totals.TotalDays = static_cast<std::int32_t>(total);
    totals.TotalYmd = ymd;
    return true;
}

// ServiceTotals::CountAmount likewise.
inline bool CountAmountInto(ServiceTotals& totals, std::int64_t days, std::int64_t amount) {
    const std::int64_t total = totals.TotalDays + days;
    const std::int64_t sum = totals.Amount + amount;
    if (!Fits32(total) || !Fits32(sum)) return false;
    totals.TotalDays = static_cast<std::int32_t>(total);
    totals.Amount = static_cast<std::int32_t>(sum);
    return true;
}

// raw x coefficient rounded half to even (WeightDays).
inline bool RoundWeighted(std::int64_t raw, double coefficient, std::int32_t& weighted) {
    const double x = static_cast<double>(raw) * coefficient;
    if (!std::isfinite(x)) return false;
    const double below = std::floor(x);
    const double fraction = x - below;
    double r = below;
    // A fraction of exactly one half leaves below far inside 64 bits: its parity is that of
    // the whole number.
    if (fraction > 0.5 || (fraction == 0.5 && (static_cast<std::int64_t>(below) & 1) != 0))
        r = below + 1;
    // Symmetric range, so that the magnitude of a weighted count is a count too.
    if (r > static_cast<double>(kMax32) || r < -static_cast<double>(kMax32)) return false;
    weighted = static_cast<std::int32_t>(r);
    return true;
}

}  // namespace kv::ymdwork
