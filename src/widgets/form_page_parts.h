#pragma once

#include "widgets/shell_glyphs.h"

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;

// The pieces the form pages share (broadcast lists, group forms, settings records), so that each
// page's constructor reads as what it shows.

// A flat 36 px glyph button, named `name` for tests, screen readers and its tooltip.
[[nodiscard]] QToolButton *formIconButton(ShellGlyph glyph, const QString &name, const QColor &color, QWidget *parent);

// The bar over a form shown as a page, named "titleBar" for the page's style sheet: Back, the title
// (named "title") and `row` for actions on the right. The caller connects Back.
struct FormTitleBar {
    static constexpr int kHeight = 56;
    QWidget *bar = nullptr;
    QHBoxLayout *row = nullptr;
    QToolButton *back = nullptr;
    QLabel *title = nullptr;
};
[[nodiscard]] FormTitleBar makeFormTitleBar(const QString &title, const QColor &textColor, QWidget *parent);

// A frameless area that scrolls `content` up and down only, named "scroll" and "content" for the
// page's style sheet.
struct VerticalScroll {
    QScrollArea *area = nullptr;
    QWidget *content = nullptr;
};
[[nodiscard]] VerticalScroll makeVerticalScroll(QWidget *parent);
