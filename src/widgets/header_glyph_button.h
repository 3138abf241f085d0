#pragma once

#include "widgets/flat_hover_button.h"
#include "widgets/shell_glyphs.h"

// A chat header's action: a shell glyph of 22 px in a round button of 40 px, a faint round fill
// under the pointer, its tooltip also its accessible name. Painted: every chat header has three,
// and a chat opens with its header.
class HeaderGlyphButton : public FlatHoverButton {
    Q_OBJECT
public:
    HeaderGlyphButton(ShellGlyph glyph, const QString &tooltip, bool dark, QWidget *parent = nullptr);
};
