#pragma once
// The small pictures of the window's buttons, drawn in code: no image files to find and decode
// while the program starts.

#include <QIcon>

namespace kv::ui {

enum class Glyph { Calculate, OpenFile, Run, About, Exit };

QIcon GlyphIcon(Glyph glyph);

}  // namespace kv::ui
