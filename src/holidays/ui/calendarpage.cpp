/*
 * Builds the page around a month calendar and moves dates between it and the two date fields
 * handed to the constructor. The fields belong to the calculator, so the page keeps bare pointers,
 * and they must live as long as its buttons can be clicked. Dates go into the fields as short date
 * text; on the way back the text is checked first, and an error message is shown instead of moving
 * the calendar. Clicking a day in the calendar can also bring up the birthday greeting.
 */
#include "holidays/ui/calendarpage.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "calendar/datetext.h"
#include "text/strings.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/groupbox.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

void GreetOnBirthday(QWidget* parent, int day, int month) {
    if (day != KV_BIRTHDAY_DAY || month != KV_BIRTHDAY_MONTH) return;
    QApplication::beep();
    Dialogs().ShowInformation(parent, ToQ(KV_TEXT("В этот день у Автора - День Рождения ...")));
}

CalendarPage::CalendarPage(QLineEdit* date1, QLineEdit* date2, QWidget* parent)
    : QWidget(parent), date1_(date1), date2_(date2) {
    MonCal1 = new QCalendarWidget(this);
    MonCal1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    MonCal1->setFirstDayOfWeek(Qt::Monday);
    MonCal1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonCal1->setGridVisible(true);

    const QString carryHint1 = ToQ(KV_TEXT("Перенести дату из Календаря в поле \"Дата1\""));
    const QString carryHint2 = ToQ(KV_TEXT("Перенести дату из Календаря в поле \"Дата2\""));
    GroupBox2 = new GroupBox(ToQ(KV_TEXT("Перенос :  ")), this);
    Button1 = new QPushButton(ToQ(KV_TEXT("в поле \"Дата1\"")), GroupBox2);
    Button1->setToolTip(carryHint1);
    Button2 = new QPushButton(ToQ(KV_TEXT("в поле \"Дата2\"")), GroupBox2);
    Button2->setToolTip(carryHint2);
    // A layout constructed on a widget installs itself there, so the group box arranges the two
    // buttons, which are already its children.
    auto* carry = new QHBoxLayout(GroupBox2);
    carry->setContentsMargins(8, 2, 8, 4);
    carry->addWidget(Button1);
    carry->addWidget(Button2);

    Label8 = new QLabel(ToQ(KV_TEXT("Установить Календарь : ")), this);
    {
        // font() gives the label's current font to copy; the bold copy takes effect only once it
        // is set back.
        QFont f = Label8->font();
        f.setBold(true);
        Label8->setFont(f);
    }
    BitBtn4 = new QPushButton(ToQ(KV_TEXT("Сегодня")), this);
    BitBtn4->setToolTip(ToQ(KV_TEXT("Установить дату календаря на \"Сегодня\"")));
    BitBtn5 = new QPushButton(ToQ(KV_TEXT("\"Дата1\"")), this);
    BitBtn5->setToolTip(ToQ(KV_TEXT("Установить дату календаря на \"Дата1\"")));
    BitBtn6 = new QPushButton(ToQ(KV_TEXT("\"Дата2\"")), this);
    BitBtn6->setToolTip(ToQ(KV_TEXT("Установить дату календаря на \"Дата2\"")));
    // The title above its three buttons, beside the carry group.
    auto* setButtons = new QHBoxLayout;
    // This row and the column below are made without a parent; addLayout hands each to the layout
    // around it, and the page's layout ends up owning them all.
    setButtons->addWidget(BitBtn4);
    setButtons->addWidget(BitBtn5);
    setButtons->addWidget(BitBtn6);
    auto* setColumn = new QVBoxLayout;
    setColumn->setSpacing(2);
    setColumn->addWidget(Label8);
    setColumn->addLayout(setButtons);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(GroupBox2);
    bottom->addStretch(1);
    bottom->addLayout(setColumn);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 4);
    page->setSpacing(4);
    // The stretch factor of 1 gives the calendar the spare height, while the bottom row keeps its
    // own.
    page->addWidget(MonCal1, 1);
    page->addLayout(bottom);

    connect(BitBtn4, &QPushButton::clicked, this, &CalendarPage::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &CalendarPage::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &CalendarPage::BitBtn6Click);
    connect(Button1, &QPushButton::clicked, this, &CalendarPage::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &CalendarPage::Button2Click);
    // QCalendarWidget emits clicked for mouse clicks on a valid date, not for setSelectedDate, so
    // the three set buttons do not trigger the greeting.
    connect(MonCal1, &QCalendarWidget::clicked, this, &CalendarPage::MonCal1Click);
}

void CalendarPage::BitBtn4Click() {
    MonCal1->setSelectedDate(QDate::currentDate());
}

void CalendarPage::BitBtn5Click() {
    ShowFieldDate(date1_, ToQ(KV_TEXT("Бестолочь. \"Дата1\"=")));
}

void CalendarPage::BitBtn6Click() {
    ShowFieldDate(date2_, ToQ(KV_TEXT("Бестолочь. \"Дата2\"=")));
}

void CalendarPage::ShowFieldDate(QLineEdit* field, const QString& messageStart) {
    const std::string text = From(field->text());
    Date d;
    // The conversion runs only on text that IsDateText accepts, and it sees at most the first ten
    // characters after trimming; d is used only when both steps succeed.
    if (IsDateText(text) && TextToDate(TrimmedCopy(text).substr(0, 10), d)) {
        MonCal1->setSelectedDate(QDate(d.Year, d.Month, d.Day));
        return;
    }
    ShowError(window(), messageStart + field->text() + ToQ(KV_TEXT(" НЕ корректна !")));
}

void CalendarPage::Button1Click() {
    date1_->setText(ShortDateText(MonCal1->selectedDate()));
}

void CalendarPage::Button2Click() {
    date2_->setText(ShortDateText(MonCal1->selectedDate()));
}

void CalendarPage::MonCal1Click() {
    Date d;
    // The selected date goes through its short text to become a Date; if that text does not
    // convert, no greeting is tried.
    if (TextToDate(From(ShortDateText(MonCal1->selectedDate())), d))
        GreetOnBirthday(window(), d.Day, d.Month);
}

}  // namespace kv::ui
