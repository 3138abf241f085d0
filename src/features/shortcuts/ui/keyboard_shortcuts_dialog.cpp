/*
 * Builds the shortcut card from one static table and shows it in a modal. The constructor stacks a
 * fixed header, a scrolling body and a fixed footer, and styles them through a single sheet that
 * finds the widgets by object name. The body groups consecutive table rows under section titles,
 * and the footer takes its chord from the first row. The card never closes itself: its button
 * emits a signal, which open() connects to the end of the modal.
 */
#include "features/shortcuts/ui/keyboard_shortcuts_dialog.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Colour texts for the style sheet, written #AARRGGBB with the alpha first. coloursFor() fills
// them by position, so a change in the field order must be made in both of its lists too.
struct CardColours {
    QString strong, closeButton, description, line, chipFill, chipBorder, footer, background;
};

CardColours coloursFor(bool dark)
{
    if (dark)
        return {"#ffffffff", "#b3ffffff", "#b3ffffff", "#ff424242", "#ff424242", "#ff616161", "#99ffffff", "#ff1e1e1e"};
    return {"#dd000000", "#8a000000", "#dd000000", "#ffe0e0e0", "#ffeeeeee", "#ffbdbdbd", "#8a000000", "#ffffffff"};
}

QFrame *rule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    // The name is what gives the line its colour: the card's sheet matches #rule. Without it the
    // line would lose its fill.
    line->setObjectName(QStringLiteral("rule"));
    line->setFixedHeight(1);
    return line;
}

QWidget *row(const KeyboardShortcutsDialog::ShortcutItem &item, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *description = new QLabel(item.description, widget);
    description->setObjectName(QStringLiteral("rowDescription"));
    // The stretch gives the description all spare width, so the chips line up at the right edge,
    // each at its natural width.
    layout->addWidget(description, 1);
    auto *chip = new QLabel(item.keys, widget);
    chip->setObjectName(QStringLiteral("keyChip"));
    layout->addWidget(chip);
    return widget;
}

} // namespace

