/*
 * Shows and handles the single button at the composer's end, which is either send or the
 * microphone. The view sets the two flags; a change of _showSend restarts the animation, whose
 * value becomes _fade, and paintEvent() blends the outgoing and incoming buttons with it. Clicks
 * follow the flags at once, even in mid-fade. While recording, nothing is painted and clicks emit
 * no signal.
 */
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"

#include "features/chats/ui/chat_view/composer_glyphs.h"
#include "widgets/desktop_shell_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kIconSize = 22;
constexpr int kSendIconSize = 20;
} // namespace

DesktopComposerTrailingAction::DesktopComposerTrailingAction(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("DesktopComposerTrailingAction"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Record voice message"));
    setAccessibleName(QStringLiteral("Record voice message"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    _animation->setDuration(kFadeMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _fade = value.toDouble();
        update();
    });
}

QString DesktopComposerTrailingAction::currentKey() const
{
    // Recording wins over _showSend, which keeps its value and counts again afterwards.
    if (_recording)
        return {};
    return _showSend ? QStringLiteral("send") : QStringLiteral("mic");
}

QSize DesktopComposerTrailingAction::sizeHint() const
{
    return _recording ? QSize(kRecordingWidth, kCellHeight) : QSize(kCellWidth, kCellHeight);
}

void DesktopComposerTrailingAction::setShowSend(bool showSend)
{
    if (showSend == _showSend)
        return;
    _showSend = showSend;
    // Send has no tooltip, but it still gets an accessible name so that screen readers can
    // announce it.
    const QString tip = showSend ? QString() : QStringLiteral("Record voice message");
    setToolTip(tip);
    setAccessibleName(showSend ? QStringLiteral("Send") : tip);
    _fade = 0;
    // Qt ignores start() on a running animation, so it is stopped first. A change in mid-fade
    // therefore begins again from 0, with the outgoing button at full strength.
    _animation->stop();
    _animation->start();
    update();
}

void DesktopComposerTrailingAction::setRecording(bool recording)
{
    if (recording == _recording)
        return;
    _recording = recording;
    setCursor(recording ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Only the width changes, from 44 to 4 px and back; the height stays 52, so the row doesn't
    // jump.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

void DesktopComposerTrailingAction::paintButton(QPainter &painter, bool send, double opacity) const
{
    // At rest _fade is 1, so the outgoing button has opacity 0 and is skipped here.
    if (opacity <= 0)
        return;
    painter.setOpacity(opacity);
    const QRectF cell(0, 0, kCellWidth, kCellHeight);
    if (send) {
        const QRectF circle(cell.center().x() - kSendDiameter / 2.0, cell.center().y() - kSendDiameter / 2.0, kSendDiameter, kSendDiameter);
        painter.setPen(Qt::NoPen);
        QColor fill = QColor::fromRgba(DesktopShellColors::accent);
        if (_hovered)
            fill = fill.lighter(112);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        // In the 44 by 52 cell the circle spans 2 to 42 across, and the icon starts at 22 - 10 + 1
        // = 13, one pixel right of centred.
        const QRectF icon(circle.center().x() - kSendIconSize / 2.0 + 1, circle.center().y() - kSendIconSize / 2.0, kSendIconSize, kSendIconSize);
        ComposerGlyphs::paint(painter, ComposerGlyph::send, icon, Qt::white);
        return;
    }
    const QColor ink = _dark ? QColor::fromRgbF(1, 1, 1, 0.7) : QColor(0x54, 0x65, 0x6F);
    const QRectF icon(cell.center().x() - kIconSize / 2.0, cell.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    ComposerGlyphs::paint(painter, ComposerGlyph::microphone, icon, ink);
}

void DesktopComposerTrailingAction::paintEvent(QPaintEvent *)
{
    if (_recording)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With just two buttons, the outgoing one is simply the opposite of the current one. Halfway
    // through, at 75 ms, both are drawn at 0.5.
    paintButton(painter, !_showSend, 1.0 - _fade);
    paintButton(painter, _showSend, _fade);
}

void DesktopComposerTrailingAction::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press is what makes Qt deliver the release to this widget; a press not
    // accepted goes on to the parent.
    event->setAccepted(!_recording && event->button() == Qt::LeftButton);
}

void DesktopComposerTrailingAction::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the button cancels the click.
    if (_recording || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (_showSend)
        Q_EMIT sendPressed();
    else
        Q_EMIT recordPressed();
}

void DesktopComposerTrailingAction::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void DesktopComposerTrailingAction::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}
