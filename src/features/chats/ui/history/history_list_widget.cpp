/*
 * Shows the history as a scrolling list in which only exposed rows need an exact layout, while the
 * others count with estimated heights. The position is kept as an anchor, a row key plus a pixel
 * offset, or as a wish to stay at the bottom. Changes to rows, size or scrolling end in settle(),
 * which derives heights, tops, scroll position and scroll bar from it; the key index must be
 * rebuilt before that. Mouse input is hit-tested against the same geometry, and row actions are
 * queued by key because they may replace the rows. One timer drives row animations and short
 * fades.
 */
#include "features/chats/ui/history/history_list_widget.h"

#include "core/media/image_loader.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/theme_brightness.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kScrollStep = 40;

// The row a jump landed on: the accent at 12 %.
QColor highlightTint()
{
    QColor tint = QColor::fromRgba(DesktopShellColors::accent);
    tint.setAlphaF(0.12F);
    return tint;
}

// Counted in viewport heights: in a view 800 px high, older messages are asked for once less than
// 2400 px remain above.
constexpr int kScreensLeftBeforeMore = 3;
} // namespace

HistoryListWidget::HistoryListWidget(ImageLoader *images, QWidget *parent) : QAbstractScrollArea(parent), _images(images)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::ClickFocus);
    // Moves must arrive without a pressed button too, or the hovered row and the cursor shape
    // would not follow the mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
    _longPress.setSingleShot(true);
    connect(&_longPress, &QTimer::timeout, this, &HistoryListWidget::onLongPress);
    _animation.setInterval(kAnimationFrameMs);
    connect(&_animation, &QTimer::timeout, this, [this] {
        const int first = rowIndexAtContentY(_scrollTop);
        for (int i = std::max(first, 0); i < count() && _tops[i] < _scrollTop + viewport()->height(); ++i)
            if (_rows[i].item->animates())
                updateRow(i);
        // Transitions paint their last frame on the tick that ends them.
        updateRow(indexOfKey(_chevronIn.key));
        updateRow(indexOfKey(_chevronOut.key));
        for (auto it = _selectionChanges.cbegin(); it != _selectionChanges.cend(); ++it)
            updateRow(indexOfKey(it.key()));
        updateAnimation();
    });
    // The signal is not matched to a row: whenever a picture is ready, all waiting rows are
    // repainted.
    if (_images)
        connect(_images, &ImageLoader::ready, this, [this] {
            // Rows still waiting ask again when repainted, and so come back into the set.
            for (const QString &key : std::exchange(_rowsAwaitingPictures, {}))
                updateRow(indexOfKey(key));
        });
    _transitionClock.start();
}

HistoryListWidget::~HistoryListWidget() = default;

// ---- Rows ----

void HistoryListWidget::setItems(std::vector<std::unique_ptr<HistoryItem>> items)
{
    // Read before the rows are cleared, since the old items hold the marks.
    const QHash<QString, bool> marks = exposedSelectionMarks();
    _rows.clear();
    _rows.reserve(items.size());
    for (auto &item : items) {
        item->setHost(this);
        QString key = item->anchorKey();
        _rows.push_back({std::move(item), 0, std::move(key)});
    }
    // No viewport width is -1, so settle() replaces the zero heights given above.
    _heightsWidth = -1;
    _hoveredRow = -1;
    _selection = {};
    _press.reset();
    rebuildKeys();
    // If the anchored row survives by key, the view stays on it. On a first fill, or when that row
    // is gone, the list goes to the bottom.
    if (!_indexByKey.contains(_anchor.key))
        _stickToBottom = true;
    // Needs the new key index to find the rows, and comes before settle() so that the timer is
    // started for any transition begun here.
    startSelectionTransitions(marks);
    settle();
    viewport()->update();
}

