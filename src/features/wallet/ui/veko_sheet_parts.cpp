/*
 * Builds the header and scroll area that the wallet sheets share, shows a finished sheet in a
 * modal anchored to the bottom of the window, and closes it again. No handle to the modal is kept:
 * closing and the open check look it up from the content each time. That lets a sheet build its
 * header in its own constructor, before it has been put in a modal.
 */
#include "features/wallet/ui/veko_sheet_parts.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_draggable_sheet.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/styled_label.h"

#include <QScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace VekoSheetParts {

QHBoxLayout *header(const QString &title, QWidget *sheet, bool dark)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 12, 8);
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    row->addWidget(styledLabel(title, DesktopTypography::_sans(ink, 700, 20)), 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("vekoSheetClose"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 20, ink, 2.0)));
    // The local button hides the function of the same name, hence the qualified call. With `sheet`
    // as context, the connection ends when the sheet is destroyed.
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] { VekoSheetParts::close(sheet); });
    row->addWidget(close);
    return row;
}

QWidget *scrolling(QWidget *body)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns auto-fill on for the widget it takes over.
    body->setAutoFillBackground(false);
    return scroll;
}

QWidget *open(QWidget *context, QWidget *content, double fraction, bool dark)
{
    auto *sheet = new DesktopDraggableSheet(content, dark, context->window());
    sheet->setInitialFraction(fraction);
    CentredModal *modal = CentredModal::open(context, sheet);
    modal->setScrim(QColor(0, 0, 0, 0x52));
    modal->setAnchoredToBottom(true);
    return sheet;
}

void close(QWidget *content)
{
    if (CentredModal *modal = CentredModal::enclosing(content))
        modal->dismiss();
}

bool isOpen(const QWidget *content)
{
    const CentredModal *modal = content ? CentredModal::enclosing(content) : nullptr;
    return modal && !modal->isClosed();
}

} // namespace VekoSheetParts
