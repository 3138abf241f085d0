/*
 * Lays out a card of safety advice with two actions, blocking the person and hiding the card. It
 * carries out neither: each button's click is passed on as a signal for the owner to act on.
 * Colours are chosen from the theme flag given at construction, and the background is painted by
 * hand to round just the top corners.
 */
#include "features/chats/ui/chat_view/peer_safety_sheet.h"

#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/styled_label.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 560;
const QColor kBlockRed(0xE5, 0x39, 0x35);

QColor ink(bool dark)
{
    return dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
}

QLabel *paragraph(const QString &text, const TextStyle &style)
{
    QLabel *label = styledLabel(text, style);
    label->setWordWrap(true);
    return label;
}

// Returns a button without a parent; adding it to the sheet's layout gives it one, and with that
// an owner.
QPushButton *entry(ShellGlyph glyph, const QColor &iconColor, const QString &text, bool dark)
{
    auto *button = new QPushButton(QIcon(ShellGlyphs::pixmap(glyph, 22, iconColor)), text);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 4px; border: none; color: %1; font-size: 15px; }"
                                         "QPushButton:hover { background: %2; border-radius: 8px; }")
                              .arg(ink(dark).name(), dark ? QStringLiteral("#1F2C34") : QStringLiteral("#F0F2F5")));
    return button;
}

} // namespace

PeerSafetySheet::PeerSafetySheet(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _block(entry(ShellGlyph::remove, kBlockRed, QStringLiteral("Block this person"), dark)),
      _hide(entry(ShellGlyph::close, ink(dark), QStringLiteral("Hide this card"), dark))
{
    setObjectName(QStringLiteral("PeerSafetySheet"));
    setMaximumWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    column->addWidget(paragraph(QStringLiteral("Safety tools"), DesktopTypography::_sans(ink(dark), 700, 22)));
    const TextStyle body = DesktopTypography::_sans(dark ? QColor(0xB6, 0xC0, 0xC6) : QColor(0x3B, 0x4A, 0x54), 400, 14.5);
    column->addWidget(paragraph(QStringLiteral("Only chat with people you trust. If someone asks for money, codes, or personal details, be careful."), body));
    column->addWidget(paragraph(QStringLiteral("You can block this person to stop messages and calls from them."), body));
    column->addSpacing(4);
    column->addWidget(_block);
    column->addWidget(_hide);
    connect(_block, &QPushButton::clicked, this, &PeerSafetySheet::blockChosen);
    connect(_hide, &QPushButton::clicked, this, &PeerSafetySheet::hideChosen);
}

QSize PeerSafetySheet::sizeHint() const
{
    // The wrapped paragraphs grow taller as they get narrower, so the height is asked of the
    // layout for the same width that is returned.
    return {kWidth, layout()->heightForWidth(kWidth)};
}

void PeerSafetySheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Top corners rounded 16, flush with the window's bottom edge.
    QPainterPath shape;
    const QRectF r = rect();
    // The shape reaches 16 px below the widget, so its lower rounding is clipped away. On a sheet
    // 300 high it ends at 316, and the lower corners begin to curve just at 300, which leaves the
    // visible bottom square.
    shape.addRoundedRect(r.adjusted(0, 0, 0, 16), 16, 16);
    p.fillPath(shape, _dark ? QColor(0x1F, 0x2C, 0x34) : QColor(Qt::white));
}
