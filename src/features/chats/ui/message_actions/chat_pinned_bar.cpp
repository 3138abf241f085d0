/*
 * Draws a two-line strip of fixed height for a pinned message and turns clicks on it into two
 * signals. The constructor ties the child button to unpinRequested, resizeEvent keeps that button
 * at the right edge, and a left click on the rest of the bar emits jumpRequested. setPreview only
 * stores the text and schedules a repaint; paintEvent works out the whole layout from the current
 * size each time.
 */
#include "features/chats/ui/message_actions/chat_pinned_bar.h"

#include "features/chats/ui/message_actions/chat_bar_close_button.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

struct PinnedBarMetrics {
    static constexpr int sideInset = 16;
    static constexpr int verticalInset = 6;
    static constexpr int iconSize = 20;
    static constexpr int iconGap = 10;
    static constexpr int lineHeight = 18;
};

} // namespace

ChatPinnedBar::ChatPinnedBar(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _unpin(new ChatBarCloseButton(dark, QStringLiteral("Unpin message"), this))
{
    setObjectName(QStringLiteral("ChatPinnedBar"));
    _unpin->setObjectName(QStringLiteral("pinnedBarUnpin"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Go to the pinned message"));
    // Two 18-pixel lines and two 6-pixel insets make 48; the last pixel is for the rule at the
    // bottom, so the bar is 49 high.
    setFixedHeight(2 * PinnedBarMetrics::lineHeight + 2 * PinnedBarMetrics::verticalInset + 1);
    connect(_unpin, &QAbstractButton::clicked, this, &ChatPinnedBar::unpinRequested);
}

void ChatPinnedBar::setPreview(const QString &preview)
{
    _preview = preview;
    update();
}

void ChatPinnedBar::resizeEvent(QResizeEvent *)
{
    _unpin->move(width() - PinnedBarMetrics::sideInset - ChatBarCloseButton::kSize, (height() - 1 - ChatBarCloseButton::kSize) / 2);
}

void ChatPinnedBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so the rect test drops a press that was dragged off the bar.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT jumpRequested();
}

void ChatPinnedBar::paintEvent(QPaintEvent *)
{
    using M = PinnedBarMetrics;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _dark ? QColor(0x11, 0x1B, 0x21) : QColor(0xF0, 0xF2, 0xF5));
    // The rule sits under the bar: the history starts below it.
    p.fillRect(QRect(0, height() - 1, width(), 1), _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF));
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    const int inner = height() - 1;
    ShellGlyphs::paint(p, ShellGlyph::pin, QRectF(M::sideInset, (inner - M::iconSize) / 2.0, M::iconSize, M::iconSize), accent);
    const int left = M::sideInset + M::iconSize + M::iconGap;
    // Keeps 8 pixels between the text and the button, and never goes below 10, so a very narrow
    // bar still gives the text a positive width.
    const int textWidth = std::max(width() - left - M::sideInset - ChatBarCloseButton::kSize - 8, 10);
    const int top = (inner - 2 * M::lineHeight) / 2;

    QFont titleFont(DesktopTypography::fontFamily());
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(accent);
    p.drawText(QRect(left, top, textWidth, M::lineHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pinned message"));

    QFont bodyFont(DesktopTypography::fontFamily());
    bodyFont.setPixelSize(13);
    p.setFont(bodyFont);
    p.setPen(_dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21));
    p.drawText(QRect(left, top + M::lineHeight, textWidth, M::lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bodyFont).elidedText(_preview, Qt::ElideRight, textWidth));
}
