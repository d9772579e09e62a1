/*
 * Draws a year's production calendar as one landscape A4 page and shows it in a print preview. The
 * day marks come from memory for the displayed year and from the year's lines otherwise; the
 * counts of each month are added, and the painters work from that finished record without going
 * back to the calendar. The page painter sets up one scaled canvas, on which the months, the table
 * and the legend are drawn in canvas units. The painters share one QPainter and leave their pen
 * and font behind, so each part sets what it needs before it draws.
 */
#include "prodcal/ui/yearprint.h"

#include <QAction>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "calendar/date.h"
#include "holidays/yearfile.h"
#include "prodcal/worknorm.h"
#include "text/textfile.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

// The page is drawn on a canvas of 0.1 mm: the printable part of an A4 landscape sheet with
// 10 mm margins, 277 x 190 mm.
constexpr double kCanvasWidth = 2770;
constexpr double kCanvasHeight = 1900;

QColor Q(RgbColor c) {
    return QColor(c.R, c.G, c.B);
}

QString T(const std::string& text1251) {
    return ToQ(text1251);
}

// The size is in pixels because those follow the painter's scale, whereas a point size would also
// be converted by the device's resolution. A size of 36 is thus 3.6 mm on the sheet. The style
// hint asks for another sans-serif font where the named one is not installed.
QFont Font(int size, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(size);  // in tenths of a millimetre, scaled with the canvas
    f.setBold(bold);
    return f;
}

const std::array<std::string, 12>& MonthNames() {
    static const std::array<std::string, 12> names = {
        KV_TEXT("Январь"),   KV_TEXT("Февраль"), KV_TEXT("Март"),   KV_TEXT("Апрель"),
        KV_TEXT("Май"),      KV_TEXT("Июнь"),    KV_TEXT("Июль"),   KV_TEXT("Август"),
        KV_TEXT("Сентябрь"), KV_TEXT("Октябрь"), KV_TEXT("Ноябрь"), KV_TEXT("Декабрь")};
    return names;
}

QString Hours(std::int64_t tenths) {
    return QString::fromStdString(HoursText(tenths, ','));
}

// How a day of the grid is drawn.
enum class DayLook { Working, NonWorking, WorkingWeekend };

// A holiday mark is tested first and wins over a working mark on the same day. A working mark
// counts only on a weekend day; on an ordinary weekday it changes nothing.
DayLook LookOf(int year, int month, int day, const MonthMarks& marks) {
    // Day n is bit n, so bit 0 stands for no day: the 2nd is 1 << 2 = 4. The shortened days in
    // PaintMonth are tested the same way.
    const MonthHolidays bit = MonthHolidays{1} << day;
    const bool weekend = (WeekendDays(year, month) & bit) != 0;
    if (marks.Holidays & bit) return DayLook::NonWorking;
    if (weekend) return (marks.Working & bit) ? DayLook::WorkingWeekend : DayLook::NonWorking;
    return DayLook::Working;
}

// A filled cell for a day off, a framed one for a working Saturday or Sunday: shapes that stay
// apart on a black-and-white printer.
void PaintDay(QPainter& p, const QRectF& cell, const QString& text, DayLook look,
              const YearPrintColors& colors) {
    const QRectF box = cell.adjusted(3, 3, -3, -3);
    switch (look) {
        case DayLook::NonWorking:
            p.fillRect(box, colors.HolidayBrush);
            p.setPen(colors.HolidayText);
            p.setFont(Font(30, true));
            break;
        case DayLook::WorkingWeekend:
            p.setPen(QPen(colors.WorkingFrame, 6));
            // Without this a brush set earlier on the shared painter would fill the frame.
            p.setBrush(Qt::NoBrush);
            // A pen 6 wide is drawn half to each side of the line. Moving the line in by 3 puts
            // the frame's outer edge on the edge of box, so framed and filled days have the same
            // outline.
            p.drawRect(box.adjusted(3, 3, -3, -3));
            p.setPen(Qt::black);
            p.setFont(Font(30, true));
            break;
        case DayLook::Working:
            p.setPen(Qt::black);
            p.setFont(Font(30));
            break;
    }
    // Uses the pen and font chosen in the switch, and centres on the whole cell, so the numbers
    // line up whatever the look.
    p.drawText(cell, Qt::AlignCenter, text);
}

