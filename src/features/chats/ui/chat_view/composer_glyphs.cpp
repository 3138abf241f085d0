#include "features/chats/ui/chat_view/composer_glyphs.h"

#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws a letter glyph (bold, italic…) in the shell font, filling most of the box.
void paintLetter(QPainter &p, const QRectF &box, const QString &text, bool italic, int weight, bool strike)
{
    QFont font(DesktopTypography::fontFamily());
    font.setPixelSize(qRound(box.height() * 0.8));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    font.setStrikeOut(strike);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

namespace ComposerGlyphs {

void paint(QPainter &p, ComposerGlyph glyph, const QRectF &box, const QColor &color)
{
    const double side = qMin(box.width(), box.height());
    const QRectF sq(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double u = side / 24.0; // the glyphs are drawn on a 24-unit grid
    auto at = [&](double x, double y) { return QPointF(sq.left() + x * u, sq.top() + y * u); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case ComposerGlyph::emoji: {
        p.drawEllipse(QRectF(at(2.5, 2.5), at(21.5, 21.5)));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(at(8.7, 9.5), 1.3 * u, 1.3 * u);
        p.drawEllipse(at(15.3, 9.5), 1.3 * u, 1.3 * u);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(at(7, 8), at(17, 17.5)), 200 * 16, 140 * 16);
        break;
    }
    case ComposerGlyph::attach: {
        QPainterPath clip;
        clip.moveTo(at(16.5, 6));
        clip.lineTo(at(16.5, 17));
        clip.arcTo(QRectF(at(7.5, 12.5), at(16.5, 21.5)), 0, -180);
        clip.lineTo(at(7.5, 5.5));
        clip.arcTo(QRectF(at(7.5, 2.5), at(13.5, 8.5)), 180, -180);
        clip.lineTo(at(13.5, 16.5));
        clip.arcTo(QRectF(at(10.5, 15), at(13.5, 18)), 0, -180);
        clip.lineTo(at(10.5, 7));
        p.translate(sq.center());
        p.rotate(40);
        p.translate(-sq.center());
        p.drawPath(clip);
        break;
    }
    case ComposerGlyph::send: {
        QPainterPath plane;
        plane.moveTo(at(3, 3.5));
        plane.lineTo(at(21.5, 12));
        plane.lineTo(at(3, 20.5));
        plane.lineTo(at(5.5, 12));
        plane.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(plane);
        break;
    }
    case ComposerGlyph::microphone:
        ShellGlyphs::paint(p, ShellGlyph::microphone, sq, color);
        break;
    case ComposerGlyph::bold:
        paintLetter(p, sq, QStringLiteral("B"), false, 800, false);
        break;
    case ComposerGlyph::italic:
        paintLetter(p, sq, QStringLiteral("I"), true, 500, false);
        break;
    case ComposerGlyph::strikethrough:
        paintLetter(p, sq, QStringLiteral("S"), false, 500, true);
        break;
    case ComposerGlyph::code:
        p.drawPolyline(QPolygonF{at(8, 6), at(2.5, 12), at(8, 18)});
        p.drawPolyline(QPolygonF{at(16, 6), at(21.5, 12), at(16, 18)});
        p.drawLine(at(13.5, 4.5), at(10.5, 19.5));
        break;
    case ComposerGlyph::close:
        p.drawLine(at(6, 6), at(18, 18));
        p.drawLine(at(18, 6), at(6, 18));
        break;
    case ComposerGlyph::cloudUpload: {
        QPainterPath cloud;
        cloud.moveTo(at(6.5, 19));
        cloud.arcTo(QRectF(at(1.5, 10), at(10.5, 19)), 270, -180);
        cloud.arcTo(QRectF(at(5, 4), at(17, 16)), 160, -150);
        cloud.arcTo(QRectF(at(14, 9), at(22.5, 19)), 80, -170);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(at(12, 17), at(12, 10.5));
        p.drawPolyline(QPolygonF{at(9, 13.5), at(12, 10.5), at(15, 13.5)});
        break;
    }
    }
    p.restore();
}

QPixmap pixmap(ComposerGlyph glyph, int size, const QColor &color, double devicePixelRatio)
{
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, glyph, QRectF(0, 0, size, size), color);
    return image;
}

} // namespace ComposerGlyphs
