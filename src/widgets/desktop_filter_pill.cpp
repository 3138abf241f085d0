/*
 * Draws a rounded filter button with a label and an optional count badge. setSelected switches the
 * colours at once and starts an animation whose single progress value eases opacity and scale.
 * sizeHint and paintEvent build the width from the same insets and gaps, so a change to one needs
 * the same change in the other. A press starts the ripple and then goes on to QAbstractButton; the
 * selection itself changes only through setSelected.
 */
#include "widgets/desktop_filter_pill.h"

#include "widgets/desktop_typography.h"
#include "widgets/ink_ripple.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int kHeight = 32;
constexpr int kInsetH = 16;
constexpr int kBadgeGap = 6;
constexpr double kFadedOpacity = 0.92;
constexpr double kShrunkScale = 0.98;

TextStyle labelStyle(bool selected, bool dark)
{
    const QColor color = selected ? QColor(Qt::white) : QColor::fromRgba(dark ? 0x99FFFFFF : 0xFF667781);
    return DesktopTypography::_sans(color, selected ? 600 : 500, 13, 1.0);
}

TextStyle badgeStyle(const QColor &color)
{
    return DesktopTypography::_sans(color, 600, 11, 1.0);
}

QSize badgeSize(const QString &text)
{
    const QFontMetrics metrics(badgeStyle(Qt::white).font);
    // Leaves 5 px on each side of the text and 1 px above and below.
    return {metrics.horizontalAdvance(text) + 10, metrics.height() + 2};
}
} // namespace

// Opacity and scale start at their final values, so a new pill appears without animating.
DesktopFilterPill::DesktopFilterPill(QString label, bool selected, bool dark, std::optional<int> count, QWidget *parent)
    : QAbstractButton(parent), _label(std::move(label)), _selected(selected), _dark(dark), _count(count),
      _opacity(selected ? 1.0 : kFadedOpacity), _scale(selected ? 1.0 : kShrunkScale), _animation(new QVariantAnimation(this)),
      _ripple(new InkRipple(this))
{
    connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    setFixedHeight(kHeight);
    _animation->setDuration(150);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // One progress value drives both: 0 is the faded look, 1 the selected one.
        const double t = v.toDouble();
        // Halfway, at 0.5, the opacity is 0.96 and the scale 0.99.
        _opacity = kFadedOpacity + (1.0 - kFadedOpacity) * t;
        _scale = kShrunkScale + (1.0 - kShrunkScale) * t;
        update();
    });
}

void DesktopFilterPill::setSelected(bool selected)
{
    // Setting the same state again must not replay the animation.
    if (selected == _selected)
        return;
    _selected = selected;
    _animation->stop();
    _animation->setStartValue(selected ? 0.0 : 1.0);
    _animation->setEndValue(selected ? 1.0 : 0.0);
    _animation->start();
    update();
}

QString DesktopFilterPill::badgeText() const
{
    // No count, zero and negative counts all give an empty text, which means no badge. 99 shows as
    // it is, 100 as "99+".
    if (!_count || *_count <= 0)
        return {};
    return *_count >= 100 ? QStringLiteral("99+") : QString::number(*_count);
}

QSize DesktopFilterPill::sizeHint() const
{
    // Measured in the selected weight whatever the state, so selecting a pill does not change its
    // width or move its neighbours.
    const QFontMetrics metrics(labelStyle(true, _dark).font);
    // A 40 px label gives 32 + 40 + 1 = 73; a badge with 14 px of text adds 6 + 24, making 103.
    int width = 2 * kInsetH + metrics.horizontalAdvance(_label) + 1;
    if (const QString badge = badgeText(); !badge.isEmpty())
        width += kBadgeGap + badgeSize(badge).width();
    return {width, kHeight};
}

void DesktopFilterPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_opacity);
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the pill shrink evenly towards its middle
    // instead of its top-left corner.
    p.translate(centre);
    p.scale(_scale, _scale);
    p.translate(-centre);

    const QRectF body = rect();
    const QColor fill = _selected ? QColor::fromRgba(0xFF008069) : QColor::fromRgba(_dark ? 0xFF2A3942 : 0xFFF0F2F5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(body, kHeight / 2.0, kHeight / 2.0);

    const TextStyle label = labelStyle(_selected, _dark);
    p.setFont(label.font);
    p.setPen(label.color);
    // Uses the current weight, unlike sizeHint, so the badge follows the label as it is drawn.
    const int labelWidth = QFontMetrics(label.font).horizontalAdvance(_label) + 1;
    p.drawText(QRectF(kInsetH, 0, labelWidth, kHeight), Qt::AlignVCenter | Qt::AlignLeft, _label);

    const QString badge = badgeText();
    if (badge.isEmpty()) {
        // The ripple goes on last in both paths, over the label and any badge, and shares the
        // pill's scale and opacity.
        _ripple->paint(p);
        return;
    }
    const QSize size = badgeSize(badge);
    const QRectF badgeRect(kInsetH + labelWidth + kBadgeGap, (kHeight - size.height()) / 2.0, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_selected ? 0x40FFFFFF : (_dark ? 0x3DFFFFFF : 0x1F000000)));
    p.drawRoundedRect(badgeRect, 10, 10);
    const TextStyle count = badgeStyle(_selected ? QColor(Qt::white) : label.color);
    p.setFont(count.font);
    p.setPen(count.color);
    p.drawText(badgeRect, Qt::AlignCenter, badge);
    _ripple->paint(p);
}

void DesktopFilterPill::mousePressEvent(QMouseEvent *event)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kHeight / 2.0, kHeight / 2.0);
    // A selected pill is green in either theme, so it takes the same press colour as a dark one.
    _ripple->start(event->position(), shape, InkRipple::pressColor(_dark || _selected));
    // The base class tracks the pressed state, and without this call clicked would not fire for
    // the mouse.
    QAbstractButton::mousePressEvent(event);
}
