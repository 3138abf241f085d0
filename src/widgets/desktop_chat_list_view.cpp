/*
 * Paints chat rows inside the shared row shell and turns mouse input on them into tap, long-press,
 * right-click and menu signals. The view keeps the hovered and the pressed row as persistent
 * indexes; the delegate asks it for the hovered row and the easing frame on each paint. A left
 * press starts the timer and the ripple, and the release then decides between a menu request, a
 * tap or nothing. Chevron hits need setRowDelegate, since a plain setItemDelegate leaves _delegate
 * null.
 */
#include "widgets/desktop_chat_list_view.h"

#include "widgets/chat_row_transitions.h"
#include "widgets/ink_ripple.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

DesktopChatListItemDelegate::DesktopChatListItemDelegate(bool dark, QObject *parent) : QStyledItemDelegate(parent), _dark(dark) {}

ChatListRowLook DesktopChatListItemDelegate::lookOf(const QModelIndex &index, bool hovered, bool dark)
{
    // The values follow the field order of ChatListRowLook. A model that lacks a role returns an
    // invalid QVariant, which reads as false.
    return {index.data(ChatListRowRoles::selected).toBool(), index.data(ChatListRowRoles::unread).toBool(), hovered, dark};
}

void DesktopChatListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The toolkit's own hover and selection highlights are replaced by the shell's fill.
    const auto *view = qobject_cast<const DesktopChatListView *>(option.widget);
    // In any other widget the cast gives null, so the row paints unhovered and with the plain fill
    // for its state.
    const bool hovered = view && view->hoveredIndex() == index;
    const ChatListRowLook look = lookOf(index, hovered, _dark);
    std::optional<QColor> fill;
    if (view) {
        const ChatRowTransitions::Frame frame = view->transitions().frame(index, DesktopChatListItemShell::fillColor(look), look.selected);
        fill = frame.fill;
        // Held only for this call, so that selectedAmount() can serve paintContent; the member is
        // mutable because paint is const.
        _paintingSelected = frame.selected;
    }
    DesktopChatListItemShell::paint(*painter, option.rect, look, fill);
    // The view shares one painter between rows, so save and restore keep a subclass's pen, font
    // and clip from reaching the next row.
    painter->save();
    painter->setClipRect(DesktopChatListItemShell::bodyRect(option.rect));
    paintContent(*painter, DesktopChatListItemShell::contentRect(option.rect), index, hovered);
    painter->restore();
    // Left set, this would give a later paint outside the view another row's amount.
    _paintingSelected.reset();
}

std::optional<QRect> DesktopChatListItemDelegate::menuChevronRect(const QRect &, const QModelIndex &, bool) const
{
    return std::nullopt;
}

DesktopChatListView::DesktopChatListView(QWidget *parent)
    : QListView(parent), _longPress(new QTimer(this)), _ripple(new InkRipple(this)), _transitions(new ChatRowTransitions(this))
{
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view takes one row's size for all of them, so a delegate must give each row the same
    // height.
    setUniformItemSizes(true);
    viewport()->setAttribute(Qt::WA_Hover, false);
    viewport()->setAutoFillBackground(false);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (!_pressed.isValid())
            return;
        // Set before the signal, so the release that follows a long press does not also count as a
        // tap.
        _longPressFired = true;
        Q_EMIT rowLongPressed(_pressed);
    });
    connect(_ripple, &InkRipple::changed, viewport(), qOverload<>(&QWidget::update));
}

void DesktopChatListView::setRowDelegate(DesktopChatListItemDelegate *delegate)
{
    // Kept beside Qt's own pointer for menuChevronRect and isDark. The view does not take
    // ownership of the delegate.
    _delegate = delegate;
    setItemDelegate(delegate);
}

void DesktopChatListView::setHovered(const QModelIndex &index)
{
    if (index == _hovered)
        return;
    const QModelIndex before = _hovered;
    _hovered = index;
    if (before.isValid())
        update(before);
    if (index.isValid())
        update(index);
}

std::optional<QRect> DesktopChatListView::chevronAt(const QModelIndex &index) const
{
    if (!_delegate || !index.isValid() || !index.data(ChatListRowRoles::hasMenu).toBool())
        return std::nullopt;
    return _delegate->menuChevronRect(visualRect(index), index, index == _hovered);
}

void DesktopChatListView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->position().toPoint()));
    // Leaving the pressed row ends the long press for good, but _pressed stays, so coming back and
    // releasing there is still a tap.
    if (_pressed.isValid() && indexAt(event->position().toPoint()) != _pressed)
        _longPress->stop();
}

void DesktopChatListView::leaveEvent(QEvent *event)
{
    setHovered({});
    QListView::leaveEvent(event);
}

void DesktopChatListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    setHovered(index);
    if (!index.isValid())
        return;
    // Acts on the press and leaves _pressed alone, so a right click alone emits nothing on
    // release.
    if (event->button() == Qt::RightButton) {
        Q_EMIT rowRightClicked(index, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    _pressed = index;
    _longPressFired = false;
    _longPress->start();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(DesktopChatListItemShell::bodyRect(visualRect(index))), DesktopChatListItemShell::kCornerRadius,
                         DesktopChatListItemShell::kCornerRadius);
    _ripple->start(at, shape, InkRipple::pressColor(_delegate && _delegate->isDark()));
}

void DesktopChatListView::mouseReleaseEvent(QMouseEvent *event)
{
    _longPress->stop();
    const QModelIndex pressed = _pressed;
    // Cleared before any signal goes out, so a slot that changes the list finds no press in
    // progress.
    _pressed = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton || _longPressFired || !pressed.isValid())
        return;
    const QPoint at = event->position().toPoint();
    if (indexAt(at) != pressed)
        return;
    // The chevron lies inside the row, so it is tested before the tap. QRect's bottomRight() is
    // one pixel inside the edge: a box at x 100, 22 wide, gives 121, and the added point makes it
    // 122.
    if (const auto chevron = chevronAt(pressed); chevron && chevron->contains(at)) {
        Q_EMIT rowMenuRequested(pressed, viewport()->mapTo(window(), chevron->bottomRight() + QPoint(1, 1)));
        return;
    }
    Q_EMIT rowTapped(pressed);
}

// Qt sends this event in place of the second press; without it the second release would find no
// pressed row.
void DesktopChatListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second quick click is another tap, not an edit request.
    mousePressEvent(event);
}

void DesktopChatListView::paintEvent(QPaintEvent *event)
{
    // The rows go first, so the ripple lies over them.
    QListView::paintEvent(event);
    QPainter painter(viewport());
    _ripple->paint(painter);
}
