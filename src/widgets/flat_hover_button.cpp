/*
 * Sizes and paints a button from the same two parts, a glyph and one line of text. showsIcon() and
 * showsText() decide which parts count for both sizeHint() and paintEvent(), so a change to the
 * stacking or the gap has to be made in both. The fill follows underMouse(), which is why event()
 * asks for a repaint as the pointer enters or leaves.
 */
#include "widgets/flat_hover_button.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Between a glyph and the text under it.
constexpr int kTextGap = 4;

} // namespace

FlatHoverButton::FlatHoverButton(const Look &look, QWidget *parent) : QToolButton(parent), _look(look)
{
    setCursor(Qt::PointingHandCursor);
}

bool FlatHoverButton::showsIcon() const
{
    return !icon().isNull() && toolButtonStyle() != Qt::ToolButtonTextOnly;
}

bool FlatHoverButton::showsText() const
{
    // A button without a glyph shows its text whatever its style.
    return !text().isEmpty() && (icon().isNull() || toolButtonStyle() != Qt::ToolButtonIconOnly);
}

QSize FlatHoverButton::sizeHint() const
{
    const QSize glyph = showsIcon() ? iconSize() : QSize();
    const QSize words = showsText() ? fontMetrics().size(Qt::TextSingleLine, text()) : QSize();
    const int gap = glyph.isEmpty() || words.isEmpty() ? 0 : kTextGap;
    // A 24 by 24 glyph over text of 60 by 16 with 12 of padding all round gives 60 + 24 = 84 wide
    // and 24 + 4 + 16 + 24 = 68 high.
    return QSize(std::max(glyph.width(), words.width()), glyph.height() + gap + words.height()).grownBy(_look.padding);
}

QSize FlatHoverButton::minimumSizeHint() const
{
    // Keeps a layout from squeezing the button until its text is cut.
    return sizeHint();
}

bool FlatHoverButton::event(QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update(); // the hover fill comes and goes
    return QToolButton::event(event);
}

void FlatHoverButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (underMouse() && isEnabled()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_look.hoverFill);
        painter.drawRoundedRect(QRectF(rect()), _look.radius, _look.radius);
    }
    const QSize glyph = showsIcon() ? iconSize() : QSize();
    const int wordsHeight = showsText() ? fontMetrics().height() : 0;
    const int gap = glyph.isEmpty() || wordsHeight == 0 ? 0 : kTextGap;
    int y = (height() - (glyph.height() + gap + wordsHeight)) / 2;
    if (!glyph.isEmpty()) {
        // Being disabled changes the glyph and drops the fill; the text keeps its ink.
        icon().paint(&painter, QRect(QPoint((width() - glyph.width()) / 2, y), glyph), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        y += glyph.height() + gap;
    }
    if (wordsHeight > 0) {
        painter.setPen(_look.ink);
        painter.drawText(QRect(0, y, width(), wordsHeight), Qt::AlignHCenter | Qt::AlignVCenter, text());
    }
}