// The month runs from 1 to 12. It indexes Marks directly, but Months and the names, which start at
// 0, with month - 1.
void PaintMonth(QPainter& p, const QRectF& block, const PrintedYear& y, int month,
                const YearPrintColors& colors) {
    const double cellW = block.width() / 7;
    const double cellH = 42;
    double top = block.top();
    p.setPen(Qt::black);
    p.setFont(Font(36, true));
    p.drawText(QRectF(block.left(), top, block.width(), 50), Qt::AlignHCenter | Qt::AlignVCenter,
               T(MonthNames()[static_cast<std::size_t>(month - 1)]));
    top += 52;
    static const char* kWeekdays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    p.setFont(Font(26, true));
    for (int c = 0; c < 7; ++c) {
        // Saturday and Sunday take the fill colour of the days off as their text colour.
        p.setPen(c >= 5 ? colors.HolidayBrush : QColor(Qt::black));
        p.drawText(QRectF(block.left() + c * cellW, top, cellW, cellH), Qt::AlignCenter,
                   QString::fromUtf8(kWeekdays[c]));
    }
    top += cellH;
    p.setPen(QPen(QColor(Qt::black), 2));
    p.drawLine(QPointF(block.left(), top), QPointF(block.right(), top));

    const MonthMarks& marks = y.Marks[month];
    const int first = WeekdayNumber(1, month, y.Year);  // 1 Monday .. 7 Sunday
    for (int day = 1; day <= MonthLength(y.Year, month); ++day) {
        // Counts cells from the Monday of the first row. If the 1st is a Wednesday (first = 3),
        // day 1 gets index 2, the third column, and day 6 gets index 7, the first column of the
        // second row.
        const int index = first - 1 + day - 1;
        const QRectF cell(block.left() + (index % 7) * cellW, top + (index / 7) * cellH, cellW,
                          cellH);
        QString text = QString::number(day);
        if (marks.Shortened & (MonthHolidays{1} << day)) text += QLatin1Char('*');
        PaintDay(p, cell, text, LookOf(y.Year, month, day, marks), colors);
    }
    // Room for six weeks is taken even if the month needs fewer, so the totals stand level across
    // a row of months. Six suffice: 31 days from a Sunday end at index 36, in the sixth row. With
    // the totals the month is 52 + 42 + 252 + 6 + 40 = 392 high, within the 415 of its block.
    top += 6 * cellH + 6;
    const NormDays days = NormDaysOf(y.Months[static_cast<std::size_t>(month - 1)]);
    p.setPen(Qt::black);
    p.setFont(Font(27));
    p.drawText(QRectF(block.left(), top, block.width(), 40), Qt::AlignHCenter | Qt::AlignVCenter,
               T(KV_TEXT("Рабочих дней: ")) + QString::number(days.Working) +
                   T(KV_TEXT(", часов (40): ")) + Hours(NormTenths(40, days)));
}

