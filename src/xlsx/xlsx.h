#pragma once
// Sheet 1 of an Office Open XML workbook (.xlsx, also .xlsm), read and changed in place.
//
// Load reads the whole file, checks that it is a workbook this program can change (an .xls, .ods,
// .xlsb, a password-protected or damaged file is refused with a message) and keeps the parts it
// needs: the workbook, its first worksheet, the shared strings and the styles. Writes go to those
// parts in memory. Save stores only the changed parts, copies every other entry of the package
// through as it is, asks the spreadsheet application to recalculate everything when the file is
// next opened, and replaces the file atomically.
//
// Paths are file-system bytes (UTF-8 here); messages are code page 1251.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/workbook.h"

namespace kv {

class XlsxWorkbook : public Workbook {
  public:
    XlsxWorkbook();
    ~XlsxWorkbook() override;
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // Reads the workbook. False and a message when the file cannot be read or is not a workbook
    // this program can change; nothing is written either way.
    bool Load(const std::string& path, std::string& error);

    // Stores the changes in the file (nothing happens when there are none). With a backupPath,
    // the file as it was loaded is first copied there. Refused with a message, the file left as
    // it is, when it has been removed, replaced or changed by someone else since it was loaded,
    // or when it is read-only. After a successful save the object goes on from the stored state.
    bool Save(std::string& error, const std::string& backupPath = {});

    const std::string& Path() const;
    std::int32_t LastRow() const override;
    // The copy of the workbook as it was that the last Save wrote (the backupPath asked for, or
    // a numbered name beside it when that was taken); empty when it wrote none.
    const std::string& BackupWritten() const;

  protected:
    std::string CellText(std::int32_t row, std::int32_t column) const override;
    bool StoreCell(std::int32_t row, std::int32_t column, std::string_view text) override;
    bool StyleResultCell(std::int32_t row, std::int32_t column) override;

  public:
    // Its loaded state (xlsx/xlsximpl.h), for the files that implement it.
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// The copy of a workbook kept before the first change of a run: beside it, the name with
// ".before-kronvel" in front of the extension ("book.xlsx" -> "book.before-kronvel.xlsx").
std::string WorkbookBackupPath(const std::string& path);

// A file is read-only for the program when it may not be written or has no write permission at
// all (the latter also holds for a user, such as root, whom permissions do not stop).
bool FileIsReadOnly(const std::string& path);

// The formula of a cell moved by rows and columns: relative references shift, "$" parts stay; a
// reference pushed off the sheet becomes #REF!. Strings and quoted sheet names are left alone.
std::string ShiftFormulaReferences(std::string_view formula, std::int32_t rows,
                                   std::int32_t columns);

}  // namespace kv
