/*
 * Factories for the recurring parts of a form page, each returning plain pointers to widgets that
 * Qt's parent tree owns. The object names set here are what a page's style sheet selects by, so
 * renaming one silently drops its styling.
 */
#include "widgets/form_page_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

QToolButton *formIconButton(ShellGlyph glyph, const QString &name, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setToolTip(name);
    // Drawn at the parent's pixel ratio to stay sharp on a scaled screen; without a parent the
    // application's ratio stands in.
    button->setIcon(QIcon(ShellGlyphs::pixmap(glyph, 22, color, parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio())));
    button->setIconSize({22, 22});
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

// `parent` must not be null here, unlike in formIconButton(), because its pixel ratio is read
// directly.
FormTitleBar makeFormTitleBar(const QString &title, const QColor &textColor, QWidget *parent)
{
    FormTitleBar made;
    made.bar = new QWidget(parent);
    made.bar->setObjectName(QStringLiteral("titleBar"));
    made.bar->setAttribute(Qt::WA_StyledBackground);
    made.bar->setFixedHeight(FormTitleBar::kHeight);
    made.row = new QHBoxLayout(made.bar);
    made.row->setContentsMargins(8, 0, 12, 0);
    made.back = formIconButton(ShellGlyph::chevronRight, QStringLiteral("Back"), textColor, made.bar);
    // The glyph set has no left chevron: Back is the right one mirrored.
    made.back->setIcon(
        QIcon(ShellGlyphs::pixmap(ShellGlyph::chevronRight, 22, textColor, parent->devicePixelRatioF()).transformed(QTransform().scale(-1, 1))));
    made.row->addWidget(made.back);
    made.title = new QLabel(title, made.bar);
    made.title->setObjectName(QStringLiteral("title"));
    // The title takes the spare width, which pushes whatever the caller adds to `row` afterwards
    // to the right edge.
    made.row->addWidget(made.title, 1);
    return made;
}

VerticalScroll makeVerticalScroll(QWidget *parent)
{
    VerticalScroll made;
    made.area = new QScrollArea(parent);
    made.area->setObjectName(QStringLiteral("scroll"));
    // The content follows the viewport's width, so it wraps to fit instead of needing the
    // horizontal bar that is switched off below.
    made.area->setWidgetResizable(true);
    made.area->setFrameShape(QFrame::NoFrame);
    made.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made.content = new QWidget(made.area);
    made.content->setObjectName(QStringLiteral("content"));
    made.area->setWidget(made.content);
    return made;
}
