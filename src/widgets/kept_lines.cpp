#include "widgets/kept_lines.h"

#include "utils/text_cap.h"
#include "widgets/kept_table.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>

namespace {
constexpr qsizetype kShapedLinesKept = 4096;

struct ShapedLineKey {
    QString text;
    QFont font;
    friend bool operator==(const ShapedLineKey &, const ShapedLineKey &) = default;
};

size_t qHash(const ShapedLineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font);
}

struct ShapedLine {
    QStaticText line;
    double advance = 0; // as the font metrics give it, which lays out like drawText
    double height = 0;  // the font's line height, unrounded (the static text's size is rounded up)
};

// One line shows a few hundred characters at most: a longer text (a peer's name or preview can
// run to megabytes) is cut before it is hashed, shaped or elided.
const ShapedLine &keptLine(const QString &whole, const QFont &font)
{
    const QString text = capLineText(whole);
    return keptValue<ShapedLineKey, ShapedLine>(ShapedLineKey{text, font}, kShapedLinesKept, [&] {
        const QFontMetricsF metrics(font);
        ShapedLine shaped{QStaticText(text), metrics.horizontalAdvance(text), metrics.height()};
        shaped.line.setTextFormat(Qt::PlainText);
        shaped.line.prepare(QTransform(), font);
        return shaped;
    });
}

constexpr qsizetype kElidedLinesKept = 4096;

struct ElidedLineKey {
    QString text;
    QFont font;
    int width = 0;
    friend bool operator==(const ElidedLineKey &, const ElidedLineKey &) = default;
};

size_t qHash(const ElidedLineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width);
}
} // namespace

double shapedWidth(const QString &text, const QFont &font)
{
    return keptLine(text, font).advance;
}

void drawShapedLine(QPainter &painter, const QRectF &box, Qt::Alignment alignment, const QString &text, const QFont &font)
{
    // Placed the way drawText places a line: on its advance and the font's unrounded height, so
    // the baseline lands on the same fraction of a pixel.
    const ShapedLine &shaped = keptLine(text, font);
    double x = box.left();
    if (alignment & Qt::AlignHCenter)
        x = box.center().x() - shaped.advance / 2;
    else if (alignment & Qt::AlignRight)
        x = box.right() - shaped.advance;
    painter.setFont(font);
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - shaped.height) / 2), shaped.line);
}

void drawElidedLine(QPainter &painter, const QRect &box, Qt::Alignment alignment, const QString &whole, const QFont &font)
{
    const QString text = capLineText(whole);
    const QString &cut = keptValue<ElidedLineKey, QString>(ElidedLineKey{text, font, box.width()}, kElidedLinesKept, [&] {
        return QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width());
    });
    drawShapedLine(painter, QRectF(box), alignment, cut, font);
}
