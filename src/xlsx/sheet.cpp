// The cells and rows of the first worksheet's XML: the index built when it is loaded, a cell's
// value as text, and a value written into a cell (new cells and rows in their order, formulas
// over the written cell removed).
#include "xlsx/xlsximpl.h"

#include <charconv>

#include "calendar/datetext.h"
#include "text/strings.h"

namespace kv {
namespace xlsx {

bool ParseCellRef(std::string_view ref, std::int32_t& row, std::int32_t& column) {
    std::size_t i = 0;
    std::int64_t col = 0;
    while (i < ref.size() && i < 3 && std::isalpha(static_cast<unsigned char>(ref[i])))
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
    if (i == 0) return false;
    std::int32_t r = 0;
    if (!ParseInt32(ref.substr(i), r) || !std::isdigit(static_cast<unsigned char>(ref[i])))
        return false;
    if (!IsCellOnSheet(r, static_cast<std::int32_t>(col))) return false;
    row = r;
    column = static_cast<std::int32_t>(col);
    return true;
}

std::string ColumnLetters(std::int32_t column) {
    std::string name = CellName(1, column);
    name.pop_back();
    return name;
}

std::uint64_t CellKey(std::int32_t row, std::int32_t column) {
    return (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(column);
}

}  // namespace xlsx

using namespace xlsx;

bool XlsxWorkbook::Impl::IndexSheet(std::string& error) {
    const pugi::xml_node root = sheet.Doc.document_element();
    if (LocalName(root.name()) != "worksheet") {
        error = Damaged(KV_TEXT("первый лист не является рабочим листом"));
        return false;
    }
    const std::string_view rootName(root.name());
    prefix = std::string(rootName.substr(0, rootName.size() - LocalName(root.name()).size()));
    sheetData = Child(root, "sheetData");
    if (!sheetData) {
        error = Damaged(KV_TEXT("у первого листа нет данных"));
        return false;
    }
    if (const pugi::xml_node dim = Child(root, "dimension")) {
        std::string_view ref = dim.attribute("ref").value();
        const auto colon = ref.find(':');
        const std::string_view first = ref.substr(0, colon);
        const std::string_view last =
            colon == std::string_view::npos ? first : ref.substr(colon + 1);
        hasDimension = ParseCellRef(first, dimR1, dimC1) && ParseCellRef(last, dimR2, dimC2);
    }
    for (pugi::xml_node col = Child(Child(root, "cols"), "col"); col; col = col.next_sibling()) {
        std::size_t lo = 0, hi = 0;
        if (LocalName(col.name()) == "col" && ParseIndex(col.attribute("min").value(), lo) &&
            ParseIndex(col.attribute("max").value(), hi) && col.attribute("style"))
            columnStyles.push_back(
                {static_cast<std::int32_t>(std::min<std::size_t>(lo, kSheetMaxColumn)),
                 static_cast<std::int32_t>(std::min<std::size_t>(hi, kSheetMaxColumn)),
                 col.attribute("style").value()});
    }
    std::int32_t lastRow = 0;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || LocalName(row.name()) != "row") continue;
        std::int32_t r = lastRow + 1;
        if (const auto a = row.attribute("r")) {
            if (!ParseInt32(a.value(), r) || r < 1 || r > kSheetMaxRow) {
                error = Damaged(KV_TEXT("неверный номер строки ") + a.value());
                return false;
            }
        } else {
            if (r > kSheetMaxRow) {
                error = Damaged(KV_TEXT("слишком много строк"));
                return false;
            }
            row.append_attribute("r").set_value(r);
        }
        lastRow = r;
        rows.emplace(r, row);
        std::int32_t lastColumn = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || LocalName(c.name()) != "c") continue;
            std::int32_t cr = r, cc = lastColumn + 1;
            if (const auto a = c.attribute("r")) {
                if (!ParseCellRef(a.value(), cr, cc)) {
                    error = Damaged(KV_TEXT("неверная ссылка на ячейку ") + a.value());
                    return false;
                }
            } else {
                if (cc > kSheetMaxColumn) {
                    error = Damaged(KV_TEXT("слишком много столбцов"));
                    return false;
                }
                c.append_attribute("r").set_value(CellName(r, cc).c_str());
            }
            lastColumn = cc;
            cells.emplace(CellKey(r, cc), c);
        }
    }
    return true;
}

