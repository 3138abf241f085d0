#pragma once

#include "widgets/desktop_typography.h"

#include <QString>

class QLabel;
class QWidget;

// A label in `style`: its font, and its colour through the palette so that a style sheet above it
// does not repaint it.
[[nodiscard]] QLabel *styledLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
