#include "features/chats/ui/attach/attach_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace AttachGlyphs {

void paint(QPainter &p, AttachGlyph glyph, const QRectF &box, const QColor &color)
{
    const double side = qMin(box.width(), box.height());
    const QRectF sq(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double u = side / 24.0;
    auto at = [&](double x, double y) { return QPointF(sq.left() + x * u, sq.top() + y * u); };
    auto rect = [&](double x1, double y1, double x2, double y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(color, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto fill = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    };
    switch (glyph) {
    case AttachGlyph::photoLibrary:
        p.drawRoundedRect(rect(7, 3, 21, 17), 1.5 * u, 1.5 * u);
        p.drawPolyline(QPolygonF({at(3, 7), at(3, 21), at(17, 21)}));
        p.drawPolyline(QPolygonF({at(8.5, 15), at(12, 10.5), at(14.5, 13.5), at(16, 12), at(19.5, 15)}));
        break;
    case AttachGlyph::camera: {
        QPainterPath body;
        body.moveTo(at(3, 8));
        body.lineTo(at(7, 8));
        body.lineTo(at(9, 5));
        body.lineTo(at(15, 5));
        body.lineTo(at(17, 8));
        body.lineTo(at(21, 8));
        body.lineTo(at(21, 19));
        body.lineTo(at(3, 19));
        body.closeSubpath();
        p.drawPath(body);
        p.drawEllipse(at(12, 13.2), 3.6 * u, 3.6 * u);
        break;
    }
    case AttachGlyph::document:
    case AttachGlyph::file: {
        QPainterPath page;
        page.moveTo(at(6, 2.5));
        page.lineTo(at(14, 2.5));
        page.lineTo(at(19, 7.5));
        page.lineTo(at(19, 21.5));
        page.lineTo(at(6, 21.5));
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({at(14, 2.5), at(14, 7.5), at(19, 7.5)}));
        if (glyph == AttachGlyph::document) {
            p.drawLine(at(9, 12), at(16, 12));
            p.drawLine(at(9, 15.5), at(16, 15.5));
            p.drawLine(at(9, 19), at(13.5, 19));
        }
        break;
    }
    case AttachGlyph::audioTrack:
        p.drawLine(at(15, 4), at(15, 16.5));
        p.drawLine(at(15, 4), at(20, 5.5));
        p.drawEllipse(at(11.5, 17), 3.5 * u, 3 * u);
        break;
    case AttachGlyph::locationPin: {
        QPainterPath pin;
        pin.moveTo(at(12, 22));
        pin.cubicTo(at(12, 22), at(4.5, 14.5), at(4.5, 9.5));
        pin.cubicTo(at(4.5, 5.3), at(7.9, 2), at(12, 2));
        pin.cubicTo(at(16.1, 2), at(19.5, 5.3), at(19.5, 9.5));
        pin.cubicTo(at(19.5, 14.5), at(12, 22), at(12, 22));
        p.drawPath(pin);
        p.drawEllipse(at(12, 9.5), 2.6 * u, 2.6 * u);
        break;
    }
    case AttachGlyph::contactCard:
        p.drawRoundedRect(rect(2.5, 4.5, 21.5, 19.5), 2 * u, 2 * u);
        p.drawEllipse(at(8.5, 10), 2.2 * u, 2.2 * u);
        p.drawArc(rect(4.5, 13, 12.5, 19.5), 20 * 16, 140 * 16);
        p.drawLine(at(14.5, 9.5), at(18.5, 9.5));
        p.drawLine(at(14.5, 13), at(18.5, 13));
        break;
    case AttachGlyph::pollChart:
        p.drawRoundedRect(rect(3, 3, 21, 21), 2 * u, 2 * u);
        p.drawLine(at(8, 17), at(8, 11));
        p.drawLine(at(12, 17), at(12, 7));
        p.drawLine(at(16, 17), at(16, 13));
        break;
    case AttachGlyph::taskDone:
        p.drawRoundedRect(rect(4, 4, 20, 21), 2 * u, 2 * u);
        p.drawLine(at(9, 2.5), at(15, 2.5));
        p.drawPolyline(QPolygonF({at(8, 13), at(11, 16), at(16.5, 10)}));
        break;
    case AttachGlyph::wallet:
        p.drawRoundedRect(rect(3, 6, 21, 20), 2 * u, 2 * u);
        p.drawLine(at(5, 6), at(16, 3));
        p.drawRoundedRect(rect(15, 11, 21, 15), 1 * u, 1 * u);
        break;
    case AttachGlyph::brokenImage:
        p.drawPolyline(QPolygonF({at(3, 11), at(3, 3), at(21, 3), at(21, 10), at(17, 13), at(13, 10), at(9, 13), at(5, 10), at(3, 11)}));
        p.drawPolyline(QPolygonF({at(3, 15), at(3, 21), at(21, 21), at(21, 14), at(17, 17), at(13, 14), at(9, 17), at(5, 14), at(3, 15)}));
        break;
    case AttachGlyph::videoCamera:
        p.drawRoundedRect(rect(2.5, 6, 15.5, 18), 2 * u, 2 * u);
        p.drawPolygon(QPolygonF({at(15.5, 10.5), at(21.5, 7), at(21.5, 17), at(15.5, 13.5)}));
        break;
    case AttachGlyph::stackedRows:
        p.drawRoundedRect(rect(3, 4, 21, 10), 1.5 * u, 1.5 * u);
        p.drawRoundedRect(rect(3, 14, 21, 20), 1.5 * u, 1.5 * u);
        break;
    case AttachGlyph::play:
        fill();
        p.drawPolygon(QPolygonF({at(8, 5), at(19, 12), at(8, 19)}));
        break;
    case AttachGlyph::pause:
        fill();
        p.drawRect(rect(6.5, 5, 10, 19));
        p.drawRect(rect(14, 5, 17.5, 19));
        break;
    case AttachGlyph::trash:
        p.drawLine(at(4, 6.5), at(20, 6.5));
        p.drawPolyline(QPolygonF({at(9, 6.5), at(9.5, 3.5), at(14.5, 3.5), at(15, 6.5)}));
        p.drawPolyline(QPolygonF({at(6, 6.5), at(7, 21), at(17, 21), at(18, 6.5)}));
        p.drawLine(at(10, 10.5), at(10, 17));
        p.drawLine(at(14, 10.5), at(14, 17));
        break;
    case AttachGlyph::checkCircle: {
        fill();
        p.drawEllipse(at(12, 12), 10 * u, 10 * u);
        QPen mark(QColor(Qt::white), 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({at(7.5, 12.5), at(10.5, 15.5), at(16.5, 9)}));
        break;
    }
    case AttachGlyph::radioCircle:
        p.drawEllipse(at(12, 12), 9 * u, 9 * u);
        break;
    case AttachGlyph::close:
        p.drawLine(at(6, 6), at(18, 18));
        p.drawLine(at(18, 6), at(6, 18));
        break;
    case AttachGlyph::plus:
        p.drawLine(at(12, 5), at(12, 19));
        p.drawLine(at(5, 12), at(19, 12));
        break;
    case AttachGlyph::search:
        p.drawEllipse(at(10.5, 10.5), 6 * u, 6 * u);
        p.drawLine(at(15, 15), at(20.5, 20.5));
        break;
    }
    p.restore();
}

QPixmap pixmap(AttachGlyph glyph, int size, const QColor &color, double devicePixelRatio)
{
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, glyph, QRectF(0, 0, size, size), color);
    return image;
}

} // namespace AttachGlyphs
