#pragma once
// The year's production calendar on paper: one A4 landscape page with the title, the twelve
// month grids (non-working days in the holiday colours, working Saturdays and Sundays framed,
// shortened days with an asterisk), each month's working days and 40-hour norm, the table of
// quarters, halves and the year with the norms of a 40-, 36- and 24-hour week, and a legend.
// Every mark has a shape as well as a colour, so the page reads the same in black and white.

#include <QColor>
#include <QString>
#include <array>
#include <string>

#include "holidays/daymask.h"
#include "holidays/kvcalendar.h"

class QPainter;
class QPrinter;
class QRectF;
class QWidget;

namespace kv::ui {

// What the page shows of one year.
struct PrintedYear {
    int Year = 0;
    YearMarks Marks;
    std::array<DayCounts, 12> Months{};  // the counts of each month under those marks
    bool WithoutFile = false;            // the year has no year file: no marks at all
};

struct YearPrintColors {
    QColor HolidayText{255, 255, 255};
    QColor HolidayBrush{255, 0, 0};
    QColor WorkingFrame{0, 128, 0};
};
YearPrintColors PrintColorsOf(const kvCalendar& calendar);

// The year with these marks, its months counted.
PrintedYear PrintedYearFromMarks(int year, const YearMarks& marks);
// The year as the calendar holds it: the displayed year from the lines and marks in memory,
// another year from its file. False and error (code page 1251) when the file cannot be read.
bool PrintedYearOf(kvCalendar& calendar, int year, PrintedYear& printed, std::string& error);

// Paints the page into area (device units of the painter), keeping the page's proportions.
void PaintYearPage(QPainter& painter, const QRectF& area, const PrintedYear& year,
                   const YearPrintColors& colors);

// A4 landscape, the document named after the year.
void SetUpYearPrinter(QPrinter& printer, int year);
// Paints the page on the printer (one page).
void PrintYear(QPrinter& printer, const PrintedYear& year, const YearPrintColors& colors);

// The print preview of the calendar's year (modal): the clerk prints or saves a PDF from it.
// A year file that cannot be read is reported instead.
void ShowYearPrintPreview(QWidget* parent, kvCalendar& calendar, int year);

// The title of the page: "Производственный календарь на 2025 год".
QString YearPrintTitle(int year);
// The title line of a year's page and table: YearPrintTitle, or for a year without a year
// file "Праздники за 2030 год не отмечены: нет файла праздников".
QString YearTitleLine(int year, bool withoutFile);

}  // namespace kv::ui
