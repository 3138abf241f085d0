#pragma once

#include "widgets/shell_glyphs.h"

#include <QList>
#include <QString>

class QHBoxLayout;
class QToolButton;
class QWidget;

// The pieces the chat sidebars share at their top: the title row and its round icon buttons.
namespace SidebarHeader {

// A 36 × 36 flat button with a 22 px glyph in the sidebar's icon colour; the tooltip is also its
// accessible name.
[[nodiscard]] QToolButton *iconButton(ShellGlyph glyph, const QString &tooltip, bool dark, QWidget *parent = nullptr);

// The section's title in the section-title style, then `buttons` on the right.
[[nodiscard]] QHBoxLayout *titleRow(const QString &title, bool dark, const QList<QToolButton *> &buttons);

} // namespace SidebarHeader