void HistoryListWidget::insertItems(int index, std::vector<std::unique_ptr<HistoryItem>> items)
{
    index = std::clamp(index, 0, count());
    // Still -1 if the heights have not been worked out; the zero used then is replaced when
    // settle() sees the width differ.
    const int width = _heightsWidth;
    std::vector<Row> fresh;
    fresh.reserve(items.size());
    for (auto &item : items) {
        const int height = width >= 0 ? item->estimatedHeight(width) : 0;
        item->setHost(this);
        QString key = item->anchorKey();
        fresh.push_back({std::move(item), height, std::move(key)});
    }
    const int added = static_cast<int>(fresh.size());
    _rows.insert(_rows.begin() + index, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    // Stored row numbers at or after the insertion point move along: with 20 rows put in at 0,
    // hovered row 3 becomes 23.
    if (_hoveredRow >= index)
        _hoveredRow += added;
    if (_selection.row >= index)
        _selection.row += added;
    if (_press && _press->row >= index)
        _press->row += added;
    // The request for more history counts as answered, so scrolling near the top may ask again.
    _wantedMore = false;
    rebuildKeys();
    // Without an anchor there is no place to keep, so the list opens at the bottom. Otherwise the
    // anchored row holds its place while older rows go in above it.
    if (_anchor.key.isEmpty())
        _stickToBottom = true;
    settle();
    viewport()->update();
}

void HistoryListWidget::replaceItem(int index, std::unique_ptr<HistoryItem> item)
{
    if (index < 0 || index >= count())
        return;
    // The key and the mark are taken before the old item is destroyed by the move below.
    const QString oldKey = _rows[index].key;
    const std::optional<bool> oldMark = _rows[index].item->selectionMark();
    _rows[index].height = _heightsWidth >= 0 ? item->estimatedHeight(_heightsWidth) : 0;
    _rows[index].key = item->anchorKey();
    item->setHost(this);
    _rows[index].item = std::move(item);
    // The offsets belong to the old text and may not fit the new one.
    if (_selection.row == index)
        _selection = {};
    // The replacement can carry another key; the anchor follows it so that the view does not jump.
    if (_anchor.key == oldKey)
        _anchor.key = _rows[index].key;
    // The key is unchanged here, so the index finds the row although it is rebuilt only
    // afterwards.
    if (oldMark && oldKey == _rows[index].key)
        startSelectionTransitions({{oldKey, *oldMark}});
    rebuildKeys();
    settle();
    viewport()->update();
}

void HistoryListWidget::removeItem(int index)
{
    if (index < 0 || index >= count())
        return;
    if (_rows[index].key == _anchor.key) {
        // The row at the top goes: its neighbour below takes its place at the top edge.
        const int next = index + 1 < count() ? index + 1 : index - 1;
        // Removing the bottom row takes the one above it instead, and removing the only row leaves
        // no anchor. This must precede the erase, as next counts the old positions.
        _anchor = next >= 0 ? Anchor{_rows[next].key, 0} : Anchor{};
    }
    _rows.erase(_rows.begin() + index);
    // The removed row becomes -1, rows below it move up by one, and an existing -1 stays as it is.
    const auto shift = [index](int &row) {
        if (row == index)
            row = -1;
        else if (row > index)
            --row;
    };
    shift(_hoveredRow);
    shift(_selection.row);
    if (_press) {
        shift(_press->row);
        if (_press->row < 0)
            _press.reset();
    }
    rebuildKeys();
    settle();
    viewport()->update();
}

HistoryItem *HistoryListWidget::itemAt(int index) const
{
    return index >= 0 && index < count() ? _rows[index].item.get() : nullptr;
}

int HistoryListWidget::indexOfKey(const QString &key) const
{
    // An unknown key gives -1, which itemAt() and updateRow() accept as no row.
    return _indexByKey.value(key, -1);
}

void HistoryListWidget::rebuildKeys()
{
    // Keys should be unique: of two rows with the same key, only the later one could be found.
    _indexByKey.clear();
    _indexByKey.reserve(count());
    for (int i = 0; i < count(); ++i)
        _indexByKey.insert(_rows[i].key, i);
}

int HistoryListWidget::laidOutCount() const
{
    const int width = viewport()->width();
    return static_cast<int>(std::count_if(_rows.begin(), _rows.end(), [width](const Row &r) { return r.item->isLaidOutFor(width); }));
}

// ---- Geometry and the anchor ----

void HistoryListWidget::recomputeTops()
{
    // One entry more than there are rows, the last being the content height: heights 50, 30 and 20
    // give 0, 50, 80, 100.
    _tops.resize(_rows.size() + 1);
    int y = 0;
    for (size_t i = 0; i < _rows.size(); ++i) {
        _tops[i] = y;
        y += _rows[i].height;
    }
    _tops[_rows.size()] = y;
}

int HistoryListWidget::maxScrollTop() const
{
    // Zero when the content is shorter than the viewport, so short lists do not scroll.
    return std::max(0, (_tops.empty() ? 0 : _tops.back()) - viewport()->height());
}

int HistoryListWidget::rowIndexAtContentY(int y) const
{
    if (_rows.empty())
        return -1;
    // The closing total is left out of the search. With tops 0, 50 and 80, y = 60 finds 80 as the
    // first greater top, and one step back gives row 1. Positions above or below the content clamp
    // to the first or last row.
    const auto end = _tops.begin() + static_cast<qsizetype>(_rows.size());
    const auto it = std::upper_bound(_tops.begin(), end, y);
    return std::clamp(static_cast<int>(it - _tops.begin()) - 1, 0, count() - 1);
}

int HistoryListWidget::anchorScrollTop() const
{
    const int index = indexOfKey(_anchor.key);
    // An anchor whose row is gone keeps the present pixel position.
    if (index < 0)
        return _scrollTop;
    return _tops[index] + _anchor.offset;
}

void HistoryListWidget::reanchorFromScrollTop(int scrollTop)
{
    _scrollTop = scrollTop;
    const int index = rowIndexAtContentY(scrollTop);
    // Ties the position to a row instead of a pixel count: with tops 0, 50 and 80, a scroll top of
    // 60 becomes row 1 plus 10. When heights above that row change later, it stays put on screen.
    _anchor = index < 0 ? Anchor{} : Anchor{_rows[index].key, scrollTop - _tops[index]};
}

void HistoryListWidget::settle()
{
    // The same flag makes scrollContentsBy() ignore changes made in here.
    if (_settling)
        return;
    _settling = true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    // A new width makes all heights stale. Only rows already laid out for it give an exact height;
    // the rest are estimated, which avoids laying out the whole history on each resize.
    if (width != _heightsWidth) {
        for (Row &row : _rows)
            row.height = row.item->isLaidOutFor(width) ? row.item->heightForWidth(width) : row.item->estimatedHeight(width);
        _heightsWidth = width;
    }
    // Laying rows out changes their heights and so what is exposed: repeat until the exposed
    // rows are all exact (a row laid out once stays so, so this ends).
    for (;;) {
        // The tops stay fixed while a pass corrects heights, so after a correction the position
        // and the exposed range must be worked out again.
        recomputeTops();
        const int top = std::clamp(_stickToBottom ? maxScrollTop() : anchorScrollTop(), 0, maxScrollTop());
        bool changed = false;
        for (int i = std::max(rowIndexAtContentY(top), 0); i < count() && _tops[i] < top + viewHeight; ++i) {
            if (_rows[i].item->isLaidOutFor(width))
                continue;
            const int height = _rows[i].item->heightForWidth(width);
            // An estimate that proves exact moves nothing and does not call for another pass.
            changed = changed || height != _rows[i].height;
            _rows[i].height = height;
        }
        if (!changed)
            break;
    }
    const int top = std::clamp(_stickToBottom ? maxScrollTop() : anchorScrollTop(), 0, maxScrollTop());
    // The anchor is renewed even while sticking to the bottom, so it names the top row when
    // sticking ends.
    reanchorFromScrollTop(top);
    QScrollBar *bar = verticalScrollBar();
    {
        // Without this, setting the range and value would come back through scrollContentsBy() as
        // if the user had scrolled.
        const QSignalBlocker quiet(bar);
        bar->setRange(0, maxScrollTop());
        bar->setPageStep(std::max(viewHeight, 1));
        bar->setValue(_scrollTop);
    }
    _settling = false;
    updateAnimation();
}

void HistoryListWidget::scrollToBottom()
{
    _stickToBottom = true;
    settle();
    viewport()->update();
}

void HistoryListWidget::scrollToKey(const QString &key, int offset)
{
    if (indexOfKey(key) < 0)
        return;
    // The offset is measured from the row's top to the viewport's top: 10 hides the row's first 10
    // px, -10 leaves 10 px above it. settle() clamps the result to the scroll range.
    _anchor = {key, offset};
    _stickToBottom = false;
    settle();
    // The target may lie so near the end that the view lands at the bottom; from then on it stays
    // there as rows are added.
    _stickToBottom = _scrollTop >= maxScrollTop();
    viewport()->update();
}

std::optional<QRect> HistoryListWidget::rowRect(int index)
{
    if (index < 0 || index >= count())
        return std::nullopt;
    const int width = viewport()->width();
    // A row off screen may have only an estimated height. Laying it out can shift others, so the
    // tops are settled before the rectangle is read. The result can lie outside the viewport.
    if (!_rows[index].item->isLaidOutFor(width)) {
        _rows[index].height = _rows[index].item->heightForWidth(width);
        settle();
    }
    return QRect(0, _tops[index] - _scrollTop, width, _rows[index].height);
}

int HistoryListWidget::rowAt(QPoint viewportPos) const
{
    // The size check rejects tops that do not yet match the rows after a change.
    if (_rows.empty() || _tops.size() != _rows.size() + 1)
        return -1;
    const int y = viewportPos.y() + _scrollTop;
    // Empty space below the last row belongs to no row, whereas rowIndexAtContentY() would clamp
    // to the last one.
    if (y < 0 || y >= _tops.back())
        return -1;
    return rowIndexAtContentY(y);
}

void HistoryListWidget::updateRow(int row)
{
    if (row < 0 || row >= count() || _tops.size() != _rows.size() + 1)
        return;
    viewport()->update(QRect(0, _tops[row] - _scrollTop, viewport()->width(), _rows[row].height));
}

// ---- Events ----

void HistoryListWidget::paintEvent(QPaintEvent *event)
{
    // Lays out the exposed rows first; the loop below skips rows without a layout for this width.
    settle();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    HistoryPaintContext context;
    context.dark = isDarkContext(this);
    context.images = _images.data();
    // The fraction of the running cycle, from 0 up to but not including 1: after one and a half
    // cycles it is 0.5.
    context.animationPhase = _animationClock.isValid() ? std::fmod(static_cast<double>(_animationClock.elapsed()), kAnimationCycleMs) / kAnimationCycleMs : 0;
    const QRect exposed = event->rect();
    const int width = viewport()->width();
    for (int i = std::max(rowIndexAtContentY(_scrollTop + exposed.top()), 0); i < count(); ++i) {
        const int top = _tops[i] - _scrollTop;
        if (top > exposed.bottom())
            break;
        if (top + _rows[i].height < exposed.top() || !_rows[i].item->isLaidOutFor(width))
            continue;
        const std::optional<HistoryTextSelection> selection = selectionFor(i);
        context.hovered = i == _hoveredRow;
        context.chevronOpacity = chevronOpacityFor(_rows[i].key);
        context.selectionProgress = selectionProgressFor(_rows[i].key);
        context.selection = selection ? &*selection : nullptr;
        painter.save();
        painter.translate(0, top);
        if (!_highlightedKey.isEmpty() && _rows[i].key == _highlightedKey)
            painter.fillRect(QRect(0, 0, width, _rows[i].height), highlightTint());
        // If the counter changes while the row paints, the row has asked for a picture that is not
        // there yet. Its key is kept so that the ready signal repaints it.
        const quint64 awaited = _images ? _images->awaitedRequests() : 0;
        _rows[i].item->paint(painter, context);
        if (_images && _images->awaitedRequests() != awaited)
            _rowsAwaitingPictures.insert(_rows[i].key);
        painter.restore();
    }
}

void HistoryListWidget::setHighlightedKey(const QString &key)
{
    if (key == _highlightedKey)
        return;
    // Both the row losing the tint and the one gaining it need a repaint; a key without a row is
    // ignored.
    updateRow(indexOfKey(_highlightedKey));
    _highlightedKey = key;
    updateRow(indexOfKey(_highlightedKey));
}

void HistoryListWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    settle();
}

