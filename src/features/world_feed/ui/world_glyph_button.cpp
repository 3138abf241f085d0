/*
 * Draws a square button whose icon comes from a callable given at construction, so one class
 * serves any glyph. Hover, enabled and busy state are read at paint time, and a looping animation
 * supplies the phase of the ring that replaces the icon while busy.
 */
#include "features/world_feed/ui/world_glyph_button.h"

#include "features/world_feed/ui/world_feed_glyphs.h"

#include <QPainter>
#include <QVariantAnimation>

WorldGlyphButton::WorldGlyphButton(Glyph glyph, QColor color, int size, QWidget *parent)
    : QAbstractButton(parent), _glyph(std::move(glyph)), _color(std::move(color)), _size(size), _spin(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _spin->setDuration(1000);
    _spin->setLoopCount(-1);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _phase = value.toDouble();
        update();
    });
}

void WorldGlyphButton::setBusy(bool busy)
{
    _busy = busy;
    // Disabling blocks further clicks while busy; ending the busy state enables the button, even
    // if it was disabled before.
    setEnabled(!busy);
    if (busy)
        _spin->start();
    else
        _spin->stop();
    update();
}

void WorldGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_hovered && isEnabled()) {
        QColor wash = _color;
        wash.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // Scales with the button: at size 40 the inset is 9.6 and the glyph box 20.8 wide.
    const double inset = _size * 0.24;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor ink = _color;
    // Returns before the dimming below, so the ring keeps its full colour though a busy button is
    // disabled.
    if (_busy) {
        WorldFeedGlyphs::spinner(painter, box.adjusted(2, 2, -2, -2), ink, _phase);
        return;
    }
    if (!isEnabled())
        ink.setAlphaF(0.4);
    _glyph(painter, box, ink);
}

void WorldGlyphButton::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void WorldGlyphButton::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}
