/*
 * Reads and writes worksheet cells as text, whatever stores them. The public calls check the
 * position, tidy the text and pass it to the storage primitives, whose answer decides whether the
 * sheet counts as changed. CellValueOf and NumberToCellText work as a pair: a text becomes a
 * number only if formatting that number gives the same text again. MemoryWorkbook applies this to
 * cells in an ordered map.
 */
#include "spreadsheet/workbook.h"

#include <charconv>
#include <cmath>

#include "text/strings.h"

namespace kv {

std::string Workbook::ReadCell(std::int32_t row, std::int32_t column) const {
    if (!IsCellOnSheet(row, column)) return {};
    std::string text = CellText(row, column);
    RemoveSpaces(text);
    return text;
}

std::int32_t Workbook::ReadCellInt(std::int32_t row, std::int32_t column) const {
    std::int32_t value = 0;
    // An empty cell, one off the sheet and a text that ParseInt32 turns down all read the same as
    // a real 0.
    return ParseInt32(ReadCell(row, column), value) ? value : 0;
}

bool Workbook::WriteCell(std::int32_t row, std::int32_t column, std::string_view text) {
    if (!IsCellOnSheet(row, column)) return false;
    // The result tells whether the cell is on the sheet, not whether its value changed.
    if (StoreCell(row, column, TrimmedCopy(text))) changed_ = true;
    return true;
}

bool Workbook::SetResultCellsStyle(std::int32_t row, std::int32_t firstColumn,
                                   std::int32_t lastColumn) {
    if (!IsCellOnSheet(row, firstColumn) || !IsCellOnSheet(row, lastColumn) ||
        firstColumn > lastColumn)
        return false;
    for (std::int32_t c = firstColumn; c <= lastColumn; ++c)
        if (StyleResultCell(row, c)) changed_ = true;
    return true;
}

std::string CleanCellText(std::string_view text) {
    std::string clean = TrimmedCopy(text);
    // Only one apostrophe goes: "'12" becomes " 12" and then "12", while "''5" ends as "'5".
    if (!clean.empty() && clean.front() == '\'') clean.front() = ' ';
    TrimSpaces(clean);
    return clean;
}

std::string NumberToCellText(double value) {
    if (!std::isfinite(value)) return value != value ? "NaN" : (value < 0 ? "-INF" : "INF");
    if (value == 0) return "0";  // also for -0
    char buf[400];
    const double magnitude = std::fabs(value);
    std::to_chars_result res;
    // Below 1e15 a whole double fits a long long exactly, so 10.0 gives "10".
    if (magnitude < 1e15 && value == std::trunc(value)) {
        res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    } else if (magnitude >= 1e-5 && magnitude < 1e15) {
        // Shortest text that reads back as the same double, without an exponent.
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    } else {
        // Very large or small values may take an exponent: 1e15 gives "1e+15".
        res = std::to_chars(buf, buf + sizeof buf, value);
    }
    return std::string(buf, res.ptr);
}

CellValue CellValueOf(std::string_view trimmedText) {
    CellValue cell;
    if (!trimmedText.empty() && trimmedText.front() == '\'') {
        cell.Text = trimmedText.substr(1);
        return cell;
    }
    double number = 0;
    // "1000000000000000" is formatted as "1e+15", which differs, so it stays a text with its
    // digits intact. The isfinite test keeps "INF" and "NaN" from passing, as those would read
    // back unchanged.
    if (ParseNumber(trimmedText, &number) && std::isfinite(number) &&
        NumberToCellText(number) == trimmedText) {
        cell.IsNumber = true;
        cell.Number = number;
    }
    cell.Text = trimmedText;
    return cell;
}

void MemoryWorkbook::Put(std::int32_t row, std::int32_t column, std::string_view text) {
    Cell& cell = cells_[{row, column}];
    cell.Value = CellValueOf(text);
    cell.Value.Text = text;  // exactly as given, apostrophe included
}

const MemoryWorkbook::Cell* MemoryWorkbook::Find(std::int32_t row, std::int32_t column) const {
    const auto it = cells_.find({row, column});
    return it == cells_.end() ? nullptr : &it->second;
}

std::int32_t MemoryWorkbook::LastRow() const {
    // Keys are ordered by row, then column, so the last key has the highest row.
    return cells_.empty() ? 0 : cells_.rbegin()->first.first;
}

std::string MemoryWorkbook::CellText(std::int32_t row, std::int32_t column) const {
    const Cell* cell = Find(row, column);
    return cell ? cell->Value.Text : std::string();
}

bool MemoryWorkbook::StoreCell(std::int32_t row, std::int32_t column, std::string_view text) {
    // A missing cell is created here, even for an empty text, which then reports no change but
    // still counts for LastRow.
    CellValue& value = cells_[{row, column}].Value;
    CellValue written = CellValueOf(text);
    const bool changed = written.IsNumber != value.IsNumber || written.Text != value.Text;
    value = std::move(written);
    return changed;
}

bool MemoryWorkbook::StyleResultCell(std::int32_t row, std::int32_t column) {
    bool& style = cells_[{row, column}].ResultStyle;
    const bool changed = !style;
    style = true;
    return changed;
}

}  // namespace kv
