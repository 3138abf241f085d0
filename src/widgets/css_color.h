#pragma once

#include <QColor>
#include <QString>

// A colour as a style sheet takes it, alpha included (#AARRGGBB).
inline QString cssColor(const QColor &colour)
{
    return colour.name(QColor::HexArgb);
}
