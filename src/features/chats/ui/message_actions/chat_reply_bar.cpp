#include "features/chats/ui/message_actions/chat_reply_bar.h"

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QAbstractButton>
#include <QPainter>

namespace {

constexpr int kSideInset = 16;
constexpr int kVerticalInset = 8;
constexpr int kStripWidth = 3;
constexpr int kStripHeight = 40;
constexpr int kCloseSize = 28;

class CloseButton : public QAbstractButton {
public:
    CloseButton(bool dark, QWidget *parent) : QAbstractButton(parent), _dark(dark)
    {
        setObjectName(QStringLiteral("replyBarClose"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kCloseSize, kCloseSize);
        setToolTip(QStringLiteral("Cancel reply"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ShellGlyphs::paint(p, ShellGlyph::close, QRectF(4, 4, 20, 20), _dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x54, 0x65, 0x6F));
    }

private:
    bool _dark;
};

} // namespace

ChatReplyBar::ChatReplyBar(bool dark, QWidget *parent) : QWidget(parent), _dark(dark), _close(new CloseButton(dark, this))
{
    setObjectName(QStringLiteral("ChatReplyBar"));
    setFixedHeight(kStripHeight + 2 * kVerticalInset + 1);
    connect(_close, &QAbstractButton::clicked, this, &ChatReplyBar::closeRequested);
}

QString ChatReplyBar::previewOf(const QString &body, bool hasAttachments)
{
    if (body.isEmpty())
        return hasAttachments ? QStringLiteral("Attachment") : QStringLiteral("Message");
    if (body.size() > kPreviewChars)
        return body.left(kPreviewChars) + QStringLiteral("...");
    return body;
}

void ChatReplyBar::setTarget(const QString &name, const QString &preview)
{
    _name = name;
    _preview = preview;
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
    const QRectF strip(kSideInset, kVerticalInset + 1, kStripWidth, kStripHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(strip, 2, 2);
    const int left = kSideInset + kStripWidth + 10;
    const int textWidth = std::max(width() - left - kSideInset - kCloseSize - 8, 10);
    QFont nameFont(DesktopTypography::fontFamily());
    nameFont.setPixelSize(12);
    nameFont.setWeight(QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(accent);
    p.drawText(QRect(left, kVerticalInset + 3, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(_name, Qt::ElideRight, textWidth));
    QFont bodyFont(DesktopTypography::fontFamily());
    bodyFont.setPixelSize(12);
    p.setFont(bodyFont);
    p.setPen(_dark ? QColor(0x86, 0x96, 0xA0) : QColor(0x66, 0x77, 0x81));
    p.drawText(QRect(left, kVerticalInset + 21, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bodyFont).elidedText(_preview, Qt::ElideRight, textWidth));
}
