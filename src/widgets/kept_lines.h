#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Short lines (a time, a name, a reaction, a chat's preview) are shaped once per text and font and
// kept, a bounded number of them, until the application ends: QPainter::drawText and the font
// metrics shape their text again on every call, and Qt measures a colour emoji by decoding its
// bitmap each time it shapes one. A text longer than one line holds (capLineText in
// utils/text_cap.h) is measured and drawn cut there.

// The advance of `text` in `font`, as QFontMetricsF gives it, from the kept line.
[[nodiscard]] double shapedWidth(const QString &text, const QFont &font);

// Draws `text` in `font` and the painter's pen as `drawText(box, alignment | Qt::AlignVCenter)`
// would (no clipping, no eliding), from the kept line.
void drawShapedLine(QPainter &painter, const QRectF &box, Qt::Alignment alignment, const QString &text, const QFont &font);

// The same for `text` cut to `box`'s whole-pixel width with an ellipsis, as
// `QFontMetrics::elidedText(text, Qt::ElideRight, width)` cuts it; the cut is kept too.
void drawElidedLine(QPainter &painter, const QRect &box, Qt::Alignment alignment, const QString &text, const QFont &font);
