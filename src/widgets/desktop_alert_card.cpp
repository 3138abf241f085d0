/*
 * Builds a dialog card from a heading, an initially empty body column and a button row. The later
 * calls append to the body or the row, so widgets appear in the order they are added. The style
 * sheet is put together once in the constructor from the theme of that moment.
 */
#include "widgets/desktop_alert_card.h"

#include "utils/text_cap.h"
#include "widgets/css_color.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QColor DesktopAlertCard::titleColor()
{
    // fromRgba keeps the alpha byte, here 0xDD or about 87 %; the plain QColor constructor would
    // drop it.
    return DesktopTheme::isDark() ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
}

QColor DesktopAlertCard::secondaryColor()
{
    return DesktopTheme::isDark() ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0xFF616161);
}

DesktopAlertCard::DesktopAlertCard(const QString &title, QWidget *parent) : QWidget(parent)
{
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setMaximumWidth(480);
    const bool dark = DesktopTheme::isDark();
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    // All values go in through one arg() call, so a percent sign inside a font name is not taken
    // for a placeholder. %3 and %5 are each used more than once.
    setStyleSheet(QStringLiteral("DesktopAlertCard { background: %1; border-radius: 12px; }"
                                 "QLabel { color: %2; font-family: '%3'; font-size: 14px; }"
                                 "QLabel#alertTitle { color: %4; font-size: 20px; font-weight: 600; }"
                                 "QPushButton { font-family: '%3'; font-size: 14px; font-weight: 600; padding: 8px 16px;"
                                 " border-radius: 18px; border: none; color: %5; background: transparent; }"
                                 "QPushButton:hover { background: %6; }"
                                 "QPushButton[filled=\"true\"] { color: white; background: %5; }")
                      .arg(dark ? QStringLiteral("#ff202c33") : QStringLiteral("#ffffffff"), cssColor(secondaryColor()),
                           DesktopTypography::fontFamily(), cssColor(titleColor()), cssColor(accent),
                           dark ? QStringLiteral("#1affffff") : QStringLiteral("#0f000000")));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("alertTitle"));
    column->addWidget(heading);
    column->addSpacing(16);
    _body = new QVBoxLayout;
    _body->setSpacing(0);
    column->addLayout(_body);
    column->addSpacing(24);
    _buttons = new QHBoxLayout;
    _buttons->setSpacing(8);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right
    // edge.
    _buttons->addStretch();
    column->addLayout(_buttons);
}

QLabel *DesktopAlertCard::addText(const QString &text)
{
    // The text may be a peer's (a shared message): a word-wrapped label lays out all of it.
    auto *label = new QLabel(capDisplayText(text), this);
    // The label's default would guess the format and render text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    addWidget(label);
    return label;
}

void DesktopAlertCard::addWidget(QWidget *widget, int spacingBefore)
{
    // The gap is added to the body itself, ahead of the widget; zero or less adds none.
    if (spacingBefore > 0)
        _body->addSpacing(spacingBefore);
    _body->addWidget(widget);
}

QPushButton *DesktopAlertCard::addButton(const QString &text, bool filled)
{
    auto *button = new QPushButton(text, this);
    // The style sheet's filled rule matches this property when the button is first polished;
    // changing it later needs a repolish to show.
    button->setProperty("filled", filled);
    button->setCursor(Qt::PointingHandCursor);
    _buttons->addWidget(button);
    return button;
}