void HistoryListWidget::scrollContentsBy(int, int)
{
    if (_settling)
        return;
    const int value = verticalScrollBar()->value();
    reanchorFromScrollTop(value);
    // Scrolling to the end starts sticking to it, and scrolling away stops it.
    _stickToBottom = value >= maxScrollTop();
    settle();
    if (_scrollTop < kScreensLeftBeforeMore * viewport()->height()) {
        // Signals once per approach to the top. The flag is cleared by scrolling back past the
        // limit or by insertItems(), so one slow scroll does not send a stream of requests.
        if (!_wantedMore) {
            _wantedMore = true;
            Q_EMIT moreHistoryWanted();
        }
    } else {
        _wantedMore = false;
    }
    viewport()->update();
}

void HistoryListWidget::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    settle();
}

void HistoryListWidget::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    updateAnimation();
}

void HistoryListWidget::updateAnimation()
{
    // The timer runs only while the list is visible and either a transition or an exposed animated
    // row needs it.
    bool moving = transitionsRunning() && isVisible();
    if (isVisible() && !moving) {
        for (int i = std::max(rowIndexAtContentY(_scrollTop), 0); i < count() && _tops[i] < _scrollTop + viewport()->height(); ++i) {
            if (_rows[i].item->animates()) {
                moving = true;
                break;
            }
        }
    }
    if (moving && !_animation.isActive()) {
        // Restarted with the timer, so each run of the animation begins at phase 0.
        _animationClock.start();
        _animation.start();
    } else if (!moving && _animation.isActive()) {
        _animation.stop();
    }
}

