/*
 * Joins the runs into one string, remembers the links as character ranges in it, and answers size,
 * painting and mouse questions from the same text layout. Size questions leave the lines broken
 * for whatever width was asked last, so code that reads lines calls layOut() first. restyle()
 * applies the font and link formats and drops whatever was measured with the old ones. A link is
 * activated in two steps: the press records its index and the release compares it.
 */
#include "widgets/linked_text.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Wide enough that no line of a short text is ever broken.
constexpr int kUnbounded = 1 << 20;
// No line width: the text must be broken into lines again before it is measured or drawn.
constexpr int kNotLaidOut = -1;

QString wholeText(const QList<LinkedText::Run> &runs)
{
    QString text;
    for (const LinkedText::Run &run : runs)
        text += run.text;
    return text;
}

} // namespace

LinkedText::LinkedText(QList<Run> runs, QWidget *parent) : QWidget(parent), _layout(wholeText(runs))
{
    int at = 0;
    // With the runs "Agree to " and "Terms", the second a link, the link starts at 9 and is 5
    // long. Plain runs only move the offset on.
    for (const Run &run : runs) {
        const int length = static_cast<int>(run.text.size());
        if (!run.link.isEmpty())
            _links.append({at, length, run.link});
        at += length;
    }
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    _layout.setTextOption(option);
    _layout.setCacheEnabled(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not follow a plain hover.
    setMouseTracking(true);
    setAccessibleName(text());
    restyle();
}

QString LinkedText::text() const
{
    return _layout.text();
}

void LinkedText::setAlignment(Qt::Alignment alignment)
{
    QTextOption option = _layout.textOption();
    option.setAlignment(alignment);
    _layout.setTextOption(option);
    // Alignment shifts the lines sideways but leaves their heights alone, so the lines are made
    // again while the kept heights stay valid.
    _laidOutWidth = kNotLaidOut;
    update();
}

QList<QRect> LinkedText::linkAreas() const
{
    QList<QRect> areas;
    for (int i = 0; i < _links.size(); ++i)
        areas.append(linkArea(i));
    return areas;
}

bool LinkedText::hasHeightForWidth() const
{
    return true;
}

int LinkedText::heightForWidth(int width) const
{
    // A kept answer does not touch the layout, so its lines may still be broken for another width
    // after this call.
    if (const auto known = _heights.constFind(width); known != _heights.cend())
        return *known;
    const int height = layOut(width);
    _heights.insert(width, height);
    return height;
}

QSize LinkedText::sizeHint() const
{
    // A negative width puts the text on one very wide line, whose natural width is the preferred
    // one. It is rounded up so that the line still fits when the text is broken at that
    // whole-pixel width.
    layOut(-1);
    const int width = static_cast<int>(std::ceil(_layout.lineAt(0).naturalTextWidth()));
    return {width, heightForWidth(width)};
}

QSize LinkedText::minimumSizeHint() const
{
    // At no width at all every line holds one word: the widest of them is the narrowest the text
    // can be without cutting a word. The height is one line's, as QLabel answers: the real height
    // at the width given comes from heightForWidth().
    layOut(0);
    qreal widest = 0;
    for (int i = 0; i < _layout.lineCount(); ++i)
        widest = std::max(widest, _layout.lineAt(i).naturalTextWidth());
    return {static_cast<int>(std::ceil(widest)), heightForWidth(-1)};
}

int LinkedText::layOut(int width) const
{
    const int lineWidth = width < 0 ? kUnbounded : width;
    // Lines already at this width are reused, so a paint or mouse move after a settled layout
    // breaks nothing again.
    if (lineWidth != _laidOutWidth) {
        // Lines only: the text was shaped at the first layout and stays shaped until the font changes.
        _layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        _layout.endLayout();
        _laidOutWidth = lineWidth;
    }
    // Rounded up so the last line is not cut: a height of 33.2 gives 34.
    return static_cast<int>(std::ceil(_layout.boundingRect().height()));
}

void LinkedText::restyle()
{
    QTextCharFormat linkFormat;
    linkFormat.setForeground(palette().color(QPalette::Link));
    linkFormat.setFontUnderline(true);
    QList<QTextLayout::FormatRange> formats;
    for (const Link &link : std::as_const(_links))
        formats.append({link.start, link.length, linkFormat});
    _layout.setFont(font());
    _layout.setFormats(formats);
    // Resetting the width forces new lines even at an unchanged widget width, and the kept heights
    // belong to the old font.
    _laidOutWidth = kNotLaidOut;
    _heights.clear();
}

bool LinkedText::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // Comes before updateGeometry(), since the parent layout then asks for sizes, which must
        // be measured in the new font.
        restyle();
        updateGeometry();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LinkedText::paintEvent(QPaintEvent *)
{
    // The last size question may have been for another width, so the lines are broken again for
    // the real one before drawing.
    layOut(width());
    QPainter painter(this);
    // The pen colours the plain text; the link formats carry their own foreground and override it.
    painter.setPen(palette().color(foregroundRole()));
    _layout.draw(&painter, QPointF(0, 0));
}

int LinkedText::linkAt(const QPoint &point) const
{
    layOut(width());
    for (int i = 0; i < _layout.lineCount(); ++i) {
        const QTextLine line = _layout.lineAt(i);
        // The lower edge is excluded, so a point on the border of two lines belongs to the lower
        // one.
        if (point.y() < line.y() || point.y() >= line.y() + line.height())
            continue;
        // xToCursor() answers with the nearest character even for a point beside the text. Without
        // this check, the blank space after a link that ends a line would count as the link.
        if (point.x() < line.cursorToX(line.textStart()) || point.x() >= line.cursorToX(line.textStart() + line.textLength()))
            return -1;
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        const auto link = std::find_if(_links.cbegin(), _links.cend(), [at](const Link &l) { return at >= l.start && at < l.start + l.length; });
        return link == _links.cend() ? -1 : static_cast<int>(link - _links.cbegin());
    }
    return -1;
}

QRect LinkedText::linkArea(int index) const
{
    layOut(width());
    const Link &link = _links.at(index);
    const QTextLine line = _layout.lineForTextPosition(link.start);
    // Cut at the end of the link's first line: a link from 20 to 36 on a line that ends at 28
    // gives the part from 20 to 28.
    const int end = std::min(link.start + link.length, line.textStart() + line.textLength());
    return QRectF(QPointF(line.cursorToX(link.start), line.y()), QPointF(line.cursorToX(end), line.y() + line.height())).toAlignedRect();
}

void LinkedText::mouseMoveEvent(QMouseEvent *event)
{
    if (linkAt(event->position().toPoint()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void LinkedText::mousePressEvent(QMouseEvent *event)
{
    // Another button records -1, so its release cannot activate a link.
    _pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : -1;
    QWidget::mousePressEvent(event);
}

void LinkedText::mouseReleaseEvent(QMouseEvent *event)
{
    // The recorded link is cleared on every release. Pressing one link and releasing over another,
    // or over plain text, emits nothing.
    const int pressed = std::exchange(_pressedLink, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && linkAt(event->position().toPoint()) == pressed)
        Q_EMIT linkActivated(_links.at(pressed).address);
    QWidget::mouseReleaseEvent(event);
}
