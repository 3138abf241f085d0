/*
 * Provides the two strips that can stand at the foot of a group chat, both painted by one helper
 * as a flat ground with a line along the top. The join bar only reports a click; its owner runs
 * the request and reports progress back through setFollowing. Both take light or dark at
 * construction and keep it.
 */
#include "features/groups/ui/group_bottom_bars.h"

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

QColor groupFootGround(bool dark)
{
    return dark ? QColor(0x20, 0x2C, 0x33) : QColor(0xF0, 0xF2, 0xF5);
}

QColor groupFootBorder(bool dark)
{
    return dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF);
}

// The line is painted after the ground, which would otherwise cover it.
void paintGroupFoot(QWidget &widget, bool dark)
{
    QPainter painter(&widget);
    painter.fillRect(widget.rect(), groupFootGround(dark));
    painter.fillRect(QRect(0, 0, widget.width(), 1), groupFootBorder(dark));
}

} // namespace

// The button is created without a parent; adding it to the row hands it to this bar, which then
// deletes it.
JoinChannelBar::JoinChannelBar(bool dark, QWidget *parent) : QWidget(parent), _dark(dark), _button(new QPushButton(QStringLiteral("Join Channel")))
{
    setObjectName(QStringLiteral("JoinChannelBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 12);
    _button->setMinimumHeight(44);
    _button->setCursor(Qt::PointingHandCursor);
    _button->setFont(DesktopTypography::_sans(Qt::white, 600, 15).font);
    // The disabled rule repeats the accent so the button does not turn grey while a request runs.
    // The sheet names no font, which leaves the one set above in force.
    _button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; }"
                                          "QPushButton:disabled { background: %1; }")
                               .arg(QColor::fromRgba(DesktopShellColors::accent).name()));
    row->addWidget(_button);
    // A click changes nothing in the bar itself; the busy state begins when the owner calls
    // setFollowing(true).
    connect(_button, &QPushButton::clicked, this, [this] {
        if (!_following)
            Q_EMIT joinRequested();
    });
}

// The owner must also call this with false when a request fails, or the button stays disabled and
// without its label.
void JoinChannelBar::setFollowing(bool following)
{
    _following = following;
    _button->setEnabled(!following);
    // The ring drawn over the button stands for its label while the request runs.
    _button->setText(following ? QString() : QStringLiteral("Join Channel"));
    // paintEvent reads the flag, so a repaint is requested here.
    update();
}

void JoinChannelBar::paintEvent(QPaintEvent *)
{
    paintGroupFoot(*this, _dark);
    if (!_following)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPoint centre = _button->geometry().center();
    const QRectF ring(centre.x() - 10, centre.y() - 10, 20, 20);
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, 90 * 16, -270 * 16);
}

AdminOnlyNotice::AdminOnlyNotice(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("AdminOnlyNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    auto *label = new QLabel(kText);
    const TextStyle style = DesktopTypography::_sans(dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x66, 0x77, 0x81), 400, 13);
    label->setFont(style.font);
    // QLabel draws its text in the WindowText role. The palette is copied, changed and set back so
    // its other roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
}

void AdminOnlyNotice::paintEvent(QPaintEvent *)
{
    paintGroupFoot(*this, _dark);
}
