/*
 * Lays a one-line tip across the foot of its parent and keeps it there as the parent resizes. The
 * constructor builds a row with empty space on the left and two buttons on the right, then lets
 * the stored preference decide whether the tip appears. Painting fills the empty space with the
 * glyph and the text, and takes the first button's laid-out position as the text's right limit.
 * Both buttons end in the same step, which stores the dismissal and hides the tip.
 */
#include "features/shortcuts/ui/desktop_shortcuts_hint.h"

#include "core/prefs/preferences.h"
#include "features/shortcuts/ui/keyboard_shortcuts_dialog.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/flat_hover_button.h"
#include "widgets/shell_glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// Pixel sizes shared by the layout and the painting. The left margin, glyph and gap must stay the
// same for both, or the painted text would no longer match the space the row reserves.
struct HintLook {
    int edge = 16;
    qreal radius = 12;
    QMargins content{14, 10, 6, 10};
    int glyph = 20;
    int glyphGap = 10;
    int textPx = 13;
    int cross = 18;
    qreal buttonRadius = 14;
    QMargins viewPadding{10, 6, 10, 6};
    QMargins crossPadding{8, 4, 8, 4};
};

constexpr HintLook kHint;

QColor mutedInk(bool dark)
{
    // The values are 0xAARRGGBB: the dark ink is white at alpha 0xB3, about 70% opaque, so it
    // blends with the card beneath.
    return QColor::fromRgba(dark ? 0xB3FFFFFF : 0xFF667781);
}

// The hint's two buttons: a text or a glyph, a rounded fill under the pointer.
FlatHoverButton *hintButton(const QMargins &padding, QWidget *parent)
{
    const bool dark = DesktopTheme::isDark();
    return new FlatHoverButton({.ink = QColor::fromRgba(0xFF008069),
                                .hoverFill = QColor::fromRgba(dark ? 0x1AFFFFFF : 0x0F000000),
                                .radius = kHint.buttonRadius,
                                .padding = padding},
                               parent);
}

} // namespace

bool DesktopShortcutsHint::shouldShow() const
{
    // A preference that was never stored counts as not dismissed, so the tip shows until someone
    // closes it.
    return !_prefs.getBool(kDismissedKey).value_or(false);
}

void DesktopShortcutsHint::dismiss()
{
    // Only stores the choice; a visible tip stays up until _dismiss() hides it as well.
    _prefs.setBool(kDismissedKey, true);
}

DesktopShortcutsHint::DesktopShortcutsHint(Preferences &prefs, QWidget *parent)
    : QWidget(parent), _prefs(prefs), _text(QStringLiteral("Tip: Press Ctrl+Shift+/ for keyboard shortcuts"))
{
    setObjectName(QStringLiteral("desktopShortcutsHint"));
    _textFont = QFont(DesktopTypography::fontFamily());
    _textFont.setPixelSize(kHint.textPx);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHint.content);
    row->setSpacing(0);
    // The glyph and the text are painted in the row's free width, before the buttons.
    row->addSpacing(kHint.glyph + kHint.glyphGap);
    row->addStretch(1);
    auto *view = hintButton(kHint.viewPadding, this);
    view->setText(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("hintView"));
    QFont strong = view->font();
    strong.setWeight(QFont::DemiBold);
    view->setFont(strong);
    connect(view, &QToolButton::clicked, this, &DesktopShortcutsHint::_openShortcuts);
    row->addWidget(view);
    auto *close = hintButton(kHint.crossPadding, this);
    close->setObjectName(QStringLiteral("hintDismiss"));
    close->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, kHint.cross, mutedInk(DesktopTheme::isDark()), 2.0)));
    close->setIconSize(QSize(kHint.cross, kHint.cross));
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setAccessibleName(QStringLiteral("Dismiss"));
    connect(close, &QToolButton::clicked, this, &DesktopShortcutsHint::_dismiss);
    row->addWidget(close);
    _textEnd = view;

    hide();
    // The parent lays out nothing here, so its resizes have to be watched to keep the tip in
    // place. It is used without a check and must not be null.
    parent->installEventFilter(this);
    _load();
}

void DesktopShortcutsHint::_load()
{
    setVisible(shouldShow());
    placeOverParent();
}

void DesktopShortcutsHint::_openShortcuts()
{
    // Viewing the card also counts as dismissing the tip.
    KeyboardShortcutsDialog::open(this);
    _dismiss();
}

void DesktopShortcutsHint::_dismiss()
{
    dismiss();
    hide();
}

void DesktopShortcutsHint::placeOverParent()
{
    const QWidget *stack = parentWidget();
    const int height = sizeHint().height();
    // In a parent of 800 by 600 with a hint 48 high, this gives x 16, y 600 - 16 - 48 = 536 and
    // width 800 - 32 = 768. A parent narrower than both edges gives width 0, not a negative one.
    setGeometry(kHint.edge, stack->height() - kHint.edge - height, std::max(0, stack->width() - 2 * kHint.edge), height);
    raise();
}

bool DesktopShortcutsHint::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed: the event still goes on to the parent.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOverParent();
    return QWidget::eventFilter(watched, event);
}

void DesktopShortcutsHint::paintEvent(QPaintEvent *)
{
    const bool dark = DesktopTheme::isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the border on
    // whole pixels and inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!dark) {
        // Light themes lift the card with a soft shadow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0x21000000));
        painter.drawRoundedRect(card.translated(0, 1.5), kHint.radius, kHint.radius);
    }
    painter.setPen(QPen(QColor::fromRgba(dark ? 0xFF2A3942 : 0xFFE9EDEF), 1));
    painter.setBrush(QColor::fromRgba(dark ? 0xFF202C33 : 0xFFFFFFFF));
    painter.drawRoundedRect(card, kHint.radius, kHint.radius);

    const int glyphTop = (height() - kHint.glyph) / 2;
    ShellGlyphs::paint(painter, ShellGlyph::keyboard, QRectF(kHint.content.left(), glyphTop, kHint.glyph, kHint.glyph), mutedInk(dark));
    // 14 + 20 + 10 = 44, the same offset the row reserves with its left margin and first spacing.
    const int textLeft = kHint.content.left() + kHint.glyph + kHint.glyphGap;
    const QRect textBox(textLeft, 0, std::max(0, _textEnd->x() - textLeft), height());
    painter.setFont(_textFont);
    painter.setPen(QColor::fromRgba(dark ? 0xB3FFFFFF : 0xFF54656F));
    // A narrow window shortens the text with an ellipsis before it can run under the first button;
    // the box width is never below 0.
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(_textFont).elidedText(_text, Qt::ElideRight, textBox.width()));
}
