/*
 * Builds the icon buttons and the title row of a sidebar and hands them to the caller to place.
 * Colours are chosen from `dark` at the time of the call, so a change of theme needs new pieces.
 */
#include "features/chats/ui/sidebar_header.h"

#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace SidebarHeader {

QToolButton *iconButton(ShellGlyph glyph, const QString &tooltip, bool dark, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(QIcon(ShellGlyphs::pixmap(glyph, 22, dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F), 2.0)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QHBoxLayout *titleRow(const QString &title, bool dark, const QList<QToolButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(18, 0, 10, 0);
    // Has no parent yet; it gets one when the row is installed in a widget.
    auto *label = new QLabel(title);
    const TextStyle style = DesktopTypography::sectionTitle(dark);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    // The stretch of 1 gives the label the spare width, which pushes the buttons to the right
    // edge.
    row->addWidget(label, 1);
    for (QToolButton *button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace SidebarHeader
