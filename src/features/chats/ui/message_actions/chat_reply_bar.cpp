/*
 * Paints the bar that shows what is being answered and fits its height to its content. setTarget
 * stores the name and the preview, refits and repaints. The kind chooses the mark on the left: a
 * strip for a message, a glyph for the other two. fitHeight and paintEvent each work out whether
 * there is a second line, by the same test, so a change to one has to be made in the other too.
 */
#include "features/chats/ui/message_actions/chat_reply_bar.h"

#include "features/chats/ui/message_actions/chat_bar_close_button.h"
#include "utils/text_cap.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QPainter>

namespace {

constexpr int kSideInset = 16;
constexpr int kVerticalInset = 8;
constexpr int kStripWidth = 3;
constexpr int kStripHeight = 40;
constexpr int kIconSize = 20;
constexpr int kCloseSize = ChatBarCloseButton::kSize;

} // namespace

ChatReplyBar::ChatReplyBar(bool dark, Kind kind, QWidget *parent) : QWidget(parent), _dark(dark), _kind(kind), _close(new ChatBarCloseButton(dark, QStringLiteral("Cancel reply"), this))
{
    setObjectName(QStringLiteral("ChatReplyBar"));
    _close->setObjectName(QStringLiteral("replyBarClose"));
    // No preview is set yet, so a bar that is not of the message kind starts at its one-line
    // height until setTarget refits it.
    fitHeight();
    connect(_close, &QAbstractButton::clicked, this, &ChatReplyBar::closeRequested);
}

// A message's bar is as tall as its strip; the others as their lines.
void ChatReplyBar::fitHeight()
{
    const bool twoLines = _kind == Kind::message || !_preview.trimmed().isEmpty();
    // With the insets and the rule, a message gives 40 + 16 + 1 = 57 and another kind with a
    // preview gives 36 + 17 = 53. Without a preview the close button sets the height.
    const int content = _kind == Kind::message ? kStripHeight : (twoLines ? 36 : kCloseSize);
    setFixedHeight(content + 2 * kVerticalInset + 1);
}

QString ChatReplyBar::previewOf(const QString &body, bool hasAttachments)
{
    if (body.isEmpty())
        return hasAttachments ? QStringLiteral("Attachment") : QStringLiteral("Message");
    return shortenWithDots(body, kPreviewChars, kPreviewChars);
}

void ChatReplyBar::setTarget(const QString &name, const QString &preview)
{
    _name = name;
    _preview = preview;
    fitHeight();
    // Needed even after the refit: when the height stays the same, no resize follows to bring a
    // repaint.
    update();
}

void ChatReplyBar::resizeEvent(QResizeEvent *)
{
    _close->move(width() - kSideInset - kCloseSize, (height() - kCloseSize) / 2);
}

void ChatReplyBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _dark ? QColor(0x11, 0x1B, 0x21) : QColor(0xF0, 0xF2, 0xF5));
    p.fillRect(QRect(0, 0, width(), 1), _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF));
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    const int top = kVerticalInset + 1;
    // For a message this is 57 - 9 - 8 = 40, exactly the height of the strip.
    const int inner = height() - top - kVerticalInset;
    int left = kSideInset;
    if (_kind == Kind::message) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(left, top, kStripWidth, kStripHeight), 2, 2);
        left += kStripWidth + 10;
    } else {
        const ShellGlyph icon = _kind == Kind::status ? ShellGlyph::story : ShellGlyph::groups;
        ShellGlyphs::paint(p, icon, QRectF(left, top + (inner - kIconSize) / 2.0, kIconSize, kIconSize), accent);
        left += kIconSize + 10;
    }
    const int textWidth = std::max(width() - left - kSideInset - kCloseSize - 8, 10);
    const bool message = _kind == Kind::message;
    const bool detail = message || !_preview.trimmed().isEmpty();
    QFont nameFont(DesktopTypography::fontFamily());
    nameFont.setPixelSize(message ? 12 : 13);
    nameFont.setWeight(QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(message ? accent : (_dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21)));
    // With a second line the rows start 2 and 20 pixels below the top, each 18 high, which centres
    // them on the 40-pixel strip. A lone name is centred over the full inner height.
    const QRect nameRow = detail ? QRect(left, top + 2, textWidth, 18) : QRect(left, top, textWidth, inner);
    p.drawText(nameRow, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(capLineText(_name), Qt::ElideRight, textWidth));
    if (!detail)
        return;
    QFont bodyFont(DesktopTypography::fontFamily());
    bodyFont.setPixelSize(12);
    p.setFont(bodyFont);
    p.setPen(_dark ? QColor(0x86, 0x96, 0xA0) : QColor(0x66, 0x77, 0x81));
    p.drawText(QRect(left, top + 20, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bodyFont).elidedText(_preview, Qt::ElideRight, textWidth));
}
