#pragma once
// What the readers of published calendars share (calendarcsv.cpp, calendarxml.cpp,
// calendarimport.cpp): the years a calendar may hold, the small text helpers of their messages,
// and the two readers, each of which fills a PublishedCalendar from a file's bytes.

#include <algorithm>
#include <string>
#include <string_view>

#include "prodcal/calendarimport.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv::published {

constexpr int kFirstYear = 1583;
constexpr int kLastYear = 9999;

inline MonthHolidays Bit(int day) {
    return MonthHolidays{1} << day;
}

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

inline bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of decimal digits, leading zeros allowed, up to limit; false beyond it.
inline bool ReadDigits(std::string_view s, int limit, int& value) {
    if (!AllDigits(s)) return false;
    long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > limit) return false;
    }
    value = static_cast<int>(v);
    return true;
}

inline std::string Upper(std::string_view s) {
    std::string u(s);
    UpperCase1251(u);
    return u;
}

// A text of the file quoted in a message, cut so that a long field keeps the message one line.
inline std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string shown(text.substr(0, kShown));
    for (char& c : shown)
        if (c == '\r' || c == '\n') c = ' ';
    if (text.size() > kShown) shown += "...";
    return KV_TEXT("«") + shown + KV_TEXT("»");
}

inline std::string LineText(std::size_t line) {
    return KV_TEXT("Строка ") + std::to_string(line);
}

inline const std::string& NeitherFormat() {
    static const std::string text = KV_TEXT(
        "Файл не похож на производственный календарь: нужна таблица CSV с заголовком "
        "«Год/Месяц», «Январь» … «Декабрь» или календарь XML с элементом <calendar year=\"...\">");
    return text;
}

// The open-data CSV table (calendarcsv.cpp): false (calendar then partly filled) when the bytes
// are no such table (NeitherFormat) or the table has a fault, with the message in error.
bool ParseCsvCalendar(std::string_view bytes, PublishedCalendar& calendar, std::string& error);
// The XML calendar of one year (calendarxml.cpp), in the same way.
bool ParseXmlCalendar(std::string_view bytes, PublishedCalendar& calendar, std::string& error);

}  // namespace kv::published
