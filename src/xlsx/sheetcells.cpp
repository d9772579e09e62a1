// The row index of the first worksheet: a cell found by its row and column (the added cells
// kept in order beside the read ones), its value as text, and a value written into a cell,
// a new one taking the style its row or column gives.

#include "xlsx/xlsximpl.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "xlsx/xmlstream.h"

#include "calendar/datetext.h"
#include "text/strings.h"

namespace kv {

using namespace xlsx;

bool XlsxWorkbook::Impl::Fresh() {
    if (!stale) return true;
    std::string reason, error;
    ZipPtr za = OpenZipBuffer(original, ZIP_RDONLY, reason);
    return za && IndexSheet(za.get(), error);
}

std::string XlsxWorkbook::Impl::ValueText(const Cell& c) const {
    switch (c.Kind) {
        case kNone:
            return {};
        case kShared:
            return std::size_t{c.Value} + 1 < stringStarts.size()
                       ? stringPool.substr(stringStarts[c.Value],
                                           stringStarts[c.Value + 1] - stringStarts[c.Value])
                       : std::string();
        case kInline:
        case kText:
            return std::string(GetValue(c.Value));
        case kNumber:
        case kOtherNumber:
            break;
    }
    const std::string_view number = GetValue(c.Value);
    if (number.empty()) return {};
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec != std::errc() || res.ptr != number.data() + number.size())
        return Utf8ToCp1251(number);
    std::string date;
    if (IsDateStyle(c.Style) && SerialToDateText(value, date1904, date)) return date;
    return NumberToCellText(value);
}

std::string_view XlsxWorkbook::Impl::SharedOrInlineText(const Cell& c) const {
    if (c.Kind != kShared) return GetValue(c.Value);
    if (std::size_t{c.Value} + 1 >= stringStarts.size()) return {};
    return std::string_view(stringPool)
        .substr(stringStarts[c.Value], stringStarts[c.Value + 1] - stringStarts[c.Value]);
}

XlsxWorkbook::Impl::Cell* XlsxWorkbook::Impl::FindCell(std::int32_t row, std::int32_t column) {
    Cell probe;
    probe.Row = row;
    probe.Column = static_cast<std::uint16_t>(column);
    const std::uint64_t key = KeyOf(probe);
    // The batches ask for the cells of a row after those of the row before: a few steps on
    // from the last cell found usually reach it.
    if (findHint < cells.size() && KeyOf(cells[findHint]) <= key) {
        for (std::size_t i = findHint, end = std::min(cells.size(), findHint + 16); i < end; ++i) {
            const std::uint64_t k = KeyOf(cells[i]);
            if (k == key) {
                // The first of two cells in one place is the one that counts.
                if (i > 0 && KeyOf(cells[i - 1]) == key) break;
                findHint = i;
                return &cells[i];
            }
            if (k > key) {
                findHint = i;
                return FindAdded(probe);
            }
        }
    }
    const auto it = std::lower_bound(cells.begin(), cells.end(), probe, ByKey);
    findHint = static_cast<std::size_t>(it - cells.begin());
    if (it != cells.end() && KeyOf(*it) == key) return &*it;
    return FindAdded(probe);
}

XlsxWorkbook::Impl::Cell* XlsxWorkbook::Impl::FindAdded(const Cell& probe) {
    if (added.empty() || ByKey(added.back(), probe)) return nullptr;
    if (!ByKey(probe, added.back())) return &added.back();
    const auto it = std::lower_bound(added.begin(), added.end(), probe, ByKey);
    return it != added.end() && !ByKey(probe, *it) ? &*it : nullptr;
}

void XlsxWorkbook::Impl::NoteChange(Cell& c) {
    if (changedRows.empty() || changedRows.back() != c.Row) changedRows.push_back(c.Row);
    sheetChanged = true;
}

