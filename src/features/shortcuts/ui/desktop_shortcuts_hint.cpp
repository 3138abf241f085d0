#include "features/shortcuts/ui/desktop_shortcuts_hint.h"

#include "core/prefs/preferences.h"
#include "features/shortcuts/ui/keyboard_shortcuts_dialog.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kEdge = 16;
constexpr qreal kRadius = 12;

} // namespace

bool DesktopShortcutsHint::shouldShow() const
{
    return !_prefs.getBool(kDismissedKey).value_or(false);
}

void DesktopShortcutsHint::dismiss()
{
    _prefs.setBool(kDismissedKey, true);
}

DesktopShortcutsHint::DesktopShortcutsHint(Preferences &prefs, QWidget *parent) : QWidget(parent), _prefs(prefs)
{
    setObjectName(QStringLiteral("desktopShortcutsHint"));
    const bool dark = DesktopTheme::isDark();
    const QString muted = dark ? QStringLiteral("#b3ffffff") : QStringLiteral("#ff667781");
    setStyleSheet(QStringLiteral("QLabel#hintText { color: %1; font-family: '%2'; font-size: 13px; }"
                                 "QLabel#hintGlyph { color: %3; font-size: 20px; }"
                                 "QPushButton { border: none; background: transparent; color: #ff008069; font-weight: 600;"
                                 " padding: 6px 10px; border-radius: 14px; }"
                                 "QPushButton#hintDismiss { color: %3; font-size: 14px; padding: 4px 8px; }"
                                 "QPushButton:hover { background: %4; }")
                      .arg(dark ? QStringLiteral("#b3ffffff") : QStringLiteral("#ff54656f"), DesktopTypography::fontFamily(), muted,
                           dark ? QStringLiteral("#1affffff") : QStringLiteral("#0f000000")));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 6, 10);
    row->setSpacing(0);
    auto *glyph = new QLabel(QStringLiteral("⌨"), this);
    glyph->setObjectName(QStringLiteral("hintGlyph"));
    row->addWidget(glyph);
    row->addSpacing(10);
    auto *text = new QLabel(QStringLiteral("Tip: Press Ctrl+Shift+/ for keyboard shortcuts"), this);
    text->setObjectName(QStringLiteral("hintText"));
    row->addWidget(text, 1);
    auto *view = new QPushButton(QStringLiteral("View"), this);
    view->setObjectName(QStringLiteral("hintView"));
    connect(view, &QPushButton::clicked, this, &DesktopShortcutsHint::_openShortcuts);
    row->addWidget(view);
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("hintDismiss"));
    close->setToolTip(QStringLiteral("Dismiss"));
    connect(close, &QPushButton::clicked, this, &DesktopShortcutsHint::_dismiss);
    row->addWidget(close);

    hide();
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
    setGeometry(kEdge, stack->height() - kEdge - height, std::max(0, stack->width() - 2 * kEdge), height);
    raise();
}

bool DesktopShortcutsHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOverParent();
    return QWidget::eventFilter(watched, event);
}

void DesktopShortcutsHint::paintEvent(QPaintEvent *)
{
    const bool dark = DesktopTheme::isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!dark) {
        // Light themes lift the card with a soft shadow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0x21000000));
        painter.drawRoundedRect(card.translated(0, 1.5), kRadius, kRadius);
    }
    painter.setPen(QPen(QColor::fromRgba(dark ? 0xFF2A3942 : 0xFFE9EDEF), 1));
    painter.setBrush(QColor::fromRgba(dark ? 0xFF202C33 : 0xFFFFFFFF));
    painter.drawRoundedRect(card, kRadius, kRadius);
}
