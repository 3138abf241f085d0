#pragma once

#include "widgets/shell_glyphs.h"

#include <QToolButton>

// A chat header's action: a shell glyph of 22 px in a round button of 40 px, a faint round fill
// under the pointer, its tooltip also its accessible name. Painted: every chat header has three,
// and a chat opens with its header.
class HeaderGlyphButton : public QToolButton {
    Q_OBJECT
public:
    HeaderGlyphButton(ShellGlyph glyph, const QString &tooltip, bool dark, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
};