std::string XlsxWorkbook::Impl::ValueText(pugi::xml_node c) const {
    const std::string_view type = c.attribute("t").value();
    const char* v = Child(c, "v").text().get();
    if (type == "s") {
        std::size_t index = 0;
        return ParseIndex(v, index) && index < sharedStrings.size() ? sharedStrings[index]
                                                                    : std::string();
    }
    if (type == "inlineStr") {
        std::string utf8;
        const pugi::xml_node is = Child(c, "is");
        for (pugi::xml_node part = is.first_child(); part; part = part.next_sibling()) {
            if (LocalName(part.name()) == "t") utf8 += part.text().get();
            if (LocalName(part.name()) == "r") utf8 += Child(part, "t").text().get();
        }
        return Utf8ToCp1251(DecodeXmlString(utf8));
    }
    if (type == "str" || type == "e") return Utf8ToCp1251(DecodeXmlString(v));
    if (type == "b")
        return *v == 0 ? std::string() : (std::string_view(v) == "0" ? "FALSE" : "TRUE");
    if (type == "d") {
        // An ISO 8601 date: yyyy-mm-dd[Thh:mm:ss].
        const std::string_view iso(v);
        if (iso.size() >= 10 && iso[4] == '-' && iso[7] == '-') {
            const std::string text = std::string(iso.substr(8, 2)) + "." +
                                     std::string(iso.substr(5, 2)) + "." +
                                     std::string(iso.substr(0, 4));
            if (IsDateText(text)) return text;
        }
        return Utf8ToCp1251(v);
    }
    if (*v == 0) return {};
    std::string_view number(v);
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec != std::errc() || res.ptr != number.data() + number.size())
        return Utf8ToCp1251(number);
    std::string date;
    if (CellIsDate(c) && SerialToDateText(value, date1904, date)) return date;
    return NumberToCellText(value);
}

pugi::xml_node XlsxWorkbook::Impl::FindCell(std::int32_t row, std::int32_t column) const {
    const auto it = cells.find(CellKey(row, column));
    return it == cells.end() ? pugi::xml_node() : it->second;
}

pugi::xml_node XlsxWorkbook::Impl::CellForWrite(std::int32_t row, std::int32_t column) {
    if (pugi::xml_node c = FindCell(row, column)) return c;
    pugi::xml_node rowNode;
    if (const auto it = rows.find(row); it != rows.end()) {
        rowNode = it->second;
    } else {
        const auto next = rows.upper_bound(row);
        const std::string name = prefix + "row";
        rowNode = next != rows.end() ? sheetData.insert_child_before(name.c_str(), next->second)
                                     : sheetData.append_child(name.c_str());
        rowNode.append_attribute("r").set_value(row);
        rows.emplace(row, rowNode);
    }
    // The new cell goes before the first cell of a later column.
    pugi::xml_node before;
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::int32_t cr = 0, cc = 0;
        if (LocalName(c.name()) != "c" ||
            (ParseCellRef(c.attribute("r").value(), cr, cc) && cc > column)) {
            before = c;
            break;
        }
    }
    const std::string name = prefix + "c";
    pugi::xml_node c = before ? rowNode.insert_child_before(name.c_str(), before)
                              : rowNode.append_child(name.c_str());
    c.append_attribute("r").set_value(CellName(row, column).c_str());
    // A new cell takes the style its row or column gives empty cells.
    std::string style;
    const std::string_view custom = rowNode.attribute("customFormat").value();
    if ((custom == "1" || custom == "true") && rowNode.attribute("s")) {
        style = rowNode.attribute("s").value();
    } else {
        for (const auto& cs : columnStyles)
            if (column >= cs.Min && column <= cs.Max) style = cs.Style;
    }
    if (!style.empty() && style != "0") c.append_attribute("s").set_value(style.c_str());
    if (auto spans = rowNode.attribute("spans")) {
        std::string_view s = spans.value();
        const auto colon = s.find(':');
        std::int32_t lo = 0, hi = 0;
        if (colon != std::string_view::npos && ParseInt32(s.substr(0, colon), lo) &&
            ParseInt32(s.substr(colon + 1), hi) && (column < lo || column > hi)) {
            const std::string text =
                std::to_string(std::min(lo, column)) + ":" + std::to_string(std::max(hi, column));
            spans.set_value(text.c_str());
        }
    }
    if (hasDimension) {
        dimR1 = std::min(dimR1, row);
        dimC1 = std::min(dimC1, column);
        dimR2 = std::max(dimR2, row);
        dimC2 = std::max(dimC2, column);
    }
    cells.emplace(CellKey(row, column), c);
    sheet.Changed = true;
    return c;
}

void XlsxWorkbook::Impl::RemoveFormula(pugi::xml_node c, std::uint64_t key) {
    pugi::xml_node f = Child(c, "f");
    if (!f) return;
    dropCalcChain = true;
    const std::string_view kind = f.attribute("t").value();
    const std::string si = f.attribute("si").value();
    // The cell that holds a shared formula's text: the cells that share it get a formula of
    // their own, moved to where they are.
    if (kind == "shared" && f.attribute("ref") && !std::string_view(f.text().get()).empty()) {
        if (!sharedFormulasIndexed) {
            for (const auto& [k, node] : cells) {
                const pugi::xml_node g = Child(node, "f");
                if (g && std::string_view(g.attribute("t").value()) == "shared" &&
                    !g.attribute("ref"))
                    sharedFormulas[g.attribute("si").value()].emplace_back(k, node);
            }
            sharedFormulasIndexed = true;
        }
        const std::string text = f.text().get();
        const auto masterRow = static_cast<std::int32_t>(key >> 16);
        const auto masterCol = static_cast<std::int32_t>(key & 0xFFFF);
        if (auto it = sharedFormulas.find(si); it != sharedFormulas.end()) {
            for (auto& [k, node] : it->second) {
                pugi::xml_node g = Child(node, "f");
                if (!g || std::string_view(g.attribute("t").value()) != "shared" ||
                    si != g.attribute("si").value())
                    continue;
                const auto r = static_cast<std::int32_t>(k >> 16);
                const auto col = static_cast<std::int32_t>(k & 0xFFFF);
                g.remove_attribute("t");
                g.remove_attribute("si");
                g.text().set(ShiftFormulaReferences(text, r - masterRow, col - masterCol).c_str());
            }
            sharedFormulas.erase(it);
        }
    }
    c.remove_child(f);
}

