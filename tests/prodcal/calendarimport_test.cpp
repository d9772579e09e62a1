// Published production calendars: both formats read into the same days, the marks they give
// equal to a fill from the built-in table, the totals check, keeping the clerk's marks, and
// every bad input refused with nothing written.

#include "prodcal/calendarimport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "holidays/daymask.h"
#include "holidays/holiday_fixture.h"
#include "prodcal/officialcalendar.h"
#include "text/cp1251.h"

namespace kv {
namespace {

using testing::HolidayFolder;

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/calendars/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf(const std::string& text1251) {
    return Cp1251ToUtf8(text1251);
}

std::string YearFile(int year) {
    return "YE" + std::to_string(year) + ".ckv";
}

MonthHolidays Bits(std::initializer_list<int> days) {
    MonthHolidays m = 0;
    for (int d : days) m |= MonthHolidays{1} << d;
    return m;
}

const char* kHeader =
    "Год/Месяц,Январь,Февраль,Март,Апрель,Май,Июнь,Июль,Август,Сентябрь,Октябрь,Ноябрь,Декабрь";

// A CSV of the given year lines after the plain header, in code page 1251.
std::string Csv(std::initializer_list<std::string> rows, std::string header = kHeader) {
    std::string text = header + "\n";
    for (const std::string& r : rows) text += r + "\n";
    return Utf8ToCp1251(text);
}

// A year line whose months are all empty but the given ones.
std::string Row(int year, std::initializer_list<std::pair<int, std::string>> months,
                std::string totals = "") {
    std::array<std::string, 13> fields;
    for (const auto& [m, text] : months) fields[m] = text;
    std::string row = std::to_string(year);
    for (int m = 1; m <= 12; ++m) row += ",\"" + fields[m] + "\"";
    return row + totals;
}

class CalendarImport : public HolidayFolder {
  protected:
    std::function<std::string(int)> PathIn(const std::string& dir) const {
        return [dir](int year) { return dir + YearFile(year); };
    }
    ImportOutcome Import(std::string_view bytes, bool keep = false) {
        PublishedCalendar calendar;
        std::string error;
        EXPECT_TRUE(ParsePublishedCalendar(bytes, calendar, error)) << Utf(error);
        return ImportPublishedCalendar(calendar, PathIn(Dir()), keep);
    }
};

// The files as the public data sets publish them, with the odd but legal forms they take,
// import to exactly the year files that a fill from the table writes.
TEST_F(CalendarImport, EveryFormImportsToTheFillOfTheTable) {
    const struct {
        const char* File;
        PublishedFormat Format;
        std::vector<int> Years;
    } cases[] = {
        // UTF-8 with a byte-order mark, CR LF, quoted fields, all five totals
        {"open-data-2024-2026.csv", PublishedFormat::Csv, {2024, 2025, 2026}},
        // code page 1251, LF, blank lines, blanks and leading zeros, a trailing comma, a day
        // twice the same way, an empty total
        {"open-data-2027-cp1251.csv", PublishedFormat::Csv, {2027}},
        // UTF-8, holiday titles, h attributes
        {"calendar-2024.xml", PublishedFormat::Xml, {2024}},
        // windows-1251, CR LF, t before d, one-digit days and months, no holidays element
        {"calendar-2025.xml", PublishedFormat::Xml, {2025}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string bytes = Fixture(c.File);
        ASSERT_FALSE(bytes.empty());
        PublishedCalendar calendar;
        std::string error;
        ASSERT_TRUE(ParsePublishedCalendar(bytes, calendar, error)) << Utf(error);
        EXPECT_EQ(calendar.Format, c.Format);
        std::vector<int> years;
        for (const PublishedYear& y : calendar.Years) years.push_back(y.Year);
        EXPECT_EQ(years, c.Years);

        const ImportOutcome outcome = ImportPublishedCalendar(calendar, PathIn(Dir()), false);
        ASSERT_TRUE(outcome.Ok) << Utf(outcome.Error);
        ASSERT_EQ(outcome.Written.size(), c.Years.size());
        for (int year : c.Years) {
            const std::string filled = Dir() + "fill-" + YearFile(year);
            ASSERT_TRUE(FillYearFile(filled, year, false).Ok);
            EXPECT_EQ(Read(YearFile(year)), Read("fill-" + YearFile(year))) << year;
        }
        for (const PublishedYear& y : calendar.Years)
            EXPECT_EQ(CheckStatedTotals(y, PublishedYearMarks(y)), "") << y.Year;
    }
}

// Every year of the table written as a CSV line from its own official marks reads back to them.
TEST_F(CalendarImport, EveryTableYearRoundTripsThroughACsvLine) {
    std::string text = std::string(kHeader) + "\n";
    for (int year = OfficialFirstYear(); year <= OfficialLastYear(); ++year) {
        YearMarks official;
        ASSERT_EQ(OfficialYearMarks(year, official), OfficialSource::Table);
        text += std::to_string(year);
        for (int month = 1; month <= 12; ++month) {
            const MonthHolidays off =
                (WeekendDays(year, month) & ~official[month].Working) | official[month].Holidays;
            std::string list;
            for (int d = 1; d <= 31; ++d) {
                const MonthHolidays bit = MonthHolidays{1} << d;
                if (off & bit)
                    list += (list.empty() ? "" : ",") + std::to_string(d);
                else if (official[month].Shortened & bit)
                    list += (list.empty() ? "" : ",") + std::to_string(d) + "*";
            }
            text += ",\"" + list + "\"";
        }
        text += "\n";
    }
    PublishedCalendar calendar;
    std::string error;
    ASSERT_TRUE(ParsePublishedCalendar(Utf8ToCp1251(text), calendar, error)) << Utf(error);
    ASSERT_EQ(calendar.Years.size(),
              static_cast<std::size_t>(OfficialLastYear() - OfficialFirstYear() + 1));
    for (const PublishedYear& y : calendar.Years) {
        YearMarks official;
        OfficialYearMarks(y.Year, official);
        const YearMarks marks = PublishedYearMarks(y);
        for (int month = 1; month <= 12; ++month) {
            EXPECT_EQ(marks[month].Holidays, official[month].Holidays) << y.Year << "/" << month;
            EXPECT_EQ(marks[month].Working, official[month].Working) << y.Year << "/" << month;
            EXPECT_EQ(marks[month].Shortened, official[month].Shortened) << y.Year << "/" << month;
        }
        EXPECT_EQ(CompareWithTable(y.Year, FiguresOfMarks(y.Year, marks)), TableAgreement::Same);
    }
}

TEST(PublishedMarks, WeekendsWorkingDaysAndPublicHolidays) {
    // 2030 lies after the table: its weekend holidays are the Labour Code's. 5 January 2030 is a
    // Saturday (a holiday), 12 January a Saturday (no holiday), 23 February a Saturday.
    PublishedCalendar calendar;
    std::string error;
    ASSERT_TRUE(ParsePublishedCalendar(
        Csv({Row(2030, {{1, "1,2,3,4,5,6,7,8,12,13,19,20,26,27"},
                        {2, "2,3,9,10,16,17,23,24+,25"},  // 24 Sunday, 25 Monday off
                        {3, "2,3,9,10,16,17,23,24,30,31"}})}),
        calendar, error))
        << Utf(error);
    const YearMarks m = PublishedYearMarks(calendar.Years[0]);
    EXPECT_EQ(m[1].Holidays, Bits({1, 2, 3, 4, 5, 6, 7, 8}));  // not the 12th, 13th, ...
    EXPECT_EQ(m[1].Working, 0u);
    EXPECT_EQ(m[2].Holidays, Bits({23, 25}));
    EXPECT_EQ(m[3].Holidays, 0u);
    // April lists nothing: every Saturday and Sunday is a working day.
    EXPECT_EQ(m[4].Working, WeekendDays(2030, 4));
    EXPECT_EQ(m[4].Holidays, 0u);

    // The same in XML, where what is not listed is a plain week: t="3" on a Monday does nothing,
    // t="2" on a Saturday makes it a working day, t="1" on a Sunday that is no holiday no mark.
    ASSERT_TRUE(ParsePublishedCalendar(
        R"(<calendar year="2030"><days>
             <day d="1.1" t="1"/><day d="01.05" t="1"/><day d="1.14" t="3"/>
             <day d="02.02" t="2"/><day d="2.3" t="1"/><day d="03.04" t="1"/>
           </days></calendar>)",
        calendar, error))
        << Utf(error);
    const PublishedYear& y = calendar.Years[0];
    const YearMarks x = PublishedYearMarks(y);
    // Saturdays and Sundays not listed are days off, holidays where the Labour Code says so.
    EXPECT_EQ(x[1].Holidays, Bits({1, 5, 6}));
    EXPECT_EQ(x[1].Working, 0u);
    EXPECT_EQ(x[2].Working, Bits({2}));
    EXPECT_EQ(x[2].Holidays, Bits({23}));
    EXPECT_EQ(x[3].Holidays, Bits({4}));
    EXPECT_EQ(y.NonWorking[2] & Bits({2, 3}), Bits({3}));
    EXPECT_EQ(y.Shortened[2], Bits({2}));
    // 2030: 250 weekdays of which 1 Jan and 4 Mar are off; 2 Feb works.
    EXPECT_EQ(FiguresOfMarks(2030, x).WorkingDays, 261 - 2 + 1);
}

TEST_F(CalendarImport, KeepingLeavesEveryMarkedDayAndUnknownLines) {
    // The clerk marked 9 January 2024 (a Tuesday) a holiday and 7 January (a Sunday holiday) a
    // working day; an unknown line sits in the file.
    Write(YearFile(2024), "note\r\n01:> 9\r\nW01:> 7\r\n");
    const ImportOutcome outcome = Import(Fixture("calendar-2024.xml"), true);
    ASSERT_TRUE(outcome.Ok) << Utf(outcome.Error);
    const YearMarks& m = outcome.Written.at(0).Marks;
    EXPECT_EQ(m[1].Holidays, Bits({1, 2, 3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(m[1].Working, Bits({7}));
    EXPECT_EQ(m[4].Working, Bits({27}));
    const std::string text = Read(YearFile(2024));
    EXPECT_EQ(text.rfind("note\r\n01:> 1 2 3 4 5 6 8 9\r\nW01:> 7\r\n", 0), 0u) << text;

    // Without keeping, the file's marks become the published ones.
    ASSERT_TRUE(Import(Fixture("calendar-2024.xml"), false).Ok);
    YearMarks official;
    OfficialYearMarks(2024, official);
    HolidayList lines;
    std::string error;
    ASSERT_EQ(ReadYearFile(PathOf(YearFile(2024)), lines, error), YearFileState::Read);
    EXPECT_EQ(ReadYearMarks(lines, 2024), official);
    EXPECT_EQ(lines.front(), "note");
}

TEST(StatedTotals, EveryDifferenceIsReportedWithBothValues) {
    // The 2024 line with its working days and its 40-hour norm altered.
    std::string csv = Fixture("open-data-2024-2026.csv");
    const std::string before = ",248,118,1979,";
    const std::size_t at = csv.find(before);
    ASSERT_NE(at, std::string::npos);
    csv.replace(at, before.size(), ",249,118,1979,");
    PublishedCalendar calendar;
    std::string error;
    ASSERT_TRUE(ParsePublishedCalendar(csv, calendar, error)) << Utf(error);
    const PublishedYear& y2024 = calendar.Years[0];
    const std::string report = Utf(CheckStatedTotals(y2024, PublishedYearMarks(y2024)));
    EXPECT_NE(report.find("2024 (строка 2)"), std::string::npos) << report;
    EXPECT_NE(report.find("рабочих дней: в файле 249, по отметкам 248"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("выходных"), std::string::npos) << report;  // that one agrees
    EXPECT_EQ(CheckStatedTotals(calendar.Years[1], PublishedYearMarks(calendar.Years[1])), "");

    // A total with a decimal comma or point is compared by value; an empty one not at all.
    ASSERT_TRUE(ParsePublishedCalendar(
        Csv({Row(2030, {}, ",\"261,0\",104.00,")},
            std::string(kHeader) + ",Всего рабочих дней,Всего выходных дней,Всего рабочих дней"),
        calendar, error))
        << Utf(error);
    const std::string all =
        Utf(CheckStatedTotals(calendar.Years[0], PublishedYearMarks(calendar.Years[0])));
    // A year that lists no day at all works all 365 days.
    EXPECT_NE(all.find("рабочих дней: в файле 261,0, по отметкам 365"), std::string::npos) << all;
    EXPECT_NE(all.find("выходных дней: в файле 104,00, по отметкам 0"), std::string::npos) << all;
    // One decimal mark in the whole text, the file's and the marks' values alike.
    const std::string point =
        Utf(CheckStatedTotals(calendar.Years[0], PublishedYearMarks(calendar.Years[0]), '.'));
    EXPECT_NE(point.find("рабочих дней: в файле 261.0, по отметкам 365"), std::string::npos)
        << point;
    EXPECT_NE(point.find("выходных дней: в файле 104.00, по отметкам 0"), std::string::npos)
        << point;
}

// What well-formed XML may hold around the days is read as such: comments, instructions,
// CDATA, the predefined entities and character references.
TEST(PublishedXml, WellFormedMarkupAroundTheDaysIsRead) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!-- выгрузка -->\n<calendar year=\"2030\" lang=\"ru\">"
        "<holidays><holiday id=\"1\" title=\"Новый год &amp; каникулы &lt;1-8&gt;\"/></holidays>"
        "<?note days?><days><![CDATA[ & < ]]><day d=\"01.01\" t=\"&#49;\"/>"
        "<day d=\"01.02\" t=\"&#x31;\" h=\"&quot;1&apos;\"/>A &amp; B</days></calendar>\n";
    PublishedCalendar calendar;
    std::string error;
    ASSERT_TRUE(ParsePublishedCalendar(xml, calendar, error)) << Utf(error);
    ASSERT_EQ(calendar.Years.size(), 1u);
    EXPECT_EQ(calendar.Years[0].NonWorking[1] & Bits({1, 2}), Bits({1, 2}));
}

// The open-data table re-saved by a spreadsheet under a Russian locale: ";" between the fields,
// no quotes around the day lists, decimal commas bare. It reads to the same calendar.
TEST(PublishedCsv, SemicolonsBetweenTheFieldsReadAsCommasDo) {
    const std::string commas = Fixture("open-data-2024-2026.csv");
    std::string semicolons;
    bool quoted = false;
    for (const char c : commas) {
        if (c == '"')
            quoted = !quoted;
        else
            semicolons += c == ',' && !quoted ? ';' : c;
    }
    ASSERT_NE(semicolons.find("\n2024;1,2,3,4,5,6,7,8,13,14,20,21,27,28;"), std::string::npos);
    PublishedCalendar expected, calendar;
    std::string error;
    ASSERT_TRUE(ParsePublishedCalendar(commas, expected, error)) << Utf(error);
    // As UTF-8 with its byte-order mark, and as code page 1251.
    ASSERT_TRUE(semicolons.starts_with("\xEF\xBB\xBF"));
    for (const std::string& text : {semicolons, Utf8ToCp1251(semicolons.substr(3))}) {
        ASSERT_TRUE(ParsePublishedCalendar(text, calendar, error)) << Utf(error);
        ASSERT_EQ(calendar.Years.size(), expected.Years.size());
        for (std::size_t i = 0; i < calendar.Years.size(); ++i) {
            const PublishedYear &got = calendar.Years[i], &want = expected.Years[i];
            EXPECT_EQ(got.Year, want.Year);
            EXPECT_EQ(got.NonWorking, want.NonWorking);
            EXPECT_EQ(got.Shortened, want.Shortened);
            ASSERT_EQ(got.Totals.size(), want.Totals.size());
            for (std::size_t t = 0; t < got.Totals.size(); ++t)
                EXPECT_EQ(got.Totals[t].Digits, want.Totals[t].Digits) << got.Year;
            EXPECT_EQ(CheckStatedTotals(got, PublishedYearMarks(got)), "") << got.Year;
        }
    }
}

// Each bad file is refused with one line that names where and what, and nothing is written.
TEST_F(CalendarImport, BadFilesAreRefusedNamingTheLineOrElement) {
    const std::string totals = std::string(kHeader) + ",Всего рабочих дней";
    const std::string bigFile(kMaxPublishedCalendarSize + 1, ' ');
    // Entities that nest ten deep, each ten of the one before: a few hundred bytes that would
    // unfold into gigabytes.
    std::string laughs = "<!DOCTYPE calendar [<!ENTITY e0 \"laugh\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&e" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>\n<calendar year=\"2030\" note=\"&e9;\"><days/></calendar>";
    const struct {
        std::string Bytes;
        const char* Says;  // part of the message, UTF-8
    } cases[] = {
        {"просто текст", "не похож на производственный календарь"},
        {Utf8ToCp1251("Год;Январь;Февраль\n2025;1;2\n"), "не похож"},
        {Csv({Row(2025, {})},
             "Год/Месяц,Январь,Март,Февраль,Апрель,Май,Июнь,Июль,Август,"
             "Сентябрь,Октябрь,Ноябрь,Декабрь"),
         "Строка 1: в заголовке после «Год/Месяц» должны идти двенадцать месяцев"},
        {Csv({Row(2025, {})}, "Год/Месяц,Январь,Февраль"), "на месте «Март» стоит пустое поле"},
        {Csv({}), "нет ни одной строки с годом"},
        {Csv({"", "  "}), "нет ни одной строки с годом"},
        {Csv({Row(1582, {})}), "Строка 2: «1582» - не год"},
        {Csv({Row(10000, {})}), "Строка 2: «10000» - не год"},
        {Csv({"abc,1,2,3,4,5,6,7,8,9,10,11,12"}), "Строка 2: «abc» - не год"},
        {Csv({"2025,1,2,3,4,5,6,7,8,9,10,11"}), "Строка 2: полей 12, а нужно не меньше 13"},
        {Csv({Row(2025, {}), "", Row(2025, {})}), "Строка 4: год 2025 уже был в строке 2"},
        {Csv({Row(2025, {{4, "30,31"}})}),
         "Строка 2, Апрель: дня «31» в этом месяце 2025 года нет"},
        {Csv({Row(2025, {{2, "29"}})}), "Строка 2, Февраль: дня «29»"},
        {Csv({Row(2025, {{3, "0"}})}), "Строка 2, Март: дня «0»"},
        {Csv({Row(2025, {{5, "1,2,x"}})}), "Строка 2, Май: «x» - не номер дня"},
        {Csv({Row(2025, {{5, "1 2"}})}), "Строка 2, Май: «1 2» - не номер дня"},
        {Csv({Row(2025, {{5, "5**"}})}), "«5**» - не номер дня"},
        {Csv({Row(2025, {{5, "-1"}})}), "«-1» - не номер дня"},
        {Csv({Row(2025, {{5, "5,5*"}})}),
         "Строка 2, Май: день 5 указан и нерабочим, и сокращённым"},
        {Csv({Row(2025, {{5, "5*,05"}})}), "день 5 указан и нерабочим, и сокращённым"},
        {Csv({Row(2025, {}, ",24x")}, totals), "Строка 2, «Всего рабочих дней»: «24x» - не число"},
        {Csv({Row(2025, {}, ",\"1,2,3\"")}, totals), "«1,2,3» - не число"},
        {Csv({Row(2025, {}, ",,5x")}, totals), "Строка 2, поле 15: «5x» - не число"},
        {Csv({"2025,\"1,2"}), "Строка 2: кавычка не закрыта"},
        {"<calendar year=\"2025\"><days><day d=\"01.01\" t=\"1\"/></days>",
         "Файл XML испорчен: строка 1"},
        {"<calendar year=\"2025\">\n<days>\n<day d=\"01.01\" t=\"1\">\n</days></calendar>",
         "Файл XML испорчен: строка"},
        {"<?xml version=\"1.0\"?>\n<holidays year=\"2025\"/>",
         "не похож на производственный календарь"},
        {"<calendar><days/></calendar>", "Элемент <calendar> (строка 1): нет атрибута year"},
        {"<calendar year=\"1500\"><days/></calendar>", "year - не год"},
        {"<calendar year=\"2025\"><holidays/></calendar>",
         "Элемент <calendar year=\"2025\"> (строка 1): нет элемента <days>"},
        {"<calendar year=\"2025\"><days>\n<day d=\"01.01\" t=\"4\"/></days></calendar>",
         "Элемент <day d=\"01.01\" t=\"4\"> (строка 2): t должен быть 1"},
        {"<calendar year=\"2025\"><days><day t=\"1\"/></days></calendar>", "нет атрибута d"},
        {"<calendar year=\"2025\"><days><day d=\"01.01\"/></days></calendar>", "нет атрибута t"},
        {"<calendar year=\"2025\"><days><day d=\"02.29\" t=\"1\"/></days></calendar>",
         "Элемент <day d=\"02.29\" t=\"1\"> (строка 1): такого дня в 2025 году нет"},
        {"<calendar year=\"2025\"><days><day d=\"13.01\" t=\"1\"/></days></calendar>",
         "такого дня в 2025 году нет"},
        {"<calendar year=\"2025\"><days><day d=\"1.2.3\" t=\"1\"/></days></calendar>",
         "d должен быть датой ММ.ДД"},
        {"<calendar year=\"2025\"><days><day d=\"001.01\" t=\"1\"/></days></calendar>",
         "d должен быть датой ММ.ДД"},
        {"<calendar year=\"2025\"><days>\n<day d=\"05.01\" t=\"1\"/>\n<day d=\"5.1\" t=\"2\"/>"
         "</days></calendar>",
         "Элемент <day d=\"5.1\" t=\"2\"> (строка 3): этот день уже указан с t=\"1\" (строка 2)"},
        {"<calendar year=\"2025\"><days><holiday d=\"01.01\" t=\"1\"/></days></calendar>",
         "внутри <days> допустимы только элементы <day>"},
        {"<calendar year=\"2025\"><days/></calendar>\n<calendar year=\"2026\"><days/></calendar>",
         "Файл XML испорчен: строка 2: в нём больше одного корневого элемента"},
        // Not well formed, though a lenient reader takes it: refused with the line.
        {"<calendar year=\"2030\"><days><day d=\"01.01\" t=\"1\"/></days>\nA & B</calendar>",
         "Файл XML испорчен: строка 2: недопустимый знак"},
        {"<calendar year=\"2030\"><days>\n\n<day d=\"01.01\" t=\"1\" x=\"a&b\"/></days></calendar>",
         "Файл XML испорчен: строка 3: недопустимый знак"},
        {"<calendar year=\"2030\"><days>\r\n<day d=\"01.01\" t=\"1\" x=\"a<b\"/></days></calendar>",
         "Файл XML испорчен: строка 2: недопустимый знак"},
        {"<calendar year=\"2030\"><days>\r<day d=\"01.01\" t=\"&one;\"/></days></calendar>",
         "Файл XML испорчен: строка 2: неизвестная сущность"},
        {"<calendar year=\"2030\"><days>\n<day d=\"01.01\" t=\"1\" t=\"2\"/></days></calendar>",
         "Файл XML испорчен: строка 2: атрибут указан в элементе дважды"},
        {"<calendar year=\"2030\"><days/></calendar>\n\nA",
         "Файл XML испорчен: строка 3: текст за пределами корневого элемента"},
        {"<calendar year=\"2030\"><days><day d=\"01.01\" t=\"1 \"/></days></calendar>",
         "t должен быть 1"},
        {"<calendar year=\"2030\"><days><day d=\"01.01\" t=\" 2\"/></days></calendar>",
         "t должен быть 1"},
        {laughs, "строка 2: сущности разворачиваются в текст, во много раз больший файла"},
        {bigFile, "больше 1 МБ"},
    };
    Write(YearFile(2025), "01:> 3\r\n");
    const auto before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        PublishedCalendar calendar;
        std::string error;
        EXPECT_FALSE(ParsePublishedCalendar(c.Bytes, calendar, error));
        EXPECT_TRUE(calendar.Years.empty());
        const std::string says = Utf(error);
        EXPECT_NE(says.find(c.Says), std::string::npos) << says;
        EXPECT_EQ(says.find('\n'), std::string::npos) << says;
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CalendarImport, FilesOverTheLimitOrUnreadableYearFilesChangeNothing) {
    Write("big.csv", std::string(kMaxPublishedCalendarSize + 1, ' '));
    PublishedCalendar calendar;
    std::string error;
    EXPECT_FALSE(ReadPublishedCalendar(PathOf("big.csv"), calendar, error));
    EXPECT_NE(Utf(error).find("больше 1 МБ"), std::string::npos) << Utf(error);
    EXPECT_FALSE(ReadPublishedCalendar(PathOf("missing.csv"), calendar, error));
    EXPECT_FALSE(error.empty());

    // The second year's file is a folder: the first year is not written either.
    std::filesystem::create_directory(PathOf(YearFile(2025)));
    Write(YearFile(2024), "01:> 3\r\n");
    const auto before = Snapshot();
    ASSERT_TRUE(ParsePublishedCalendar(Fixture("open-data-2024-2026.csv"), calendar, error));
    const ImportOutcome outcome = ImportPublishedCalendar(calendar, PathIn(Dir()), false);
    EXPECT_FALSE(outcome.Ok);
    EXPECT_TRUE(outcome.Written.empty());
    EXPECT_NE(Utf(outcome.Error).find("файлы не изменены"), std::string::npos)
        << Utf(outcome.Error);
    EXPECT_EQ(Snapshot(), before);
}

// An import is all or nothing: a year file that cannot be written stops it before any file is
// replaced, and a replacement that fails puts back the years already replaced (one that was
// there and one that was not).
TEST_F(CalendarImport, AFailedWriteOrReplacementLeavesEveryYearAsItWas) {
    Write(YearFile(2024), "01:> 3\r\n");
    Write(YearFile(2026), "01:> 5\r\n");
    const std::string last = PathOf(YearFile(2026));
    const auto before = Snapshot();
    PublishedCalendar calendar;
    std::string error;
    ASSERT_TRUE(ParsePublishedCalendar(Fixture("open-data-2024-2026.csv"), calendar, error));
    struct Hook {
        ~Hook() { SetBeforeReplacingForTesting({}); }
    } resetHook;
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "protected before its rename" : "protected from the start");
        if (late) {
            SetBeforeReplacingForTesting([&](int year) {
                if (year == 2026) {
                    std::filesystem::permissions(last, std::filesystem::perms(0444));
                }
            });
        } else {
            std::filesystem::permissions(last, std::filesystem::perms(0444));
        }
        const ImportOutcome outcome = ImportPublishedCalendar(calendar, PathIn(Dir()), false);
        std::filesystem::permissions(last, std::filesystem::perms(0644));
        EXPECT_FALSE(outcome.Ok);
        EXPECT_TRUE(outcome.Written.empty());
        const std::string says = Utf(outcome.Error);
        EXPECT_NE(says.find("за 2026 год"), std::string::npos) << says;
        EXPECT_NE(says.find("Календарь не загружен, файлы не изменены"), std::string::npos) << says;
        EXPECT_EQ(says.find("Уже записаны"), std::string::npos) << says;
        EXPECT_EQ(Snapshot(), before);
    }
    SetBeforeReplacingForTesting({});
    const ImportOutcome outcome = ImportPublishedCalendar(calendar, PathIn(Dir()), false);
    ASSERT_TRUE(outcome.Ok) << Utf(outcome.Error);
    EXPECT_EQ(outcome.Written.size(), 3u);
    EXPECT_EQ(Snapshot().size(), 3u);
}

}  // namespace
}  // namespace kv
