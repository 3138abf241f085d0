/*
 * Runs one number, the progress, from 0 to 1 and turns it into a radius and an opacity only when
 * painting. start() stores the press and restarts the animation, and each step emits changed() so
 * the owner can call paint() again. A progress of 1 means idle, which is also the state before the
 * first start().
 */
#include "widgets/ink_ripple.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kDurationMs = 320;
// The disc reaches the shape's far corner at this point of the animation and fades after it.
constexpr double kSpreadShare = 0.6;
} // namespace

InkRipple::InkRipple(QObject *parent) : QObject(parent), _animation(new QVariantAnimation(this))
{
    _animation->setDuration(kDurationMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _progress = value.toDouble();
        Q_EMIT changed();
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        _progress = 1.0;
        Q_EMIT changed();
    });
}

void InkRipple::start(QPointF center, const QPainterPath &shape, const QColor &color)
{
    _center = center;
    _shape = shape;
    _color = color;
    _progress = 0.0;
    // Starting a running animation does nothing, so it is stopped first to let a second press
    // begin again from 0.
    _animation->stop();
    _animation->start();
    Q_EMIT changed();
}

bool InkRipple::isActive() const
{
    return _progress < 1.0;
}

void InkRipple::paint(QPainter &painter) const
{
    if (!isActive() || _shape.isEmpty())
        return;
    const QRectF bounds = _shape.boundingRect();
    double reach = 0;
    // The farthest corner counts: in a 100 by 40 shape a press at the top left corner needs about
    // 108, one at the centre about 54.
    for (const QPointF corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
        reach = std::max(reach, std::hypot(corner.x() - _center.x(), corner.y() - _center.y()));
    const double spread = std::min(1.0, _progress / kSpreadShare);
    const double fade = _progress <= kSpreadShare ? 1.0 : 1.0 - (_progress - kSpreadShare) / (1.0 - kSpreadShare);
    // Grows fast, then slows: at progress 0.3 the spread is 0.5 and the radius 87.5 % of the
    // reach. At 0.8 the disc is full and the fade is 0.5.
    const double radius = reach * (1.0 - std::pow(1.0 - spread, 3));
    QColor color = _color;
    color.setAlphaF(static_cast<float>(_color.alphaF() * fade));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip the owner has already set on the painter.
    painter.setClipPath(_shape, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(_center, radius, radius);
    painter.restore();
}

QColor InkRipple::pressColor(bool dark)
{
    return QColor::fromRgba(dark ? 0x14FFFFFF : 0x0F000000);
}
