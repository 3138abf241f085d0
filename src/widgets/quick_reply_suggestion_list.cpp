/*
 * Keeps a capped copy of the replies and reports the one pressed through chosen(). Painting,
 * hovering and pressing all take their rows from rowRect(), so what is highlighted is also what
 * gets chosen. The widget is larger than the visible panel by the shadow's margin on every side,
 * which sizes and positions here have to include.
 */
#include "widgets/quick_reply_suggestion_list.h"

#include "utils/text_cap.h"
#include "widgets/desktop_typography.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kRowHeight = 52;
constexpr int kPadding = 6;      // above the first and below the last row
constexpr int kListInset = 16;       // text from the panel's sides
constexpr int kShadow = 8;       // elevation 8, drawn inside the widget's margin

} // namespace

QuickReplySuggestionList::QuickReplySuggestionList(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("QuickReplySuggestions"));
    // Without tracking, move events come only while a button is held, and rows would not highlight
    // on hover.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void QuickReplySuggestionList::setReplies(const QList<QuickReply> &replies)
{
    _shown = replies.mid(0, kMaxEntries);
    // The old index may now mean another reply or none; the next mouse move sets it again.
    _hovered = -1;
    updateGeometry();
    update();
}

QString QuickReplySuggestionList::previewOf(const QString &message)
{
    const QString line = QString(message).replace(u'\n', u' ');
    return shortenWithDots(line, kPreviewChars, kPreviewChars);
}

QRect QuickReplySuggestionList::rowRect(int index) const
{
    // Row 1, for example, starts at y = 8 + 6 + 52 = 66.
    return {kShadow, kShadow + kPadding + index * kRowHeight, width() - 2 * kShadow, kRowHeight};
}

QSize QuickReplySuggestionList::sizeHint() const
{
    // Five rows need 12 + 260 = 272, which is below the 300 cap; with the shadow the widget asks
    // for 288.
    const int content = qMin<int>(kMaxHeight, 2 * kPadding + static_cast<int>(_shown.size()) * kRowHeight);
    return {400, content + 2 * kShadow};
}

void QuickReplySuggestionList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // Eight faint layers, largest first, overlap so that the shade deepens towards the panel; the
    // 2 px shift drops it slightly downwards.
    for (int i = kShadow; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 6));
        p.drawRoundedRect(panel.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
    }
    p.setBrush(_dark ? QColor(0x1F, 0x2C, 0x34) : QColor(Qt::white));
    p.setPen(QPen(_dark ? QColor(0x2A, 0x37, 0x42) : QColor(0xE3, 0xE6, 0xE8), 1));
    // The half-pixel inset centres the 1 px border on whole pixels, which keeps it crisp.
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    QPainterPath clip;
    clip.addRoundedRect(panel, 8, 8);
    // Keeps the hover fill of the first and last rows inside the rounded corners.
    p.setClipPath(clip);
    const TextStyle title = DesktopTypography::_sans(_dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21), 600, 14);
    const TextStyle message = DesktopTypography::_sans(QColor(0x8D, 0x99, 0xA0), 400, 12);
    for (int i = 0; i < _shown.size(); ++i) {
        const QRect row = rowRect(i);
        if (i == _hovered)
            p.fillRect(row, _dark ? QColor(0x2A, 0x37, 0x42) : QColor(0xF0, 0xF2, 0xF5));
        const QRect text = row.adjusted(kListInset, 7, -kListInset, -7);
        p.setFont(title.font);
        p.setPen(title.color);
        p.drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(title.font).elidedText(_shown[i].title, Qt::ElideRight, text.width()));
        p.setFont(message.font);
        p.setPen(message.color);
        // Shortened twice: previewOf() limits the characters, then eliding fits the result to the
        // row's width.
        p.drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(message.font).elidedText(previewOf(_shown[i].message), Qt::ElideRight, text.width()));
    }
}

// A reply is chosen on the press, not the release; a press on the padding or shadow meets no row
// and chooses nothing.
void QuickReplySuggestionList::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < _shown.size(); ++i)
        if (rowRect(i).contains(event->position().toPoint())) {
            Q_EMIT chosen(_shown[i]);
            return;
        }
}

void QuickReplySuggestionList::mouseMoveEvent(QMouseEvent *event)
{
    int hovered = -1;
    for (int i = 0; i < _shown.size(); ++i)
        if (rowRect(i).contains(event->position().toPoint()))
            hovered = i;
    // Repaints only when the pointer enters another row or leaves them, not on every move.
    if (hovered != _hovered) {
        _hovered = hovered;
        update();
    }
}

void QuickReplySuggestionList::leaveEvent(QEvent *)
{
    _hovered = -1;
    update();
}
