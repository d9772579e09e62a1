#pragma once
// The worksheet as the two spreadsheet batches see it: sheet 1 of a workbook, cells addressed by
// row and column (both from 1), read and written as texts in code page 1251. The batches use only
// ReadCell, ReadCellInt, WriteCell and SetResultCellsStyle; an implementation provides the three
// primitives below them. MemoryWorkbook keeps a sheet in memory (for tests and benchmarks); the
// .xlsx workbook is in xlsx/xlsx.h.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

// The grid of a worksheet: rows 1..1048576, columns 1..16384 (A..XFD).
inline constexpr std::int32_t kSheetMaxRow = 1048576;
inline constexpr std::int32_t kSheetMaxColumn = 16384;
constexpr bool IsCellOnSheet(std::int32_t row, std::int32_t column) {
    return row >= 1 && row <= kSheetMaxRow && column >= 1 && column <= kSheetMaxColumn;
}

class Workbook {
  public:
    virtual ~Workbook() = default;

    // The value of a cell as text, trimmed, every blank removed; empty for an empty cell or one
    // off the sheet.
    std::string ReadCell(std::int32_t row, std::int32_t column) const;
    // ReadCell as a whole number; 0 when it is not one.
    std::int32_t ReadCellInt(std::int32_t row, std::int32_t column) const;
    // Sets the cell's value to the trimmed text (see CellValueOf for how it is stored). False for
    // a cell off the sheet; nothing is changed then.
    bool WriteCell(std::int32_t row, std::int32_t column, std::string_view text);
    // Bold, centred horizontally and vertically, on the cells first..last of the row.
    bool SetResultCellsStyle(std::int32_t row, std::int32_t firstColumn, std::int32_t lastColumn);

    // The last row that holds a cell or row properties (0 for an empty sheet): every row below it
    // reads empty until it is written. The sheet's last row where an implementation cannot tell.
    virtual std::int32_t LastRow() const { return kSheetMaxRow; }

    // True once a write or a style change has changed a cell; writing a cell the value it
    // already holds (or the style it already has) is no change.
    bool Changed() const { return changed_; }

  protected:
    // After the changes have been stored.
    void ClearChanged() { changed_ = false; }
    // The value of a cell as text, as stored (untrimmed); the cell is on the sheet.
    virtual std::string CellText(std::int32_t row, std::int32_t column) const = 0;
    // Stores an already trimmed text; the cell is on the sheet. False when the cell already
    // held that value, so that nothing changed.
    virtual bool StoreCell(std::int32_t row, std::int32_t column, std::string_view text) = 0;
    // False when the cell already had the result style.
    virtual bool StyleResultCell(std::int32_t row, std::int32_t column) = 0;

  private:
    bool changed_ = false;
};

// Trims, turns a leading "'" into a blank, trims again.
std::string CleanCellText(std::string_view text);

// What a written text becomes in a cell. A text that is a clean number (one that reads back
// exactly as written: "10", "-70", "1.5", but not "007", "1.50" or "1e3") becomes a number; a
// text starting with "'" (the spreadsheet's text prefix) becomes the text after it; anything else
// stays a text. So every written text reads back as written, apostrophe aside.
struct CellValue {
    bool IsNumber = false;
    double Number = 0;
    std::string Text;  // the text the cell shows and reads back
};
CellValue CellValueOf(std::string_view trimmedText);

// The shortest decimal text of a number with "." (a whole number without a fraction), as a number
// cell reads.
std::string NumberToCellText(double value);

// A sheet in memory. Cells that were never set read as empty.
class MemoryWorkbook : public Workbook {
  public:
    struct Cell {
        CellValue Value;
        bool ResultStyle = false;  // bold and centred
    };
    // Fills a cell before a run with exactly this text (a number when it is a clean number); it
    // does not count as a change.
    void Put(std::int32_t row, std::int32_t column, std::string_view text);
    const Cell* Find(std::int32_t row, std::int32_t column) const;
    std::int32_t LastRow() const override;
    const std::map<std::pair<std::int32_t, std::int32_t>, Cell>& Cells() const { return cells_; }

  protected:
    std::string CellText(std::int32_t row, std::int32_t column) const override;
    bool StoreCell(std::int32_t row, std::int32_t column, std::string_view text) override;
    bool StyleResultCell(std::int32_t row, std::int32_t column) override;

  private:
    std::map<std::pair<std::int32_t, std::int32_t>, Cell> cells_;
};

}  // namespace kv
