/*
 * Lays out the composer's parts in one row and paints the rounded plate behind them. The layout
 * makes the pill the parent of the widgets it is given, and clicks on the two icon buttons are
 * passed on as signals. The constructor and paintEvent() must work out the same margin, or the
 * parts would no longer sit on the plate.
 */
#include "features/chats/ui/chat_view/desktop_message_composer_pill.h"

#include "features/chats/ui/chat_view/composer_glyphs.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

QToolButton *iconButton(ComposerGlyph glyph, const QString &tooltip, bool dark)
{
    auto *button = new QToolButton;
    const QColor ink = dark ? QColor::fromRgbF(1, 1, 1, 0.7) : QColor(0x54, 0x65, 0x6F);
    // Asked for at a ratio of 2 whatever the screen, so pills of the same theme share one cached
    // pixmap.
    button->setIcon(QIcon(ComposerGlyphs::pixmap(glyph, DesktopMessageComposerPill::kIconSize, ink, 2.0)));
    button->setIconSize(QSize(DesktopMessageComposerPill::kIconSize, DesktopMessageComposerPill::kIconSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(DesktopMessageComposerPill::kButtonWidth, DesktopMessageComposerPill::kMinHeight);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

} // namespace

DesktopMessageComposerPill::DesktopMessageComposerPill(bool dark, QWidget *inputField, DesktopComposerTrailingAction *trailingAction, QWidget *parent)
    : QWidget(parent), _dark(dark), _emoji(iconButton(ComposerGlyph::emoji, QStringLiteral("Emoji"), dark)),
      _attach(iconButton(ComposerGlyph::attach, QStringLiteral("Attach"), dark))
{
    setObjectName(QStringLiteral("DesktopMessageComposerPill"));
    auto *row = new QHBoxLayout(this);
    const int m = dark ? 0 : kShadowMargin;
    row->setContentsMargins(m + 4, m, m + 2, m);
    row->setSpacing(0);
    // Bottom alignment keeps the buttons on the lowest line when the field grows taller.
    row->addWidget(_emoji, 0, Qt::AlignBottom);
    row->addWidget(_attach, 0, Qt::AlignBottom);
    row->addWidget(inputField, 1, Qt::AlignVCenter);
    row->addWidget(trailingAction, 0, Qt::AlignBottom);
    // The shadow's room comes on top: 52 + 2 * 3 = 58 px in light, 52 in dark.
    setMinimumHeight(kMinHeight + 2 * m);
    connect(_emoji, &QToolButton::clicked, this, [this] { Q_EMIT emojiPressed(_emoji); });
    connect(_attach, &QToolButton::clicked, this, [this] { Q_EMIT attachPressed(_attach); });
}

void DesktopMessageComposerPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius of 26 is half the minimum height, so a pill of one line ends in half circles.
    const double radius = composerBorderRadius();
    const int m = _dark ? 0 : kShadowMargin;
    const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
    if (_dark) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2A, 0x39, 0x42));
        painter.drawRoundedRect(box, radius, radius);
        return;
    }
    // Two soft shadows: a wide one 2 px down and a tight one 1 px down.
    painter.setPen(Qt::NoPen);
    // Each pass is faint, but the three overlap, so the shade is strongest near the plate and
    // thins outwards.
    for (int i = 3; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i + 1, i, i), radius + i, radius + i);
    }
    painter.setBrush(QColor(0, 0, 0, 10));
    painter.drawRoundedRect(box.translated(0, 1), radius, radius);
    // The plate goes on last and covers the middle of the shadows, leaving just their edges
    // visible.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, radius, radius);
}
