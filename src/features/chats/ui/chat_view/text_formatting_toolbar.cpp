/*
 * Lays out a fixed-size bar of four format buttons and a close button, and paints its own rounded
 * box and soft shadow. A table drives the format buttons: each entry gives a tooltip, a glyph and
 * the key that a click passes on through formatRequested. The layout margins in the constructor
 * and the box in paintEvent use the same insets, so they must change together or the buttons drift
 * off the painted box.
 */
#include "features/chats/ui/chat_view/text_formatting_toolbar.h"

#include "features/chats/ui/chat_view/composer_glyphs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

// Room in pixels left around the box for the shadow. The shadow falls 2 px down, so the insets are
// 2 above and 6 below.
constexpr int kShadow = 4;

struct FormatButton {
    const char *key;
    const char *label;
    ComposerGlyph glyph;
};
// The keys and their order repeat kFormatKeys below; a change to one list needs the same change in
// the other.
constexpr FormatButton kButtons[] = {
    {"bold", "Bold", ComposerGlyph::bold},
    {"italic", "Italic", ComposerGlyph::italic},
    {"strikethrough", "Strikethrough", ComposerGlyph::strikethrough},
    {"monospace", "Monospace", ComposerGlyph::code},
};

QToolButton *toolButton(ComposerGlyph glyph, int iconSize, int padding, const QColor &ink, bool dark)
{
    auto *button = new QToolButton;
    button->setIcon(QIcon(ComposerGlyphs::pixmap(glyph, iconSize, ink, 2.0)));
    button->setIconSize(QSize(iconSize, iconSize));
    // The padding widens the press area, not the icon: 20 + 2 * 12 gives a 44 px format button, 18
    // + 2 * 8 a 34 px close button.
    button->setFixedSize(iconSize + 2 * padding, iconSize + 2 * padding);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(dark ? QStringLiteral("rgba(255,255,255,0.08)") : QStringLiteral("rgba(0,0,0,0.06)")));
    return button;
}

} // namespace

const QStringList TextFormattingToolbar::kFormatKeys{QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("strikethrough"),
                                                     QStringLiteral("monospace")};

TextFormattingToolbar::TextFormattingToolbar(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("TextFormattingToolbar"));
    const QColor ink = dark ? QColor::fromRgbF(1, 1, 1, 0.7) : QColor(0x61, 0x61, 0x61);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kShadow, kShadow - 2, kShadow, kShadow + 2);
    row->setSpacing(0);
    for (const FormatButton &entry : kButtons) {
        QToolButton *button = toolButton(entry.glyph, 20, 12, ink, dark);
        button->setToolTip(QString::fromLatin1(entry.label));
        button->setAccessibleName(QString::fromLatin1(entry.label));
        // Captured by value, because the lambda outlives this loop.
        const QString key = QString::fromLatin1(entry.key);
        connect(button, &QToolButton::clicked, this, [this, key] { Q_EMIT formatRequested(key); });
        row->addWidget(button);
        _buttons.append(button);
    }
    _close = toolButton(ComposerGlyph::close, 18, 8, ink, dark);
    _close->setAccessibleName(QStringLiteral("Close"));
    connect(_close, &QToolButton::clicked, this, &TextFormattingToolbar::closeRequested);
    row->addWidget(_close);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextFormattingToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    painter.setPen(Qt::NoPen);
    // The translucent layers overlap, so the shadow is darkest at the box and fades outwards. The
    // largest, at i = 4, just reaches the widget's edges.
    for (int i = kShadow; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 12));
        painter.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i, i, i), 8 + i, 8 + i);
    }
    painter.setBrush(_dark ? QColor(0x20, 0x2C, 0x33) : QColor(Qt::white));
    painter.drawRoundedRect(box, 8, 8);
}
