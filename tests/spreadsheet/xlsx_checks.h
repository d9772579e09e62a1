// Loading and saving an .xlsx workbook in a test: a refusal fails the test with the workbook's own
// message, shown as UTF-8.

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "text/cp1251.h"
#include "xlsx/xlsx.h"

namespace kv::test {

// Loads a workbook or fails the test with the message.
inline void MustLoad(XlsxWorkbook& wb, const std::string& path) {
    std::string error;
    ASSERT_TRUE(wb.Load(path, error)) << Cp1251ToUtf8(error);
}

inline void MustSave(XlsxWorkbook& wb, const std::string& backup = {}) {
    std::string error;
    ASSERT_TRUE(wb.Save(error, backup)) << Cp1251ToUtf8(error);
}

// The message of a refused load, as UTF-8.
inline std::string LoadError(const std::string& path) {
    XlsxWorkbook wb;
    std::string error;
    EXPECT_FALSE(wb.Load(path, error)) << path;
    return Cp1251ToUtf8(error);
}

}  // namespace kv::test
