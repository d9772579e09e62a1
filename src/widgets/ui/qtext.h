#pragma once
// The window's edge of code page 1251: the logic's texts are 1251 bytes, Qt's are QString.

#include <QString>
#include <string>
#include <string_view>

#include "text/cp1251.h"

namespace kv::ui {

inline QString ToQ(std::string_view text1251) {
    return QString::fromStdString(Cp1251ToUtf8(text1251));
}
inline std::string From(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

}  // namespace kv::ui