const QList<KeyboardShortcutsDialog::ShortcutItem> &KeyboardShortcutsDialog::items()
{
    // The order matters in two ways. Rows of one section must stand together, as the card starts a
    // new title whenever the section differs from the row before; and the first row must be the
    // chord that opens the card, as the footer quotes it. The list is built on first use and
    // shared afterwards.
    static const QList<ShortcutItem> rows{
        {"General", "Show keyboard shortcuts", "Ctrl + Shift + /"},
        {"General", "Search chats", "Ctrl + K"},
        {"General", "New chat", "Ctrl + N"},
        {"General", "Settings", "Ctrl + ,"},
        {"General", "Clear search / close chat", "Esc"},
        {"Navigation", "Next chat", "Ctrl + Tab"},
        {"Navigation", "Previous chat", "Ctrl + Shift + Tab"},
        {"Navigation", "Archive chat", "Ctrl + E"},
        {"Navigation", "Close current chat", "Ctrl + W"},
        {"Messaging", "Send message", "Ctrl + Enter"},
        {"Messaging", "New line", "Shift + Enter"},
        {"Messaging", "Attach file", "Ctrl + U"},
        {"Messaging", "Search in chat", "Ctrl + Shift + F"},
        {"Text Formatting", "Bold", "Ctrl + B"},
        {"Text Formatting", "Italic", "Ctrl + I"},
        {"Text Formatting", "Strikethrough", "Ctrl + Shift + X"},
        {"Text Formatting", "Monospace", "Ctrl + Shift + M"},
        {"Media", "View media", "Ctrl + M"},
        {"Media", "Voice call", "Ctrl + Shift + C"},
        {"Media", "Video call", "Ctrl + Shift + V"},
    };
    return rows;
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("keyboardShortcutsDialog"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the card's fill would be missing.
    setAttribute(Qt::WA_StyledBackground);
    // Also sets the preferred size, since sizeHint() returns the maximum.
    setMaximumSize(700, 600);
    const CardColours c = coloursFor(DesktopTheme::isDark());
    // The arguments below fill %1 to %9 in order: %1 is the strong colour, %8 the background and
    // %9 the font family. They go in with one arg() call, so a percent sign inside a value is not
    // taken for another placeholder. The chip keeps its monospace font because an #id rule
    // outranks the QLabel rule.
    setStyleSheet(QStringLiteral("#keyboardShortcutsDialog { background: %8; }"
                                 "QLabel { font-family: '%9'; }"
                                 "#rule { background: %4; }"
                                 "#title { color: %1; font-size: 20px; font-weight: 700; }"
                                 "#glyph, #sectionTitle { color: %1; }"
                                 "#sectionTitle { font-size: 16px; font-weight: 600; }"
                                 "#rowDescription { color: %3; font-size: 14px; }"
                                 "#keyChip { color: %1; font-family: monospace; font-size: 12px; font-weight: 500;"
                                 " padding: 6px 12px; background: %5; border: 1px solid %6; border-radius: 4px; }"
                                 "#footer { color: %7; font-size: 12px; font-style: italic; padding: 16px; }"
                                 "#closeButton { color: %2; border: none; background: transparent; font-size: 18px; }"
                                 "QScrollArea, #body { background: transparent; border: none; }")
                      .arg(c.strong, c.closeButton, c.description, c.line, c.chipFill, c.chipBorder, c.footer, c.background,
                           DesktopTypography::fontFamily()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto *glyph = new QLabel(QStringLiteral("⌨"), this);
    glyph->setObjectName(QStringLiteral("glyph"));
    // Only the size is set here; the colour still comes from the #glyph rule of the card's sheet.
    glyph->setStyleSheet(QStringLiteral("font-size: 28px;"));
    header->addWidget(glyph);
    header->addSpacing(12);
    auto *title = new QLabel(QStringLiteral("Keyboard Shortcuts"), this);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title);
    header->addStretch();
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setCursor(Qt::PointingHandCursor);
    // Passes the click on as a signal, so the card needs no knowledge of the modal around it.
    connect(close, &QPushButton::clicked, this, &KeyboardShortcutsDialog::closeRequested);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(rule(this));

    // Only the body scrolls: the header and the footer stay in place in a low window.
    auto *scroll = new QScrollArea(this);
    // Lets the body take the viewport's width, which keeps the chips at the right edge with the
    // horizontal bar off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("body"));
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(0);
    QString current;
    for (const ShortcutItem &item : items()) {
        // The first row meets an empty `current`, so its title gets no gap above. Later, "General"
        // to "Navigation" adds 24 pixels, the title, 12 pixels and the row, while a second row in
        // the same section adds just 8 pixels before it.
        if (item.section != current) {
            if (!current.isEmpty())
                sections->addSpacing(24);
            current = item.section;
            auto *sectionTitle = new QLabel(item.section, body);
            sectionTitle->setObjectName(QStringLiteral("sectionTitle"));
            sections->addWidget(sectionTitle);
            sections->addSpacing(12);
        } else {
            sections->addSpacing(8);
        }
        sections->addWidget(row(item, body));
    }
    // The body has its layout by now, as QScrollArea requires: a layout added after this call
    // would leave the body invisible. The scroll area owns the body from here on.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    column->addWidget(rule(this));
    // The chord that opens the card, named as its own row names it.
    auto *footer = new QLabel(QStringLiteral("Tip: Press %1 anytime to view these shortcuts").arg(items().constFirst().keys), this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAlignment(Qt::AlignCenter);
    // The fixed height leaves spare room to the scroll area, which has the column's only stretch.
    footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(footer);
}

void KeyboardShortcutsDialog::open(QWidget *context)
{
    // Created without a parent, as the card is handed to the modal on the next line.
    auto *card = new KeyboardShortcutsDialog;
    CentredModal *modal = CentredModal::open(context, card);
    // The modal is the connection's context object, so the captured pointer is not used once the
    // modal is destroyed. Closing by the button ends the modal with kNoAnswer.
    QObject::connect(card, &KeyboardShortcutsDialog::closeRequested, modal, [modal] { modal->finish(CentredModal::kNoAnswer); });
}
