/*
 * Builds a QLabel and sets its colour on a copy of the palette, leaving other roles unchanged.
 */
#include "widgets/styled_label.h"

#include <QLabel>

QLabel *styledLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}
