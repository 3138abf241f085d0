#pragma once

#include <QWidget>

// Dark or light as a widget sees its theme: the brightness of its window colour.
[[nodiscard]] inline bool isDarkContext(const QWidget *context)
{
    return context && context->palette().color(QPalette::Window).lightness() < 128;
}