// Prints quarters, halves and the year only; the months carry their own totals under their grids.
void PaintTable(QPainter& p, const QRectF& area, const PrintedYear& y) {
    const auto rows = YearNormRows(y.Months);
    static const char* kHeads[] = {"Период",
                                   "Календарных\nдней",
                                   "Рабочих\nдней",
                                   "Выходных и\nпраздничных",
                                   "Сокращённых\nдней",
                                   "Часов\n(40 ч)",
                                   "Часов\n(36 ч)",
                                   "Часов\n(24 ч)"};
    static const char* kNames[] = {"I квартал",   "II квартал",   "III квартал", "IV квартал",
                                   "I полугодие", "II полугодие", "Год"};
    // The captions get 17 per cent of the width and the seven figure columns share the rest: of
    // 1800 that is 306 and about 213 each.
    const double firstW = area.width() * 0.17;
    const double colW = (area.width() - firstW) / 7;
    const double headH = 80, rowH = 44;
    // Gives only the left edge and width of a column; the callers fill in the top and height.
    const auto column = [&](int c) {
        return c == 0 ? QRectF(area.left(), 0, firstW, 0)
                      : QRectF(area.left() + firstW + (c - 1) * colW, 0, colW, 0);
    };
    p.setPen(QPen(QColor(Qt::black), 2));
    p.setFont(Font(23, true));
    for (int c = 0; c < 8; ++c) {
        QRectF r = column(c);
        // The top goes before the height: setTop keeps the bottom edge in place and so changes the
        // height, which setHeight then puts right.
        r.setTop(area.top());
        r.setHeight(headH);
        p.drawRect(r);
        p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignCenter, QString::fromUtf8(kHeads[c]));
    }
    for (int i = 0; i < 7; ++i) {
        // The first twelve rows of YearNormRows are the months, so 12 + i runs from the first
        // quarter (12) to the year (18), in the order of kNames.
        const NormDays& d = rows[static_cast<std::size_t>(12 + i)].Days;
        const QString cells[] = {QString::fromUtf8(kNames[i]), QString::number(d.CalendarDays),
                                 QString::number(d.Working),   QString::number(d.Off()),
                                 QString::number(d.Shortened), Hours(NormTenths(40, d)),
                                 Hours(NormTenths(36, d)),     Hours(NormTenths(24, d))};
        const bool year = i == 6;
        p.setFont(Font(27, year));
        for (int c = 0; c < 8; ++c) {
            QRectF r = column(c);
            r.setTop(area.top() + headH + i * rowH);
            r.setHeight(rowH);
            p.drawRect(r);
            p.drawText(r.adjusted(10, 0, -10, 0),
                       (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[c]);
        }
    }
}

void PaintLegend(QPainter& p, const QRectF& area, const PrintedYear& y,
                 const YearPrintColors& colors) {
    const double rowH = 56, cellW = 90, cellH = 42;
    double top = area.top();
    p.setPen(Qt::black);
    p.setFont(Font(28, true));
    p.drawText(QRectF(area.left(), top, area.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter,
               T(KV_TEXT("Обозначения")));
    top += rowH;
    const struct {
        DayLook Look;
        const char* Sample;
        std::string Text;
    } items[] = {
        {DayLook::NonWorking, "7", KV_TEXT("выходной или праздничный день")},
        {DayLook::WorkingWeekend, "2", KV_TEXT("рабочая суббота или воскресенье (перенос)")},
        {DayLook::Working, "22*", KV_TEXT("сокращённый рабочий день (на 1 час короче)")},
    };
    for (const auto& item : items) {
        // Centres the sample in its line: (56 - 42) / 2 leaves 7 above and below.
        const QRectF cell(area.left(), top + (rowH - cellH) / 2, cellW, cellH);
        // The samples are drawn by the same function as the days of the grid, so a change of look
        // there shows in the legend too.
        PaintDay(p, cell, QString::fromUtf8(item.Sample), item.Look, colors);
        // PaintDay may leave the holiday text colour and a bold font behind; the explanation needs
        // its own.
        p.setPen(Qt::black);
        p.setFont(Font(26));
        p.drawText(QRectF(area.left() + cellW + 20, top, area.width() - cellW - 20, rowH),
                   Qt::AlignLeft | Qt::AlignVCenter, T(item.Text));
        top += rowH;
    }
    p.setFont(Font(24));
    // For 40 hours this rule means 8 hours on a working day and 7 on a shortened one; for 36
    // hours, 7.2 and 6.2.
    QString note =
        T(KV_TEXT("Норма часов: неделя / 5 на рабочий день, на 1 час меньше в сокращённый день."));
    if (y.WithoutFile)
        note += QLatin1Char('\n') + T(KV_TEXT("Файла праздников за ") + std::to_string(y.Year) +
                                      KV_TEXT(" год нет: праздники не отмечены."));
    // The note wraps in whatever height remains under the samples, here 505 - 4 * 56 - 10 = 271.
    p.drawText(QRectF(area.left(), top + 10, area.width(), area.bottom() - top - 10),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, note);
}

}  // namespace

