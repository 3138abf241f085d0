/*
 * Builds the frame of a management page: a header with a title and an add button over state pages,
 * whose list page is a scrolling column of cards. To fill it, clearCards() empties the column,
 * then addCard() is called for each entry and its returned row takes the contents. Pressing Retry
 * on the failed page calls reload(). The theme is read once at construction, and the card and
 * muted colours follow that value.
 */
#include "widgets/management_list_screen.h"

#include "widgets/clamped_label.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

ManagementListScreen::ManagementListScreen(const QString &namePrefix, const QString &title, const QString &addTooltip, QWidget *parent)
    : QWidget(parent), _dark(DesktopTheme::isDark())
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    // In a wider window the content stops at this width and the outer layout centres it.
    content->setMaximumWidth(kMaxContentWidth);
    outer->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 10, 0);
    header->addWidget(textLabel(title, DesktopTypography::sectionTitle(_dark), Qt::AlignLeft | Qt::AlignVCenter), 1);
    // The button shows only an icon, so with no tooltip it still gets "Add" as its accessible name
    // while the tooltip stays empty.
    _add = iconButton(ShellGlyph::plus, addTooltip.isEmpty() ? QStringLiteral("Add") : addTooltip, mutedColor(), addTooltip);
    _add->setObjectName(namePrefix + QStringLiteral("Add"));
    header->addWidget(_add);
    column->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *cards = new QWidget;
    _cards = new QVBoxLayout(cards);
    _cards->setContentsMargins(12, 4, 12, 12);
    _cards->setSpacing(8);
    scroll->setWidget(cards);
    // Must follow setWidget(), which turns background filling on for the widget it takes. With
    // both fills off, the surface behind the list shows between the cards.
    cards->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    _pages = new ListStatePages(scroll, namePrefix, _dark);
    connect(_pages, &ListStatePages::retryRequested, this, [this] { reload(); });
    column->addWidget(_pages, 1);
}

QString ManagementListScreen::failureText(const QString &cause) const
{
    return QStringLiteral("Error: ") + cause;
}

// Taking an item only unhooks it from the layout, so its widget is deleted separately; for the
// stretch that widget is null and the delete does nothing. Cards go at once, so pointers to them
// or to their rows are invalid afterwards.
void ManagementListScreen::clearCards()
{
    while (QLayoutItem *item = _cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Appends an empty card and returns its row for the caller to fill; the row belongs to the card
// and goes with it. After two calls the column holds card, card, stretch, and a third call turns
// that into card, card, card, stretch.
QHBoxLayout *ManagementListScreen::addCard(const QString &objectName)
{
    // The stretch that keeps the cards at the top stays last.
    if (_cards->count() > 0 && _cards->itemAt(_cards->count() - 1)->spacerItem())
        delete _cards->takeAt(_cards->count() - 1);
    auto *card = new QWidget;
    card->setObjectName(objectName);
    // Asks for the style sheet's background to be drawn on this plain widget.
    card->setAttribute(Qt::WA_StyledBackground);
    // Selected by a property: the object names carry ids and signs a selector cannot hold.
    card->setProperty("managementCard", true);
    // The hairline keeps a light card apart from a white surface (the settings modal's).
    card->setStyleSheet(QStringLiteral("QWidget[managementCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(_dark ? QStringLiteral("#202C33") : QStringLiteral("#FFFFFF"), _dark ? QStringLiteral("#202C33") : QStringLiteral("#E9EDEF")));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 8, 10);
    _cards->addWidget(card);
    _cards->addStretch(1);
    return row;
}

QColor ManagementListScreen::mutedColor() const
{
    return _dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F);
}

QLabel *ManagementListScreen::textLabel(const QString &text, const TextStyle &style, Qt::Alignment alignment)
{
    QLabel *label = styledLabel(text, style);
    label->setAlignment(alignment);
    return label;
}

QLabel *ManagementListScreen::iconLabel(ShellGlyph glyph, int size, const QColor &color)
{
    auto *label = new QLabel;
    label->setPixmap(ShellGlyphs::pixmap(glyph, size, color, 2.0));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton *ManagementListScreen::iconButton(ShellGlyph glyph, const QString &name, const QColor &color, const QString &tooltip, int iconSize)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(name);
    button->setIcon(QIcon(ShellGlyphs::pixmap(glyph, iconSize, color, 2.0)));
    button->setIconSize(QSize(iconSize, iconSize));
    // The button's size does not depend on `iconSize`, so buttons with different icons still line
    // up.
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

ClampedLabel *ManagementListScreen::clampedText(const QString &text, const TextStyle &style, int maxLines)
{
    auto *label = new ClampedLabel(text, maxLines);
    label->setFont(style.font);
    // Changes a copy of the label's own palette, so only the text colour differs from what it had.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}
