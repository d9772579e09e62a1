// The names of a workbook's backup: the one written beside it before its first save
// ("name.before-kronvel.xlsx"), the numbered ones that the copies of later runs take
// ("name.before-kronvel-2.xlsx") and where in the name the number goes.

#include "xlsx/xlsximpl.h"

#include <string>

namespace kv {
namespace xlsx {

std::size_t BackupNumberPlace(const std::string& backup) {
    const auto slash = backup.rfind('/');
    const auto dot = backup.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return hasExt ? dot : backup.size();
}

std::string NumberedBackupPath(const std::string& backup, int n) {
    const std::size_t at = BackupNumberPlace(backup);
    return backup.substr(0, at) + "-" + std::to_string(n) + backup.substr(at);
}

}  // namespace xlsx

std::string WorkbookBackupPath(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return hasExt ? path.substr(0, dot) + ".before-kronvel" + path.substr(dot)
                  : path + ".before-kronvel.xlsx";
}

}  // namespace kv