std::string XlsxWorkbook::CellText(std::int32_t row, std::int32_t column) const {
    const pugi::xml_node c = impl_->FindCell(row, column);
    return c ? impl_->ValueText(c) : std::string();
}

pugi::xml_node XlsxWorkbook::Impl::AddValueElement(pugi::xml_node parent, const char* local,
                                                   pugi::xml_node before, const std::string& text) {
    if (!valueModels.first_child()) {
        const std::string v = prefix + "v", t = prefix + "t";
        const std::string models = "<m><" + v + ">0</" + v + "><" + t + ">0</" + t + "></m>";
        valueModels.load_string(models.c_str(), kParseOptions);
    }
    const pugi::xml_node model = Child(valueModels.first_child(), local);
    pugi::xml_node n =
        before ? parent.insert_copy_before(model, before) : parent.append_copy(model);
    n.text().set(text.c_str());
    return n;
}

void XlsxWorkbook::StoreCell(std::int32_t row, std::int32_t column, std::string_view text) {
    Impl& w = *impl_;
    pugi::xml_node c = w.CellForWrite(row, column);
    w.RemoveFormula(c, CellKey(row, column));
    for (const char* attr : {"cm", "vm"}) c.remove_attribute(attr);
    w.sheet.Changed = true;
    // What the cell is to hold: a number (a date in a date cell as its serial day) in <v>, a
    // text in <is><t>, or nothing (an empty cell that keeps its style).
    const CellValue value = CellValueOf(text);
    enum class Kind { Empty, Number, Text } kind = Kind::Empty;
    std::string content;
    double serial = 0;
    if (value.IsNumber) {
        kind = Kind::Number;
        content = value.Text;
    } else if (value.Text.empty()) {
        kind = Kind::Empty;
    } else if (w.CellIsDate(c) && DateTextToSerial(value.Text, w.date1904, serial)) {
        // A date written into a cell formatted as a date stays a date.
        kind = Kind::Number;
        content = NumberToCellText(serial);
    } else {
        kind = Kind::Text;
        content = EncodeXmlString(Cp1251ToUtf8(value.Text));
    }
    // The element that already holds a value of the same kind is rewritten rather than replaced:
    // a batch run again over its own results then does not grow the sheet's tree.
    const pugi::xml_node keep = kind == Kind::Number ? Child(c, "v")
                                : kind == Kind::Text ? Child(c, "is")
                                                     : pugi::xml_node();
    for (pugi::xml_node n = c.first_child(); n;) {
        const pugi::xml_node next = n.next_sibling();
        const std::string_view local = LocalName(n.name());
        if (n != keep && n.type() == pugi::node_element && (local == "v" || local == "is"))
            c.remove_child(n);
        n = next;
    }
    if (kind != Kind::Text) c.remove_attribute("t");
    if (kind == Kind::Empty) return;
    const pugi::xml_node extLst = Child(c, "extLst");
    if (kind == Kind::Number) {
        if (keep)
            keep.text().set(content.c_str());
        else
            w.AddValueElement(c, "v", extLst, content);
        return;
    }
    if (auto t = c.attribute("t"))
        t.set_value("inlineStr");
    else
        c.append_attribute("t").set_value("inlineStr");
    pugi::xml_node is = keep;
    if (!is) {
        const std::string name = w.prefix + "is";
        is = extLst ? c.insert_child_before(name.c_str(), extLst) : c.append_child(name.c_str());
    }
    // One run of plain text: what else the string held (runs, phonetic parts) goes.
    pugi::xml_node t = Child(is, "t");
    for (pugi::xml_node n = is.first_child(); n;) {
        const pugi::xml_node next = n.next_sibling();
        if (n != t) is.remove_child(n);
        n = next;
    }
    if (t)
        t.text().set(content.c_str());
    else
        t = w.AddValueElement(is, "t", {}, content);
    const bool preserve = content.front() == ' ' || content.back() == ' ' ||
                          content.find_first_of("\t\n") != std::string::npos;
    if (preserve && !t.attribute("xml:space"))
        t.append_attribute("xml:space").set_value("preserve");
    if (!preserve) t.remove_attribute("xml:space");
}

}  // namespace kv
