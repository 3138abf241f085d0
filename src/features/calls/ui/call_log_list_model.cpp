/*
 * Flattens call logs grouped by day into one list of rows and paints them. setDays() resolves
 * names, phones and times through rowOf(), so a changed name or time zone shows only once it is
 * called again. The delegate reads whole rows with rowAt() instead of through roles, so it needs
 * CallLogListModel itself as the index's model. callBackButton() gives the button's place to
 * painting, clicks and tooltips alike. Avatars come from the image loader's cache; on a miss the
 * delegate requests the picture and paints an initial.
 */
#include "features/calls/ui/call_log_list_model.h"

#include "core/media/image_loader.h"
#include "utils/avatar_utils.h"
#include "utils/phone_formatter.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QToolTip>

namespace {

// QFont takes whole pixels, so a fractional size is rounded: 13.5 becomes 14.
QFont callLogFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QString callDirectionLabel(bool outgoing, bool missed)
{
    if (outgoing)
        return missed ? QStringLiteral("Missed outgoing call") : QStringLiteral("Outgoing call");
    return missed ? QStringLiteral("Missed call") : QStringLiteral("Incoming call");
}

// The direction of a call as a diagonal arrow in `box`: pointing up and away for an outgoing
// call, down and in for an incoming one. A missed call bends the arrow's tail into a V, so the
// symbol differs by more than its colour.
void paintCallDirection(QPainter &p, const QRectF &box, bool outgoing, bool missed, const QColor &colour)
{
    // The inset of 18% on each side keeps the pen's round ends inside the box: a box of 16 leaves
    // 10.24 for the arrow.
    const QRectF in = box.adjusted(box.width() * 0.18, box.height() * 0.18, -box.width() * 0.18, -box.height() * 0.18);
    // y grows downwards, so the top right is up and away, and the bottom left is down and in.
    const QPointF tip = outgoing ? in.topRight() : in.bottomLeft();
    const QPointF tail = outgoing ? in.bottomLeft() : in.topRight();
    QPainterPath path;
    if (missed) {
        // Tail → the middle of the lower edge → the tip.
        const QPointF bend(in.center().x(), outgoing ? in.bottom() : in.top() + in.height() * 0.55);
        // A missed outgoing call starts at the top left instead of at `tail`: down to the middle
        // of the lower edge, then up to the tip at the top right, which makes the V.
        path.moveTo(outgoing ? in.topLeft() : tail);
        path.lineTo(bend);
        path.lineTo(tip);
    } else {
        path.moveTo(tail);
        path.lineTo(tip);
    }
    const double head = in.width() * 0.5;
    // The head's two strokes run from the tip back into the box, along one axis each: left and
    // down for an outgoing call, right and up for an incoming one.
    const double sx = outgoing ? -1 : 1;
    const double sy = outgoing ? 1 : -1;
    path.moveTo(tip + QPointF(sx * head, 0));
    path.lineTo(tip);
    path.lineTo(tip + QPointF(0, sy * head));
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

} // namespace

CallLogRow CallLogListModel::rowOf(const CallLog &log, const NameResolver &names, const QTimeZone &zone)
{
    CallLogRow row;
    row.log = log;
    // A group wins over a person when the log has both, and its name is used without asking the
    // resolver.
    if (log.group) {
        row.title = log.group->name;
        row.avatarUrl = log.group->avatarUrl.value_or(QString());
    } else if (log.otherUser) {
        row.title = names(log.otherUser->name, log.otherUser->id, log.otherUser->phone);
    } else {
        // The resolver is asked even when nobody is known, so it must accept the id 0 and no
        // phone.
        row.title = names(QStringLiteral("Unknown"), 0, std::nullopt);
    }
    // A group without a picture borrows the other user's; for a call with one person this is where
    // the picture is set.
    if (row.avatarUrl.isEmpty() && log.otherUser)
        row.avatarUrl = log.otherUser->avatarUrl.value_or(QString());
    // The raw number is compared before it is formatted, so a person whose resolved name is just
    // that number does not get it twice. A blank number gives no phone line.
    if (log.otherUser && log.otherUser->phone && !log.otherUser->phone->trimmed().isEmpty() && *log.otherUser->phone != row.title)
        row.phone = PhoneFormatter::format(*log.otherUser->phone);
    row.outgoing = log.isOutgoing;
    row.missed = log.isMissed;
    row.direction = callDirectionLabel(log.isOutgoing, log.isMissed);
    row.video = log.type == u"video";
    // A missed call shows its time even if the log carries a duration.
    row.trailingIsDuration = log.duration && !log.isMissed;
    // The time is moved into `zone` before it is written: 22:30 UTC reads 1:30 AM in a zone three
    // hours ahead.
    row.trailing = row.trailingIsDuration ? log.formattedDuration() : QLocale().toString(log.createdAt.toTimeZone(zone).time(), QStringLiteral("h:mm AP"));
    return row;
}

void CallLogListModel::setDays(const QList<CallLogDay> &days, const NameResolver &names, const QTimeZone &zone)
{
    // The rows may change only between begin and end of the reset, since views rely on the old row
    // count until then. A reset also drops their selection and current index.
    beginResetModel();
    _rows.clear();
    for (const CallLogDay &day : days) {
        CallLogRow heading;
        heading.heading = true;
        heading.title = day.label;
        // Headings take up row numbers: two days with two calls and one call make five rows, with
        // headings at 0 and 3. A day without calls still gets its heading. The row sent by
        // callBackClicked() counts in this flat list.
        _rows.append(heading);
        for (const CallLog &log : day.logs)
            _rows.append(rowOf(log, names, zone));
    }
    endResetModel();
}

int CallLogListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant CallLogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const CallLogRow &row = _rows.at(index.row());
    // These roles serve readers other than the delegate, such as assistive tools, which get the
    // direction as a description because the arrow is only painted.
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleDescriptionRole:
        return row.heading ? QString() : row.direction;
    default:
        return {};
    }
}