QString YearPrintTitle(int year) {
    return T(KV_TEXT("Производственный календарь на ") + std::to_string(year) + KV_TEXT(" год"));
}

// One wording for the table window's title, the heading of the page and the title of the preview,
// so a year counted without holidays is announced in all three.
QString YearTitleLine(int year, bool withoutFile) {
    if (!withoutFile) return YearPrintTitle(year);
    return T(KV_TEXT("Праздники за ") + std::to_string(year) +
             KV_TEXT(" год не отмечены: нет файла праздников"));
}

YearPrintColors PrintColorsOf(const kvCalendar& calendar) {
    return {Q(calendar.HolidayColor), Q(calendar.HolidayBkColor), Q(calendar.WorkingBkColor)};
}

// Does not know where the marks came from, so it leaves WithoutFile for the caller to set.
PrintedYear PrintedYearFromMarks(int year, const YearMarks& marks) {
    PrintedYear printed;
    printed.Year = year;
    printed.Marks = marks;
    // The mask given to CountMask covers the whole month, up to day 29 for February 2024.
    for (int month = 1; month <= 12; ++month)
        printed.Months[static_cast<std::size_t>(month - 1)] =
            CountMask(year, month, marks[month], DaysUpTo(MonthLength(year, month)));
    return printed;
}

// Returns false only when the year's lines cannot be read; error then comes from ReadYearLines and
// printed is left untouched.
bool PrintedYearOf(kvCalendar& calendar, int year, PrintedYear& printed, std::string& error) {
    const std::string path = calendar.HolidayFilePath(static_cast<u16>(year));
    YearMarks marks;
    bool withoutFile = false;
    // Memory is used only if this year is the loaded one and the calendar reports no error;
    // otherwise the lines are read afresh.
    if (year == calendar.LoadedYear() && calendar.LastError().empty()) {
        // The displayed year as the page shows it, its month's marks from memory.
        marks = ReadYearMarks(calendar.Lines(), year);
        // The loaded month has marks of its own beside the lines, and these replace what the lines
        // say about it. Without this step changes held only there would not be printed.
        marks[calendar.LoadedMonth()] = calendar.Marks();
        // A year with no file but with marks in memory does not count as lacking holidays, since
        // those marks are printed.
        withoutFile = !FileExists(path) && !HasMarks(marks);
    } else {
        HolidayList lines;
        const YearFileState state = calendar.ReadYearLines(static_cast<u16>(year), lines, error);
        if (state == YearFileState::Unreadable) return false;
        // An absent file is no lack when the calendar has the year built in.
        withoutFile = state == YearFileState::Absent && !calendar.BuiltInYear(year);
        marks = ReadYearMarks(lines, year);
    }
    printed = PrintedYearFromMarks(year, marks);
    // Has to follow the assignment above, which replaces the whole record and with it the flag.
    printed.WithoutFile = withoutFile;
    return true;
}

