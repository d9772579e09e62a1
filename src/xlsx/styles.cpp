// The styles of a workbook: which cell formats show dates (built-in and custom number formats),
// serial days of either date system as date texts and back, and the bold centred style of the
// result cells, added beside the styles already there.
#include "xlsx/xlsximpl.h"

#include <cmath>

#include "calendar/datetext.h"

namespace kv {
namespace xlsx {

namespace {

constexpr const char* kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// Whether a number format shows a date: built-in date formats, or a format code with a day or a
// year in its first section (colours, locales, quoted and escaped texts do not count).
bool BuiltinFormatIsDate(std::size_t id) {
    // The gap at 18 to 21 leaves out the built-in formats that show only a time of day, while 22
    // shows a date together with a time.
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// Walks the code once and stops at the first d or y outside skipped text. A lone m does not count,
// since it can also mean minutes. For example, [Red]dd.mm.yyyy skips the bracket and answers true
// at the first d, while 0" days" skips the quoted text and ends false.
bool FormatCodeIsDate(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (ch == ';') return false;
        if (ch == '"') {
            const auto end = code.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            // Each of these three takes the next character as its operand, so the d in \d0 is not
            // a day. At the end of the code the extra step only ends the loop.
            ++i;
        } else if (ch == '[') {
            const auto end = code.find(']', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (ch == 'd' || ch == 'D' || ch == 'y' || ch == 'Y') {
            return true;
        }
    }
    return false;
}

bool FontIsBold(pugi::xml_node font) {
    const pugi::xml_node b = Child(font, "b");
    if (!b) return false;
    const auto val = b.attribute("val");
    // A b element without val already means bold; only an explicit 0 or false switches it off.
    return !val ||
           (std::string_view(val.value()) != "0" && std::string_view(val.value()) != "false");
}

}  // namespace

// A serial day of the workbook's date system as dd.mm.yyyy; false when it is no date.
bool SerialToDateText(double serial, bool date1904, std::string& text) {
    // This must come before the cast below: converting a NaN or a huge double to an integer is
    // undefined.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return false;  // 31.12.9999
    // The fraction is the time of day and is dropped: 45292.75 gives day 45292, 01.01.2024 in the
    // 1900 system.
    const auto day = static_cast<std::int64_t>(std::floor(serial));
    DayNumber base = 0;
    if (date1904) {
        base = DateToDayNumber(Date{1904, 1, 1});
    } else {
        // Serial 0 is a day only in the 1904 system, where it is 01.01.1904. Here a bare time such
        // as 0.5 also floors to 0 and is refused.
        if (day < 1) return false;
        // The 1900 system counts a 29 February 1900 that never was: serial 60.
        if (day == 60) {
            text = "29.02.1900";
            return true;
        }
        // Serial 59 is 31.12.1899 plus 59 days, 28.02.1900. After the false leap day the base
        // moves back by one, so serial 61 gives 01.03.1900.
        base = DateToDayNumber(day < 60 ? Date{1899, 12, 31} : Date{1899, 12, 30});
    }
    Date date;
    if (!DayNumberToDate(base + day, date)) return false;
    return DateToText(date, text);
}

// dd.mm.yyyy of a valid date -> its serial day; false for any other text.
bool DateTextToSerial(std::string_view text, bool date1904, double& serial) {
    // The length is tested first, so the two indexed reads stay inside the text.
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') return false;
    Date date;
    // The date is written out again and compared, so only the exact spelling that DateToText
    // produces is taken.
    if (!TextToDate(text, date) || DateToText(date) != text) return false;
    const DayNumber n = DateToDayNumber(date);
    const DayNumber base = DateToDayNumber(date1904 ? Date{1904, 1, 1} : Date{1899, 12, 30});
    if (n - base < (date1904 ? 0 : 61)) return false;  // before 1 March 1900: keep it a text
    serial = static_cast<double>(n - base);
    return true;
}

}  // namespace xlsx

using namespace xlsx;

// Fills xfIsDate with one flag per xf of cellXfs, in document order, because a cell's style number
// is a position in that list. Custom formats are gathered first so that each xf can look up its
// code. Without a styles part the list stays empty and no style counts as a date.
void XlsxWorkbook::Impl::ReadStyles() {
    xfIsDate.clear();
    if (styles.Name.empty()) return;
    const pugi::xml_node root = styles.Doc.document_element();
    std::map<std::size_t, bool> customIsDate;
    for (pugi::xml_node f : ListEntries(Child(root, "numFmts"), "numFmt")) {
        std::size_t id = 0;
        if (ParseIndex(f.attribute("numFmtId").value(), id))
            customIsDate[id] = FormatCodeIsDate(f.attribute("formatCode").value());
    }
    for (pugi::xml_node xf : ListEntries(Child(root, "cellXfs"), "xf")) {
        std::size_t id = 0;
        ParseIndex(xf.attribute("numFmtId").value(), id);
        const auto it = customIsDate.find(id);
        // A format defined in the workbook wins over the built-in table, even for an id such as
        // 14. An entry is pushed for every xf, or later positions would no longer match the style
        // numbers.
        xfIsDate.push_back(it != customIsDate.end() ? it->second : BuiltinFormatIsDate(id));
    }
}

bool XlsxWorkbook::Impl::IsDateStyle(std::uint32_t xf) const {
    return xf < xfIsDate.size() && xfIsDate[xf];
}

// Makes a minimal styles part when the workbook has none; an empty styles.Name marks that state.
// Besides the document itself, the package needs a relationship from the workbook and a content
// type for the part.
void XlsxWorkbook::Impl::EnsureStyles() {
    if (!styles.Name.empty()) return;
    styles.Name = "xl/styles.xml";
    // Save packs a part that is either Changed or Added, so this flag alone gets the new document
    // written.
    styles.Added = true;
    styles.Doc.load_string(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
        "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>",
        kParseOptions);
    xfIsDate.assign(1, false);
    // The package has to name the new part.
    pugi::xml_node rels = workbookRels.Doc.document_element();
    std::string id;
    // Takes the lowest free number: with rId1 and rId3 in use, the new relationship becomes rId2.
    for (int n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        bool used = false;
        for (pugi::xml_node r = rels.first_child(); r; r = r.next_sibling())
            if (id == r.attribute("Id").value()) used = true;
        if (!used) break;
    }
    pugi::xml_node rel = rels.append_child("Relationship");
    rel.append_attribute("Id").set_value(id.c_str());
    rel.append_attribute("Type").set_value(kStylesType);
    // A relative target is resolved from the workbook's own folder, so the short form fits only a
    // workbook directly in xl/. Any other place needs the absolute path.
    rel.append_attribute("Target").set_value(workbook.Name.rfind("xl/", 0) == 0 &&
                                                     workbook.Name.find('/', 3) == std::string::npos
                                                 ? "styles.xml"
                                                 : "/xl/styles.xml");
    workbookRels.Changed = true;
    pugi::xml_node types = contentTypes.Doc.document_element();
    pugi::xml_node over = types.append_child("Override");
    over.append_attribute("PartName").set_value("/xl/styles.xml");
    over.append_attribute("ContentType").set_value(kStylesContentType);
    contentTypes.Changed = true;
}

// Returns the index of a bold font that otherwise matches the given one. A font that is already
// bold is returned itself; otherwise a copy is appended, because other styles may share the
// original. The answer is remembered in boldFont, so repeated calls add no further copies.
std::size_t XlsxWorkbook::Impl::BoldFontOf(std::size_t font) {
    if (const auto it = boldFont.find(font); it != boldFont.end()) return it->second;
    pugi::xml_node root = styles.Doc.document_element();
    pugi::xml_node fonts = Child(root, "fonts");
    if (!fonts)
        fonts = InsertOrdered(root, "fonts",
                              {"fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                               "tableStyles", "colors", "extLst"});
    const std::vector<pugi::xml_node> list = ListEntries(fonts, "font");
    std::size_t result = 0;
    if (font < list.size() && FontIsBold(list[font])) {
        result = font;
    } else {
        pugi::xml_node copy;
        if (font < list.size()) {
            copy = fonts.append_copy(list[font]);
        } else {
            // Dropping the five letters of fonts leaves the namespace prefix, if there is one:
            // x:fonts gives x:font.
            const std::string_view fontsName(fonts.name());
            copy = fonts.append_child(
                (std::string(fontsName.substr(0, fontsName.size() - 5)) + "font").c_str());
        }
        pugi::xml_node b = Child(copy, "b");
        if (b) {
            // A b element found here had val set to off; without the attribute it means bold.
            b.remove_attribute("val");
        } else {
            const std::string_view copyName(copy.name());
            b = copy.prepend_child(
                (std::string(copyName.substr(0, copyName.size() - 4)) + "b").c_str());
        }
        // The list was read before the append, so its old size is the index of the new font.
        result = list.size();
        SetCount(fonts, "font");
        styles.Changed = true;
    }
    boldFont[font] = result;
    return result;
}

// Returns the index of an xf that is bold and centred both ways but otherwise like the given one,
// reusing it when it already fits. New entries go at the end of cellXfs, so the style numbers of
// existing cells stay valid.
std::size_t XlsxWorkbook::Impl::ResultStyleOf(std::size_t xf) {
    if (const auto it = resultXf.find(xf); it != resultXf.end()) return it->second;
    EnsureStyles();
    pugi::xml_node root = styles.Doc.document_element();
    pugi::xml_node cellXfs = Child(root, "cellXfs");
    if (!cellXfs)
        cellXfs = InsertOrdered(root, "cellXfs",
                                {"cellStyles", "dxfs", "tableStyles", "colors", "extLst"});
    const std::vector<pugi::xml_node> list = ListEntries(cellXfs, "xf");
    const auto centred = [](pugi::xml_node x) {
        const pugi::xml_node a = Child(x, "alignment");
        return std::string_view(a.attribute("horizontal").value()) == "center" &&
               std::string_view(a.attribute("vertical").value()) == "center";
    };
    const auto fontOf = [](pugi::xml_node x) {
        std::size_t f = 0;
        ParseIndex(x.attribute("fontId").value(), f);
        return f;
    };
    std::size_t result = 0;
    // BoldFontOf returns its argument only for a font that is already bold. If it has to add one
    // here, the call in the other branch gets the same font from the cache.
    if (xf < list.size() && centred(list[xf]) && BoldFontOf(fontOf(list[xf])) == fontOf(list[xf])) {
        result = xf;
    } else {
        const std::size_t bold = BoldFontOf(xf < list.size() ? fontOf(list[xf]) : 0);
        const std::string_view xfsName(cellXfs.name());
        const std::string elementPrefix(xfsName.substr(0, xfsName.size() - 7));
        // Copying keeps the number format, fill and borders; a style number outside the list
        // starts from a bare xf.
        pugi::xml_node copy = xf < list.size()
                                  ? cellXfs.append_copy(list[xf])
                                  : cellXfs.append_child((elementPrefix + "xf").c_str());
        const auto set = [&](const char* name, const char* value) {
            auto a = copy.attribute(name);
            if (!a) a = copy.append_attribute(name);
            a.set_value(value);
        };
        set("fontId", std::to_string(bold).c_str());
        set("applyFont", "1");
        set("applyAlignment", "1");
        pugi::xml_node align = Child(copy, "alignment");
        // The schema puts alignment ahead of the other children of an xf, hence the prepend.
        if (!align) align = copy.prepend_child((elementPrefix + "alignment").c_str());
        for (const char* name : {"horizontal", "vertical"}) {
            auto a = align.attribute(name);
            if (!a) a = align.append_attribute(name);
            a.set_value("center");
        }
        result = list.size();
        SetCount(cellXfs, "xf");
        xfIsDate.resize(result + 1, false);
        // The copy keeps the number format, so it must keep the date flag too, or IsDateStyle
        // would answer false for a restyled date cell.
        xfIsDate[result] = xf < xfIsDate.size() && xfIsDate[xf];
        styles.Changed = true;
    }
    resultXf[xf] = result;
    return result;
}

// True when the cell was created or its style changed; false when it already had the result style
// or the sheet's index could not be used.
bool XlsxWorkbook::StyleResultCell(std::int32_t row, std::int32_t column) {
    Impl& w = *impl_;
    if (!w.Fresh()) return false;
    bool created = false;
    Impl::Cell& c = w.CellForWrite(row, column, created);
    const std::uint32_t xf = c.Flags & Impl::kStyleAttr ? c.Style : 0;
    const std::size_t result = w.ResultStyleOf(xf);
    // A cell without a style attribute counts as style 0, but goes on to get an explicit one even
    // if style 0 already fits.
    if (result == xf && (c.Flags & Impl::kStyleAttr)) return created;
    // CellForWrite may have moved nothing since: the cell is where it was.
    Impl::Cell* cell = w.FindCell(row, column);
    cell->Style = static_cast<std::uint32_t>(result);
    cell->Flags |= Impl::kStyleAttr | Impl::kStyleChanged;
    w.NoteChange(*cell);
    return true;
}

}  // namespace kv