CallLogRowStyle CallLogRowStyle::forTheme(bool dark)
{
    CallLogRowStyle style;
    // The light theme uses translucent black, which takes on some of the background: 222 of 255 is
    // about 87%, and 138 about 54%. The missed and call-back colours keep their defaults in both
    // themes.
    style.title = dark ? QColor(0xFFE9EDEF) : QColor(0, 0, 0, 222);
    style.muted = dark ? QColor(0xFF8696A0) : QColor(0, 0, 0, 138);
    style.hover = dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 10);
    style.callBackDisc = dark ? QColor(37, 162, 68, 46) : QColor(37, 162, 68, 30);
    return style;
}

CallLogRowDelegate::CallLogRowDelegate(bool dark, ImageLoader *images, QObject *parent)
    : QStyledItemDelegate(parent), _style(CallLogRowStyle::forTheme(dark)), _images(images)
{
}

QString CallLogRowDelegate::initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // One whole character, so that an emoji or an accented letter is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // An "é" stored as a letter and a combining accent is two code units, and both are kept. If no
    // boundary is found, the result is negative and one unit is taken.
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

QSize CallLogRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CallLogListModel *>(index.model());
    // Headings are lower than calls, so the view must not assume uniform row heights.
    const bool heading = model && model->rowAt(index.row()).heading;
    return {option.rect.width(), heading ? _style.headingHeight : _style.rowHeight};
}

QRectF CallLogRowDelegate::callBackButton(const QRect &row) const
{
    // QRect::right() is the last pixel inside, one less than left plus width. For a row of 400 ×
    // 76 at the origin the button starts at x = 399 - 16 - 40 = 343 and y = 37 - 20 = 17.
    return {row.right() - _style.sidePadding - _style.buttonSize, row.center().y() - _style.buttonSize / 2, _style.buttonSize, _style.buttonSize};
}

bool CallLogRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *calls = qobject_cast<const CallLogListModel *>(model);
    // The model is tested before rowAt() reads from it. Headings and other events go to the base
    // class.
    if (event->type() != QEvent::MouseButtonRelease || !calls || calls->rowAt(index.row()).heading)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Returning true tells the view that the click is used up; a release elsewhere on the row
    // returns false.
    if (mouse->button() == Qt::LeftButton && callBackButton(option.rect).contains(mouse->position())) {
        Q_EMIT callBackClicked(index.row());
        return true;
    }
    return false;
}

bool CallLogRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *model = qobject_cast<const CallLogListModel *>(index.model());
    if (event->type() != QEvent::ToolTip || !model || model->rowAt(index.row()).heading)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Over the rest of the row an open tip is hidden, and true keeps the base class from showing
    // its own.
    if (!callBackButton(option.rect).contains(event->pos())) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), QStringLiteral("Call back"), view);
    return true;
}

void CallLogRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CallLogListModel *>(index.model());
    if (!model)
        return;
    const CallLogRow &row = model->rowAt(index.row());
    const QRectF rect = option.rect;
    // The view shares this painter between rows, so each way out after this point must restore it.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (row.heading) {
        p->setFont(callLogFont(_style.headingPx, QFont::Bold));
        p->setPen(_style.muted);
        p->drawText(rect.adjusted(_style.sidePadding, 0, -_style.sidePadding, -4), Qt::AlignLeft | Qt::AlignBottom, row.title);
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(rect, _style.hover);

    const double radius = _style.avatarRadius;
    const QRectF avatar(rect.left() + _style.sidePadding, rect.center().y() - radius, 2 * radius, 2 * radius);
    QImage picture;
    // The picture is decoded in device pixels to stay sharp: the avatar of 56 asks for 112 × 112
    // at a ratio of 2.
    const QSize decode = QSize(qRound(2 * radius), qRound(2 * radius)) * p->device()->devicePixelRatioF();
    // The loader is held by a QPointer, so a null or destroyed one just leaves the initial.
    if (_images && !row.avatarUrl.isEmpty()) {
        picture = _images->cached(row.avatarUrl, decode);
        // The request does not wait, and each repaint asks again while the cache has nothing. The
        // delegate does not watch for the picture; a later paint finds it in the cache.
        if (picture.isNull())
            _images->request(row.avatarUrl, decode);
    }
    QPainterPath circle;
    circle.addEllipse(avatar);
    if (!picture.isNull()) {
        p->setClipPath(circle);
        // The picture covers the whole circle and loses what sticks out: 200 × 100 becomes 112 ×
        // 56, with 28 cut off at each side.
        const QSizeF cover = QSizeF(picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(avatar.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
        // The clip must go before the text and the button are drawn, as they lie outside the
        // circle.
        p->setClipping(false);
    } else {
        p->fillPath(circle, AvatarUtils::getColorForName(row.title));
        p->setPen(Qt::white);
        p->setFont(callLogFont(_style.initialPx, QFont::Medium));
        p->drawText(avatar, Qt::AlignCenter, initial(row.title));
    }

    // The button, then the time or length to its left.
    const QRectF button = callBackButton(option.rect);
    p->setPen(Qt::NoPen);
    p->setBrush(_style.callBackDisc);
    p->drawEllipse(button);
    const QRectF buttonIcon(button.center() - QPointF(_style.buttonIcon / 2, _style.buttonIcon / 2), QSizeF(_style.buttonIcon, _style.buttonIcon));
    ShellGlyphs::paint(*p, row.video ? ShellGlyph::videoCamera : ShellGlyph::phone, buttonIcon, _style.callBack);

    const QFont smallFont = callLogFont(_style.subtitlePx);
    const QFontMetricsF smallMetrics(smallFont);
    // The right side is laid out from the button leftwards, and the names get what remains. With
    // the button at 343, a text 50 wide starts at 281, and the symbol of a duration at 263.
    double trailingLeft = button.left() - _style.trailingGap;
    const double textWidth = smallMetrics.horizontalAdvance(row.trailing);
    trailingLeft -= textWidth;
    p->setFont(smallFont);
    p->setPen(_style.muted);
    p->drawText(QRectF(trailingLeft, rect.top(), textWidth, rect.height()), Qt::AlignRight | Qt::AlignVCenter, row.trailing);
    if (row.trailingIsDuration) {
        // The gap of 4 is dropped when there is no text to stand apart from.
        trailingLeft -= _style.trailingIcon + (row.trailing.isEmpty() ? 0 : 4);
        const QRectF typeIcon(trailingLeft, rect.center().y() - _style.trailingIcon / 2, _style.trailingIcon, _style.trailingIcon);
        ShellGlyphs::paint(*p, row.video ? ShellGlyph::videoCamera : ShellGlyph::phone, typeIcon, _style.muted);
    }

    const double textLeft = avatar.right() + _style.avatarGap;
    // In the same row the text starts at 86, after the avatar and its gap, which leaves 263 - 12 -
    // 86 = 165.
    const double textWidthAvailable = trailingLeft - 12 - textLeft;
    const QFont titleFont = callLogFont(_style.titlePx, QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    const double lineGap = 2;
    // The lines are centred as one block, so its height is needed first. With a title line of 20
    // and small lines of 16 it is 38, or 56 with a phone.
    const double block = titleMetrics.height() + (row.phone.isEmpty() ? 0 : smallMetrics.height() + lineGap) + smallMetrics.height() + lineGap;
    double y = rect.center().y() - block / 2;
    // Names come in any script: each line is laid out by its own direction and cut at the width.
    const auto drawLine = [&](const QString &text, const QFont &font, const QFontMetricsF &metrics, const QColor &colour, double indent) {
        p->setFont(font);
        p->setPen(colour);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, textWidthAvailable - indent);
        p->drawText(QRectF(textLeft + indent, y, textWidthAvailable - indent, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // `y` is captured by reference and moves on with each call, so the order of the calls is
        // the order of the lines.
        y += metrics.height() + lineGap;
    };
    drawLine(row.title, titleFont, titleMetrics, _style.title, 0);
    if (!row.phone.isEmpty())
        drawLine(row.phone, smallFont, smallMetrics, _style.muted, 0);
    const QColor directionColour = row.missed ? _style.missed : _style.muted;
    const double icon = _style.directionIcon;
    // The arrow is painted before its label, because drawLine() moves `y` past the line they
    // share.
    paintCallDirection(*p, QRectF(textLeft, y + (smallMetrics.height() - icon) / 2, icon, icon), row.outgoing, row.missed, directionColour);
    drawLine(row.direction, smallFont, smallMetrics, directionColour, icon + 4);
    p->restore();
}