void PaintYearPage(QPainter& p, const QRectF& area, const PrintedYear& y,
                   const YearPrintColors& colors) {
    // Paired with the restore at the end, so that the caller's painter gets back its scale, pen
    // and font.
    p.save();
    // The smaller ratio fits the whole canvas without distortion. An area of 5540 x 1900 allows 2
    // across but 1 down, so the scale is 1 and the page is moved right by (5540 - 2770) / 2 =
    // 1385.
    const double scale = std::min(area.width() / kCanvasWidth, area.height() / kCanvasHeight);
    // Centred across, but kept at the top. The shift is in the units of area and must therefore
    // come before the scaling.
    p.translate(area.left() + (area.width() - kCanvasWidth * scale) / 2, area.top());
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::black);
    p.setFont(Font(62, true));
    p.drawText(QRectF(0, 0, kCanvasWidth, 80), Qt::AlignCenter,
               YearTitleLine(y.Year, y.WithoutFile));
    p.setFont(Font(26));
    p.drawText(QRectF(0, 80, kCanvasWidth, 40), Qt::AlignCenter,
               T(KV_TEXT("пятидневная рабочая неделя с двумя выходными днями")));

    const double blockW = kCanvasWidth / 4, blockH = 415, monthsTop = 130;
    for (int month = 1; month <= 12; ++month) {
        // Three rows of four months: June gives 5 / 4 = 1 and 5 % 4 = 1, the second row and second
        // column.
        const int row = (month - 1) / 4, col = (month - 1) % 4;
        PaintMonth(p, QRectF(col * blockW + 35, monthsTop + row * blockH, blockW - 70, blockH), y,
                   month, colors);
    }
    // Comes to 130 + 3 * 415 + 20 = 1395, which leaves 505 for the lower part. The table needs 80
    // + 7 * 44 = 388 of it.
    const double bottom = monthsTop + 3 * blockH + 20;
    PaintTable(p, QRectF(0, bottom, 1800, kCanvasHeight - bottom), y);
    // Starts 80 to the right of the table, which ends at 1800.
    PaintLegend(p, QRectF(1880, bottom, kCanvasWidth - 1880, kCanvasHeight - bottom), y, colors);
    p.restore();
}

void SetUpYearPrinter(QPrinter& printer, int year) {
    // Margins of 10 mm on a sheet of 297 x 210 mm leave the 277 x 190 mm the canvas is laid out
    // for. Other margins would still print, but scaled, and the font sizes would no longer be true
    // tenths of a millimetre.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    printer.setDocName(YearPrintTitle(year));
    printer.setCreator(QStringLiteral("Kronvel"));
}

void PrintYear(QPrinter& printer, const PrintedYear& year, const YearPrintColors& colors) {
    QPainter painter(&printer);
    // The painter is inactive if it could not begin on the printer; nothing is drawn then.
    if (!painter.isActive()) return;
    // The painter's origin is the corner of the printable part of the sheet.
    PaintYearPage(painter, QRectF(0, 0, printer.width(), printer.height()), year, colors);
}

void ShowYearPrintPreview(QWidget* parent, kvCalendar& calendar, int year) {
    PrintedYear printed;
    std::string error;
    // The year is collected before any window opens, so an unreadable file gives just a message.
    // The preview then works from this copy and reads no files while it repaints.
    if (!PrintedYearOf(calendar, year, printed, error)) {
        ShowError(parent, ToQ(error));
        return;
    }
    const YearPrintColors colors = PrintColorsOf(calendar);
    QPrinter printer(QPrinter::HighResolution);
    // Done before the preview is created, so that it starts out with the landscape page.
    SetUpYearPrinter(printer, year);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(YearTitleLine(year, printed.WithoutFile));
    // The signal comes each time the preview needs the page drawn, not just once. The lambda holds
    // references to printed and colors, which stay valid because exec() below does not return
    // until the preview is closed.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* target) { PrintYear(*target, printed, colors); });
    // The page opens at its width, where its lines can be read, rather than whole and small.
    if (auto* fitWidth = preview.findChild<QAction*>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    else if (auto* view = preview.findChild<QPrintPreviewWidget*>())
        view->fitToWidth();
    preview.exec();
}

}  // namespace kv::ui