HistoryHit HistoryListWidget::hitAt(QPoint viewportPos, int *row) const
{
    *row = rowAt(viewportPos);
    if (*row < 0)
        return {};
    // Items are hit-tested in their own coordinates: with a scroll top of 60 and a row top of 50,
    // viewport y = 5 is y = 15 in the row.
    const QPointF local(viewportPos.x(), viewportPos.y() + _scrollTop - _tops[*row]);
    return _rows[*row].item->hitTest(local, *row == _hoveredRow);
}

std::optional<HistoryTextSelection> HistoryListWidget::selectionFor(int row) const
{
    // Equal ends mean that no text is selected. Otherwise the ends are put in order, so a drag
    // back from 9 to 4 also gives 4 to 9.
    if (row != _selection.row || _selection.anchor == _selection.cursor)
        return std::nullopt;
    return HistoryTextSelection{std::min(_selection.anchor, _selection.cursor), std::max(_selection.anchor, _selection.cursor)};
}

QString HistoryListWidget::selectedText() const
{
    const std::optional<HistoryTextSelection> range = selectionFor(_selection.row);
    if (!range)
        return {};
    return _rows[_selection.row].item->selectableText().mid(range->start, range->end - range->start);
}

void HistoryListWidget::clearTextSelection()
{
    // Kept before the reset, because the row must be repainted without its selection.
    const int row = _selection.row;
    _selection = {};
    updateRow(row);
}

void HistoryListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    Press press;
    press.pos = event->position().toPoint();
    press.hit = hitAt(press.pos, &press.row);
    // Stored even when no row was hit, with row -1; the release then ends it without an action.
    _press = press;
    if (press.row >= 0)
        _longPress.start(kLongPressMs);
    if (_selection.row >= 0)
        clearTextSelection();
}

void HistoryListWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (_press && (event->buttons() & Qt::LeftButton)) {
        // Shorter movements still count as a click. Once passed, the limit is not tested again, so
        // dragging back to the start does not turn the drag into a click.
        if (!_press->dragged && (pos - _press->pos).manhattanLength() >= QApplication::startDragDistance()) {
            _press->dragged = true;
            _longPress.stop();
        }
        // Text is selected only if the press began on text and no long press has opened a menu.
        if (_press->dragged && _press->row >= 0 && _press->hit.textOffset >= 0 && !_press->consumed) {
            // The selection stays inside the message the drag began in; beyond its edges it
            // runs to the start or the end of the text.
            HistoryItem *item = _rows[_press->row].item.get();
            const int rowTop = _tops[_press->row] - _scrollTop;
            const QPointF local(pos.x(), pos.y() - rowTop);
            // Begins from the last known end, which stays in force when the pointer is over a part
            // of the row without a text offset.
            int cursor = _selection.row == _press->row ? _selection.cursor : _press->hit.textOffset;
            if (local.y() < 0) {
                cursor = 0;
            } else if (local.y() >= _rows[_press->row].height) {
                cursor = static_cast<int>(item->selectableText().size());
            } else {
                const HistoryHit hit = item->hitTest(local, true);
                if (hit.textOffset >= 0)
                    cursor = hit.textOffset;
            }
            _selection = {_press->row, _press->hit.textOffset, cursor};
            updateRow(_press->row);
        }
        // Hover and cursor shape stay as they are while the left button is held.
        return;
    }
    int row = -1;
    const HistoryHit hit = hitAt(pos, &row);
    if (row != _hoveredRow)
        setHoveredRow(row);
    if (hit.isTappable())
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (hit.kind == HistoryHit::Kind::Text)
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
}

void HistoryListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    _longPress.stop();
    if (event->button() != Qt::LeftButton || !_press) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const Press press = *_press;
    // Ended before any signal goes out, so that a receiver that changes the rows finds no press in
    // progress.
    _press.reset();
    if (press.dragged || press.consumed || press.row < 0)
        return;
    HistoryItem *item = _rows[press.row].item.get();
    // What was under the pointer at the press decides the action; the release position is not
    // tested.
    HistoryHit hit = press.hit;
    // The whole row then acts as its selection circle, so a click on a link selects instead of
    // opening it.
    if (item->tapSelects())
        hit = {HistoryHit::Kind::SelectionCircle};
    switch (hit.kind) {
    case HistoryHit::Kind::Url:
        Q_EMIT urlActivated(hit.value);
        return;
    case HistoryHit::Kind::Phone:
        Q_EMIT phoneActivated(hit.value);
        return;
    case HistoryHit::Kind::MenuChevron:
        openMenuAtBubbleCentre(press.row);
        return;
    default:
        break;
    }
    if (!hit.isTappable())
        return;
    // The hit is copied into the action and the row is found again by key, since the item pointer
    // may be gone by then.
    runOnRowLater(item->anchorKey(), [hit](HistoryItem &target) { target.activate(hit); });
}

void HistoryListWidget::onLongPress()
{
    if (!_press || _press->dragged || _press->row < 0)
        return;
    HistoryItem *item = _rows[_press->row].item.get();
    if (!item->hasMenu() || item->tapSelects())
        return;
    // The coming release then does not also activate what was pressed, and further dragging
    // selects no text.
    _press->consumed = true;
    openMenuAtBubbleCentre(_press->row);
}

void HistoryListWidget::openMenuAtBubbleCentre(int row)
{
    HistoryItem *item = itemAt(row);
    if (!item)
        return;
    const QRectF bubble = item->bubbleRect();
    // A row without a bubble rectangle opens its menu at the middle of the row.
    const QPointF centre = bubble.isEmpty() ? QPointF(viewport()->width() / 2.0, _rows[row].height / 2.0) : bubble.center();
    const QPoint global = viewport()->mapToGlobal(QPoint(qRound(centre.x()), qRound(centre.y()) + _tops[row] - _scrollTop));
    runOnRowLater(item->anchorKey(), [global](HistoryItem &target) { target.openMenu(global); });
}

void HistoryListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(event->pos());
    // A position outside the rows gives -1 and so no item; the return below must come before _tops
    // is indexed with that row.
    HistoryItem *item = itemAt(row);
    if (!item || !item->hasMenu() || item->tapSelects())
        return;
    const QPoint global = event->globalPos();
    // The piece under the pointer is offered the menu first and handles it directly; the row's own
    // menu follows only if it declines.
    if (item->openPieceMenu(QPointF(event->pos().x(), event->pos().y() + _scrollTop - _tops[row]), global))
        return;
    runOnRowLater(item->anchorKey(), [global](HistoryItem &target) { target.openMenu(global); });
}

void HistoryListWidget::itemChanged(const QString &key, bool relayout)
{
    const bool first = _changedRows.isEmpty();
    // Several reports for one row merge, and a request for a new layout survives a later report
    // that asks only for a repaint.
    _changedRows[key] = _changedRows.value(key) || relayout;
    // Only the first report of a batch queues the call: 50 changes before the event loop runs
    // again cost one pass.
    if (first)
        QMetaObject::invokeMethod(this, &HistoryListWidget::applyItemChanges, Qt::QueuedConnection);
}

void HistoryListWidget::applyItemChanges()
{
    // Emptied before the work starts, so a change reported meanwhile opens a new batch with its
    // own queued call.
    const QHash<QString, bool> changes = std::exchange(_changedRows, {});
    bool relaid = false;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const int row = indexOfKey(it.key());
        if (row < 0)
            continue;
        if (it.value()) {
            // settle() lays the row out again only if it is exposed; until then its old height
            // serves as the estimate.
            _rows[row].item->invalidateLayout();
            relaid = true;
        } else {
            updateRow(row);
        }
    }
    if (relaid) {
        settle();
        viewport()->update();
    } else {
        updateAnimation();
    }
}

void HistoryListWidget::runOnRowLater(const QString &key, std::function<void(HistoryItem &)> action)
{
    // Callbacks may rebuild the list: they run after the current event, when no row method is on
    // the stack, and only when the row is still there.
    QMetaObject::invokeMethod(
        this,
        [this, key, action = std::move(action)] {
            if (HistoryItem *target = itemAt(indexOfKey(key)))
                action(*target);
        },
        Qt::QueuedConnection);
}

void HistoryListWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
        // The copy shortcut ends here even without a selection, and the clipboard then keeps its
        // content.
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HistoryListWidget::clearHover()
{
    setHoveredRow(-1);
    viewport()->unsetCursor();
}

bool HistoryListWidget::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        int row = -1;
        const HistoryHit hit = hitAt(help->pos(), &row);
        if (hit.tooltip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hit.tooltip, viewport());
        return true;
    }
    // No more mouse moves arrive once the pointer has left, so the hover has to be ended here.
    if (event->type() == QEvent::Leave)
        clearHover();
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- Short transitions ----

void HistoryListWidget::setHoveredRow(int row)
{
    const qint64 now = _transitionClock.elapsed();
    // The chevron leaving starts from wherever its fade-in had got to.
    if (_hoveredRow >= 0 && _hoveredRow < count()) {
        const double shown = chevronOpacityFor(_rows[_hoveredRow].key);
        _chevronOut = {_rows[_hoveredRow].key, now - static_cast<qint64>((1 - shown) * kChevronFadeMs)};
    }
    updateRow(_hoveredRow);
    _hoveredRow = row;
    _chevronIn = row >= 0 && row < count() ? Fade{_rows[row].key, now} : Fade{};
    updateRow(_hoveredRow);
    updateAnimation();
}

double HistoryListWidget::chevronOpacityFor(const QString &key) const
{
    const auto eased = [this](qint64 startedAt) {
        const double t = std::clamp(static_cast<double>(_transitionClock.elapsed() - startedAt) / kChevronFadeMs, 0.0, 1.0);
        // Starts fast and slows towards the end: halfway through the time, the result is already
        // 0.75.
        return 1 - (1 - t) * (1 - t);
    };
    // Checked first, so a row entered again while its chevron fades out counts as fading in.
    if (!_chevronIn.key.isEmpty() && key == _chevronIn.key)
        return eased(_chevronIn.startedAt);
    if (!_chevronOut.key.isEmpty() && key == _chevronOut.key)
        return 1 - eased(_chevronOut.startedAt);
    return 0;
}

double HistoryListWidget::selectionProgressFor(const QString &key) const
{
    const auto it = _selectionChanges.constFind(key);
    // Without a recorded change the mark is drawn in its final state.
    if (it == _selectionChanges.constEnd())
        return 1;
    return std::clamp(static_cast<double>(_transitionClock.elapsed() - *it) / kSelectionMarkMs, 0.0, 1.0);
}

bool HistoryListWidget::transitionsRunning() const
{
    const qint64 now = _transitionClock.elapsed();
    const bool fading = (!_chevronIn.key.isEmpty() && now - _chevronIn.startedAt < kChevronFadeMs)
        || (!_chevronOut.key.isEmpty() && now - _chevronOut.startedAt < kChevronFadeMs);
    return fading || std::any_of(_selectionChanges.cbegin(), _selectionChanges.cend(), [now](qint64 at) { return now - at < kSelectionMarkMs; });
}

QHash<QString, bool> HistoryListWidget::exposedSelectionMarks() const
{
    QHash<QString, bool> marks;
    if (_tops.size() != _rows.size() + 1)
        return marks;
    // Marks off screen are left out, as nobody would see them change.
    for (int i = std::max(rowIndexAtContentY(_scrollTop), 0); i < count() && _tops[i] < _scrollTop + viewport()->height(); ++i)
        if (const std::optional<bool> mark = _rows[i].item->selectionMark())
            marks.insert(_rows[i].key, *mark);
    return marks;
}

void HistoryListWidget::startSelectionTransitions(const QHash<QString, bool> &before)
{
    const qint64 now = _transitionClock.elapsed();
    // Finished transitions are forgotten; only marks that flipped on screen start one.
    _selectionChanges.removeIf([now](const QHash<QString, qint64>::iterator it) { return now - it.value() >= kSelectionMarkMs; });
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const HistoryItem *item = itemAt(indexOfKey(it.key()));
        // A mark must exist both before and after: rows that gain or lose their mark altogether do
        // not start a transition.
        const std::optional<bool> mark = item ? item->selectionMark() : std::nullopt;
        if (mark && *mark != it.value())
            _selectionChanges.insert(it.key(), now);
    }
}