XlsxWorkbook::Impl::Cell& XlsxWorkbook::Impl::CellForWrite(std::int32_t row, std::int32_t column,
                                                           bool& created) {
    created = false;
    if (Cell* c = FindCell(row, column)) return *c;
    created = true;
    Cell c;
    c.Row = row;
    c.Column = static_cast<std::uint16_t>(column);
    // A new cell takes the style its row or column gives empty cells.
    const auto r = std::lower_bound(rows.begin(), rows.end(), row,
                                    [](const Row& a, std::int32_t n) { return a.Number < n; });
    std::uint32_t style = kNoStyle;
    if (r != rows.end() && r->Number == row && r->Style != kNoStyle) {
        style = r->Style;
    } else {
        for (const auto& cs : columnStyles)
            if (column >= cs.Min && column <= cs.Max) style = cs.Style;
    }
    if (style != kNoStyle && style != 0) {
        c.Style = style;
        c.Flags |= kStyleAttr | kStyleChanged;
    }
    if (hasDimension) {
        dimR1 = std::min(dimR1, row);
        dimC1 = std::min(dimC1, column);
        dimR2 = std::max(dimR2, row);
        dimC2 = std::max(dimC2, column);
    }
    const auto at = added.empty() || ByKey(added.back(), c)
                        ? added.end()
                        : std::lower_bound(added.begin(), added.end(), c, ByKey);
    Cell& stored = *added.insert(at, c);
    NoteChange(stored);
    return stored;
}

std::int32_t XlsxWorkbook::LastRow() const {
    Impl& w = *impl_;
    if (!w.Fresh()) return kSheetMaxRow;
    std::int32_t last = 0;
    for (const Impl::Row& r : w.rows) last = std::max(last, r.Number);
    for (const Impl::Cell& c : w.cells) last = std::max(last, c.Row);
    for (const Impl::Cell& c : w.added) last = std::max(last, c.Row);
    return last;
}

std::string XlsxWorkbook::CellText(std::int32_t row, std::int32_t column) const {
    Impl& w = *impl_;
    if (!w.Fresh()) return {};
    const Impl::Cell* c = w.FindCell(row, column);
    return c ? w.ValueText(*c) : std::string();
}

bool XlsxWorkbook::StoreCell(std::int32_t row, std::int32_t column, std::string_view text) {
    Impl& w = *impl_;
    if (!w.Fresh()) return false;
    Impl::Cell* existing = w.FindCell(row, column);
    // What the cell is to hold: a number (a date in a date cell as its serial day) in <v>, a
    // text in <is><t>, or nothing (an empty cell that keeps its style).
    const CellValue value = CellValueOf(text);
    Impl::CellKind kind = Impl::kNone;
    std::string content;
    double serial = 0;
    const auto dateCell = [&](const Impl::Cell& c) { return w.IsDateStyle(c.Style); };
    if (value.IsNumber) {
        kind = Impl::kNumber;
        content = value.Text;
    } else if (value.Text.empty()) {
        kind = Impl::kNone;
    } else if (existing && dateCell(*existing) &&
               DateTextToSerial(value.Text, w.date1904, serial)) {
        // A date written into a cell formatted as a date stays a date.
        kind = Impl::kNumber;
        content = NumberToCellText(serial);
    } else {
        kind = Impl::kInline;
        content = value.Text;
    }
    // A cell that already holds the value, without a formula, is left as it is: a batch run
    // again over its own results changes nothing.
    if (!existing) {
        if (kind == Impl::kNone) return false;
    } else if (!(existing->Flags & Impl::kFormula)) {
        const Impl::CellKind has = existing->Kind;
        if (kind == Impl::kNone && has == Impl::kNone) return false;
        if (kind == Impl::kNumber && has == Impl::kNumber && w.GetValue(existing->Value) == content)
            return false;
        if (kind == Impl::kInline && (has == Impl::kInline || has == Impl::kShared) &&
            w.SharedOrInlineText(*existing) == value.Text)
            return false;
    }
    bool created = false;
    Impl::Cell& c = w.CellForWrite(row, column, created);
    if (created && kind == Impl::kInline && dateCell(c) &&
        DateTextToSerial(value.Text, w.date1904, serial)) {
        kind = Impl::kNumber;
        content = NumberToCellText(serial);
    }
    if (c.Flags & Impl::kFormula) {
        w.dropCalcChain = true;
        // The cell that holds a shared formula's text: the cells that share it get a formula of
        // their own, moved to where they are, when the sheet is written.
        if (const auto m = w.masters.find(CellKey(row, column)); m != w.masters.end()) {
            w.brokenShared.emplace(m->second.Si, m->second);
            w.masters.erase(m);
        }
    }
    c.Kind = kind;
    c.Value = kind == Impl::kNone ? 0 : w.PutValue(content);
    c.Flags = static_cast<std::uint8_t>((c.Flags & ~Impl::kFormula) | Impl::kChanged);
    w.NoteChange(c);
    return true;
}

}  // namespace kv
