/*
 * Fades a chevron button in and out and plays a ripple when it is pressed. setShown() switches
 * mouse handling at once and starts the fade; each animation step stores _opacity and asks for a
 * repaint, and paintEvent draws with the stored value.
 */
#include "widgets/desktop_hover_chevron_button.h"

#include "widgets/desktop_chat_list_item_shell.h"
#include "widgets/ink_ripple.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

DesktopHoverChevronButton::DesktopHoverChevronButton(const QString &label, bool dark, bool flat, QWidget *parent)
    : QAbstractButton(parent), _dark(dark), _flat(flat), _fade(new QVariantAnimation(this)), _ripple(new InkRipple(this))
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(DesktopHoverChevron::boxSize(flat));
    // Matches _shown starting as false: setShown(false) on a new button returns early and would
    // not set this.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _fade->setDuration(120);
    _fade->setEasingCurve(QEasingCurve::OutQuad);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toDouble();
        update();
    });
    connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
}

QSize DesktopHoverChevronButton::sizeHint() const
{
    return DesktopHoverChevron::boxSize(_flat);
}

void DesktopHoverChevronButton::setShown(bool shown)
{
    if (shown == _shown)
        return;
    _shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    _fade->stop();
    // Starts from the opacity reached so far, so a fade reversed at 0.4 goes on from 0.4 instead
    // of jumping.
    _fade->setStartValue(_opacity);
    _fade->setEndValue(shown ? 1.0 : 0.0);
    _fade->start();
}

void DesktopHoverChevronButton::mousePressEvent(QMouseEvent *event)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    _ripple->start(event->position(), shape, InkRipple::pressColor(_dark));
    QAbstractButton::mousePressEvent(event);
}

void DesktopHoverChevronButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DesktopHoverChevron::paint(p, QRectF(rect()), _dark, _flat, _opacity);
    // A ripple still running when the chevron has faded out is not drawn on its own.
    if (_opacity > 0)
        _ripple->paint(p);
}
