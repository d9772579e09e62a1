#pragma once
// The date and time forms the windows write: dd.MM.yyyy and HH:mm:ss whatever the machine's
// locale, because the program's date readers understand dd.mm.yy(yy) only.

#include <QDate>
#include <QDateTime>
#include <QString>

#include "calendar/datetext.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

inline QString ShortDateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
inline QString TodayText() {
    return ShortDateText(QDate::currentDate());
}
inline QString NowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The status line: "Сегодня : 05.01.2024 10:11:12 -> Пятница" (the time only when withTime).
inline QString StatusLineText(bool withTime) {
    const QDate today = QDate::currentDate();
    return ToQ(KV_TEXT("Сегодня : ")) + (withTime ? NowText() : TodayText()) +
           QStringLiteral(" -> ") +
           ToQ(WeekdayName(true, today.day(), today.month(), today.year()));
}

}  // namespace kv::ui
