/*
 * Shows history rows as one scrolled, painted surface and lays out only the rows it needs.
 * Replacing, adding or removing rows, resizing and scrolling all run settle(), which measures the
 * exposed rows, rebuilds `_tops` and derives the scroll position from the bottom or from the
 * anchor: the key of the row at the top edge and an offset into it. Painting and hit tests read
 * these results. A click is resolved at the press and acted on at the release; row actions are
 * queued and find their row again by key. Fades and moving rows share one timer.
 */
#include "widgets/history/history_list_widget.h"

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

// Counted in viewport heights still above the top edge: with a viewport 800 high, more history is
// asked for once the scroll position falls below 2400.
constexpr int kScreensLeftBeforeMore = 3;
// A key is first looked for among the rows around the anchor (the ones on screen) before every
// row's key is made and indexed.
constexpr int kKeySearchAbove = 32;
// The anchor is the row at the top edge, so the rows on screen lie below it and the search reaches
// further that way.
constexpr int kKeySearchBelow = 96;
// Rows destroyed per pass of the event loop once they have been replaced: well under a frame.
constexpr size_t kRetiredPerPass = 1000;
} // namespace

HistoryListWidget::HistoryListWidget(ImageLoader *images, QWidget *parent) : QAbstractScrollArea(parent), _images(images)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click gives the list the keyboard, which the Copy shortcut in keyPressEvent needs.
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves would arrive only while a button is held, and neither hover nor
    // cursor shape would follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
    _longPress.setSingleShot(true);
    connect(&_longPress, &QTimer::timeout, this, &HistoryListWidget::onLongPress);
    _animation.setInterval(kAnimationFrameMs);
    connect(&_animation, &QTimer::timeout, this, [this] {
        const auto [first, end] = shownRows();
        for (int i = first; i < end; ++i)
            if (_rows[i].item->animates())
                updateRow(i);
        // Transitions paint their last frame on the tick that ends them.
        updateRow(indexOfKey(_chevronIn.key));
        updateRow(indexOfKey(_chevronOut.key));
        for (auto it = _selectionChanges.cbegin(); it != _selectionChanges.cend(); ++it)
            updateRow(indexOfKey(it.key()));
        updateAnimation();
    });
    if (_images)
        connect(_images, &ImageLoader::ready, this, [this] {
            // Rows still waiting ask again when repainted, and so come back into the set.
            for (const QString &key : std::exchange(_rowsAwaitingPictures, {}))
                updateRow(indexOfKey(key));
        });
    // An interval of 0 fires once per pass of the event loop, so input and painting get their turn
    // between two slices.
    _retire.setInterval(0);
    connect(&_retire, &QTimer::timeout, this, &HistoryListWidget::destroyRetiredSlice);
    // Runs for the life of the list: fades and mark changes store their start as a reading of this
    // clock.
    _transitionClock.start();
}

HistoryListWidget::~HistoryListWidget() = default;

// ---- Rows ----

void HistoryListWidget::setItems(std::vector<std::unique_ptr<HistoryItem>> items)
{
    // Read while the old rows and their `_tops` are still in place, to be compared with the new
    // marks further down.
    const QHash<QString, bool> marks = exposedSelectionMarks();
    // Kept pictures are found by the row's address. They go before the rows do, or a new row at a
    // reused address could be given an old picture.
    _pictures.forgetAll();
    retireRows();
    const int estimate = rowEstimate();
    _rows.reserve(items.size());
    for (auto &item : items)
        _rows.emplace_back(std::move(item), estimate);
    _hoveredRow = -1;
    _selection = {};
    _press.reset();
    forgetKeys();
    // Looked up after forgetKeys(), so the answer is about the new rows. When the row at the top
    // edge is not among them there is no place to hold, and the list goes to its end.
    if (!_stickToBottom && indexOfKey(_anchor.key) < 0)
        _stickToBottom = true;
    // Comes before settle(), whose closing updateAnimation() starts the timer for the transitions
    // begun here.
    startSelectionTransitions(marks);
    settle();
    viewport()->update();
}

void HistoryListWidget::insertItems(int index, std::vector<std::unique_ptr<HistoryItem>> items)
{
    index = std::clamp(index, 0, count());
    const int estimate = rowEstimate();
    std::vector<Row> fresh;
    fresh.reserve(items.size());
    for (auto &item : items)
        fresh.emplace_back(std::move(item), estimate);
    const int added = static_cast<int>(fresh.size());
    _rows.insert(_rows.begin() + index, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    // Indices at or after the insertion point move along: with 50 rows put in at 0, hovered row 3
    // becomes 53. An unset index of -1 stays, since `index` is at least 0.
    for (int *row : {&_hoveredRow, &_selection.row, &_anchorRow})
        if (*row >= index)
            *row += added;
    if (_press && _press->row >= index)
        _press->row += added;
    // The request for more counts as answered, so the next scroll near the top may ask again.
    _wantedMore = false;
    forgetKeys();
    // An empty key means that no row was at the top edge yet, as in a list that was empty: it
    // opens at its end.
    if (_anchor.key.isEmpty())
        _stickToBottom = true;
    settle();
    viewport()->update();
}

void HistoryListWidget::replaceItem(int index, std::unique_ptr<HistoryItem> item)
{
    if (index < 0 || index >= count())
        return;
    // A copy, because rowKey() returns a reference into the row that is overwritten below.
    const QString oldKey = rowKey(index);
    const std::optional<bool> oldMark = _rows[index].item->selectionMark();
    if (_rows[index].hosted)
        _rows[index].item->setHost(nullptr);
    _pictures.forget(_rows[index].item.get());
    // The row it replaces keeps its place: its height is the best guess until the new one is
    // laid out.
    _rows[index] = Row(std::move(item), _rows[index].height);
    // The offsets count in the old row's text and may not fit the new one.
    if (_selection.row == index)
        _selection = {};
    // The new row may have another key. The anchor takes it over with its offset, so the view
    // stays where it was.
    if (_anchor.key == oldKey)
        _anchor.key = rowKey(index);
    // Transitions are stored by key, so a mark can only be compared while the key is the same.
    if (oldMark && oldKey == rowKey(index))
        startSelectionTransitions({{oldKey, *oldMark}});
    forgetKeys();
    settle();
    viewport()->update();
}

void HistoryListWidget::removeItem(int index)
{
    if (index < 0 || index >= count())
        return;
    if (rowKey(index) == _anchor.key) {
        // The row at the top goes: its neighbour below takes its place at the top edge.
        const int next = index + 1 < count() ? index + 1 : index - 1;
        // The last row has no neighbour below, so the one above takes over; removing the only row
        // leaves an empty anchor.
        _anchor = next >= 0 ? Anchor{rowKey(next), 0} : Anchor{};
        // After the erase the row below sits at `index` itself: removing row 2 makes old row 3 the
        // new row 2. The row above keeps its index.
        _anchorRow = next > index ? index : next;
    } else if (_anchorRow > index) {
        --_anchorRow;
    }
    if (_rows[index].hosted)
        _rows[index].item->setHost(nullptr);
    _pictures.forget(_rows[index].item.get());
    _rows.erase(_rows.begin() + index);
    // An index of the removed row becomes -1 and those after it move up by one; an unset -1 is
    // left alone.
    const auto shift = [index](int &row) {
        if (row == index)
            row = -1;
        else if (row > index)
            --row;
    };
    shift(_hoveredRow);
    shift(_selection.row);
    // A press on the removed row is dropped, so neither its release nor the long-press timer acts
    // on the row that took its place.
    if (_press) {
        shift(_press->row);
        if (_press->row < 0)
            _press.reset();
    }
    forgetKeys();
    settle();
    viewport()->update();
}

// Null for an index out of range, so the -1 of indexOfKey() can be passed straight in.
HistoryItem *HistoryListWidget::itemAt(int index) const
{
    return index >= 0 && index < count() ? _rows[index].item.get() : nullptr;
}

// Returns -1 for an empty or unknown key. The search near the anchor's row avoids asking every row
// for its key; only when that fails is the full index built, and it then serves lookups until
// forgetKeys().
int HistoryListWidget::indexOfKey(const QString &key) const
{
    if (key.isEmpty() || _rows.empty())
        return -1;
    if (!_keysIndexed) {
        // The key asked for is nearly always one on screen, near the anchor's row.
        const int near = std::clamp(_anchorRow, 0, count() - 1);
        for (int i = std::max(near - kKeySearchAbove, 0), end = std::min(near + kKeySearchBelow, count()); i < end; ++i)
            if (rowKey(i) == key)
                return i;
        _indexByKey.reserve(count());
        for (int i = 0; i < count(); ++i)
            _indexByKey.insert(rowKey(i), i);
        _keysIndexed = true;
    }
    return _indexByKey.value(key, -1);
}

// Asks the row for its key once and keeps it beside the row. The reference lasts only until the
// rows are moved or replaced.
const QString &HistoryListWidget::rowKey(int row) const
{
    const Row &r = _rows[row];
    if (r.key.isNull())
        r.key = r.item->anchorKey();
    return r.key;
}

// Drops the map from key to index but not the keys kept in the rows, which travel with them. It
// has to run after any change of row positions and before the next indexOfKey().
void HistoryListWidget::forgetKeys()
{
    if (_keysIndexed)
        _indexByKey.clear();
    _keysIndexed = false;
}

// `_anchorRow` is only a hint: it counts when the row there still carries the anchor's key,
// otherwise the key decides.
int HistoryListWidget::anchorRow() const
{
    if (_anchorRow >= 0 && _anchorRow < count() && rowKey(_anchorRow) == _anchor.key)
        return _anchorRow;
    return indexOfKey(_anchor.key);
}

void HistoryListWidget::retireRows()
{
    if (_rows.empty())
        return;
    // Retired rows live on for a few passes of the event loop; without a host they can no longer
    // report changes to this list.
    for (Row &row : _rows)
        if (row.hosted)
            row.item->setHost(nullptr);
    // Moving the vector out costs the same for any number of rows, and leaves `_rows` empty for
    // the new ones.
    _retired.push_back(std::exchange(_rows, {}));
    _retire.start();
}

void HistoryListWidget::destroyRetiredSlice()
{
    if (!_retired.empty()) {
        std::vector<Row> &rows = _retired.back();
        // Rows go from the end, so no remaining row has to move: 2500 rows take three passes of
        // 1000, 1000 and 500.
        rows.erase(rows.end() - static_cast<qsizetype>(std::min(rows.size(), kRetiredPerPass)), rows.end());
        if (rows.empty())
            _retired.pop_back();
    }
    if (_retired.empty())
        _retire.stop();
}

int HistoryListWidget::laidOutCount() const
{
    const int width = viewport()->width();
    return static_cast<int>(std::count_if(_rows.begin(), _rows.end(), [width](const Row &r) { return r.item->isLaidOutFor(width); }));
}

// ---- Geometry and the anchor ----

void HistoryListWidget::recomputeTops()
{
    // One entry more than there are rows: heights 40, 60 and 50 give 0, 40, 100, 150, the last
    // being the height of the whole content. Other methods compare this size with the row count to
    // notice tops that are out of date.
    _tops.resize(_rows.size() + 1);
    int y = 0;
    for (size_t i = 0; i < _rows.size(); ++i) {
        _tops[i] = y;
        y += _rows[i].height;
    }
    _tops[_rows.size()] = y;
}

// Content lower than the viewport gives 0: it cannot scroll.
int HistoryListWidget::maxScrollTop() const
{
    return std::max(0, (_tops.empty() ? 0 : _tops.back()) - viewport()->height());
}

int HistoryListWidget::rowIndexAtContentY(int y) const
{
    if (_rows.empty())
        return -1;
    const auto end = _tops.begin() + static_cast<qsizetype>(_rows.size());
    // Finds the first row starting below `y` and steps back one. With tops 0, 40 and 100, `y` = 40
    // gives row 1 and 39 gives row 0. The closing total is left out of the search, and a `y`
    // outside the content gives the first or last row.
    const auto it = std::upper_bound(_tops.begin(), end, y);
    return std::clamp(static_cast<int>(it - _tops.begin()) - 1, 0, count() - 1);
}

// Because the position is derived from the row, a change above it moves both together: with the
// anchor's top at 1000 and offset 20, rows above growing by 300 turn 1020 into 1320 and the screen
// shows the same. Needs current `_tops`.
int HistoryListWidget::anchorScrollTop() const
{
    const int index = anchorRow();
    if (index < 0)
        return _scrollTop;
    return _tops[index] + _anchor.offset;
}

// Sets the position, the anchor and its index together, so the three always describe the same
// place.
void HistoryListWidget::reanchorFromScrollTop(int scrollTop)
{
    _scrollTop = scrollTop;
    const int index = rowIndexAtContentY(scrollTop);
    _anchor = index < 0 ? Anchor{} : Anchor{rowKey(index), scrollTop - _tops[index]};
    _anchorRow = index;
}

// The average height of the rows measured so far, rounded down: three rows of 200 in all give 66.
// A row measured again counts again.
int HistoryListWidget::rowEstimate() const
{
    return _measuredRows > 0 ? static_cast<int>(_measuredTotal / _measuredRows) : kFirstRowEstimate;
}

// Replaces a row's guessed height by the real one and returns whether they differ, in which case
// the caller has to recompute `_tops`. A row gets its host here, before its first layout in this
// list.
bool HistoryListWidget::measureRow(int row, int width)
{
    Row &r = _rows[row];
    if (!r.hosted) {
        r.item->setHost(this);
        r.hosted = true;
    }
    // The picture kept of the row may show the earlier layout.
    _pictures.forget(r.item.get());
    const int height = r.item->heightForWidth(width);
    const bool changed = height != r.height;
    r.height = height;
    r.exact = true;
    _measuredTotal += height;
    ++_measuredRows;
    return changed;
}

void HistoryListWidget::settle()
{
    // Keeps a call made from inside the loop from starting a second one; scrollContentsBy() heeds
    // the same flag.
    if (_settling)
        return;
    _settling = true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    if (width != _heightsWidth) {
        // Rows measured at the old width count with that height until they are reached again.
        for (Row &row : _rows)
            row.exact = false;
        _heightsWidth = width;
    }
    // Laying rows out changes their heights and so what is exposed: repeat until the exposed
    // rows are all exact (a row laid out once stays so, so this ends).
    // The anchor's offset counts inside its row's laid-out height: that row is measured first,
    // even when a guess left it off screen.
    if (const int anchored = _stickToBottom ? -1 : anchorRow(); anchored >= 0 && !_rows[anchored].exact)
        measureRow(anchored, width);
    for (;;) {
        recomputeTops();
        // Worked out anew in every pass, since the rows just measured move both the end of the
        // content and the anchor's top.
        const int top = std::clamp(_stickToBottom ? maxScrollTop() : anchorScrollTop(), 0, maxScrollTop());
        // A measured row that matches its guess moves no other row, so it asks for no further
        // pass.
        bool changed = false;
        for (int i = std::max(rowIndexAtContentY(top), 0); i < count() && _tops[i] < top + viewHeight; ++i)
            if (!_rows[i].exact)
                changed = measureRow(i, width) || changed;
        if (!changed)
            break;
    }
    const int top = std::clamp(_stickToBottom ? maxScrollTop() : anchorScrollTop(), 0, maxScrollTop());
    // Names the row really at the top edge: an offset of 130 into a row 100 high becomes an offset
    // of 30 into the next row.
    reanchorFromScrollTop(top);
    QScrollBar *bar = verticalScrollBar();
    {
        // The bar only follows the position decided here; with its signals blocked it does not
        // report the change back as a scroll.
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
    const int row = indexOfKey(key);
    if (row < 0)
        return;
    // The offset counts from the row's top to the viewport's: 0 puts the row at the top edge, -20
    // leaves 20 pixels above it.
    _anchor = {key, offset};
    _anchorRow = row;
    _stickToBottom = false;
    settle();
    // settle() limits the position to the content, so a jump to one of the last rows may end at
    // the bottom; from then on the list stays there as rows are added.
    _stickToBottom = _scrollTop >= maxScrollTop();
    viewport()->update();
}

// The rectangle is in viewport coordinates and may lie off screen. A row never measured at this
// width is measured first, so the height is exact and not a guess.
std::optional<QRect> HistoryListWidget::rowRect(int index)
{
    if (index < 0 || index >= count())
        return std::nullopt;
    const int width = viewport()->width();
    if (width != _heightsWidth)
        settle();
    if (!_rows[index].exact) {
        measureRow(index, width);
        // The new height moves the rows after it, so `_tops` has to be rebuilt before it is read.
        settle();
    }
    return QRect(0, _tops[index] - _scrollTop, width, _rows[index].height);
}

// Returns -1 above and below the content, so a click in the empty space under a short history hits
// no row.
int HistoryListWidget::rowAt(QPoint viewportPos) const
{
    if (_rows.empty() || _tops.size() != _rows.size() + 1)
        return -1;
    const int y = viewportPos.y() + _scrollTop;
    if (y < 0 || y >= _tops.back())
        return -1;
    return rowIndexAtContentY(y);
}

// Accepts -1, so a lookup by key can be passed in unchecked. With `_tops` out of date it does
// nothing; the methods that change the rows repaint the whole viewport themselves.
void HistoryListWidget::updateRow(int row)
{
    if (row < 0 || row >= count() || _tops.size() != _rows.size() + 1)
        return;
    // Without this the repaint would show the kept picture of the row again instead of its new
    // state.
    _pictures.forget(_rows[row].item.get());
    viewport()->update(QRect(0, _tops[row] - _scrollTop, viewport()->width(), _rows[row].height));
}

// ---- Events ----

void HistoryListWidget::paintEvent(QPaintEvent *event)
{
    // Measures what a scroll or resize has brought into view, so that `_tops` and the exposed rows
    // are right before anything is drawn.
    settle();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    HistoryPaintContext context;
    context.dark = isDarkContext(this);
    context.images = _images.data();
    // The fraction of the current cycle: a quarter of the way through the third cycle gives 0.25.
    // It is 0 until the clock has first been started.
    context.animationPhase = _animationClock.isValid() ? std::fmod(static_cast<double>(_animationClock.elapsed()), kAnimationCycleMs) / kAnimationCycleMs : 0;
    const QRect exposed = event->rect();
    const int width = viewport()->width();
    _pictures.setScreen(viewport()->size(), viewport()->devicePixelRatioF());
    _pictures.beginFrame();
    for (int i = std::max(rowIndexAtContentY(_scrollTop + exposed.top()), 0); i < count(); ++i) {
        const int top = _tops[i] - _scrollTop;
        if (top > exposed.bottom())
            break;
        // Passes over rows that end above the exposed strip and rows without a layout for this
        // width, which paint() requires.
        if (top + _rows[i].height < exposed.top() || !_rows[i].exact)
            continue;
        const QString &key = rowKey(i);
        const std::optional<HistoryTextSelection> selection = selectionFor(i);
        context.hovered = i == _hoveredRow;
        context.chevronOpacity = chevronOpacityFor(key);
        context.selectionProgress = selectionProgressFor(key);
        // Points at the local above, so it is valid only while this one row is painted.
        context.selection = selection ? &*selection : nullptr;
        painter.save();
        painter.translate(0, top);
        // Filled before the row paints, so the tint lies behind the bubble.
        if (!_highlightedKey.isEmpty() && key == _highlightedKey)
            painter.fillRect(QRect(0, 0, width, _rows[i].height), highlightTint());
        paintRow(painter, i, key, context);
        painter.restore();
    }
    dropPicturesOffScreen();
}

void HistoryListWidget::paintRow(QPainter &painter, int row, const QString &key, const HistoryPaintContext &context)
{
    const HistoryItem *item = _rows[row].item.get();
    // Read before and after the painting: when the count has moved, the row asked for a picture
    // that is not there yet.
    const quint64 awaited = _images ? _images->awaitedRequests() : 0;
    const qreal ratio = viewport()->devicePixelRatioF();
    // A fractional ratio would place the picture between device pixels, blurring it; a row taller
    // than the screen (a long text) would keep more picture than it shows; a row still waiting for
    // a picture would be painted twice a frame until it comes.
    const bool atRest = !context.hovered && !context.selection && context.chevronOpacity == 0 && context.selectionProgress == 1
        && !item->animates() && ratio == std::floor(ratio) && _rows[row].height <= viewport()->height()
        && !_rowsAwaitingPictures.contains(key);
    // A row in motion, hovered or with selected text is painted directly, and its kept picture
    // goes, since it shows another state. A row at rest is drawn through its picture, so scrolling
    // need not paint it again.
    if (!atRest) {
        _pictures.forget(item);
        item->paint(painter, context);
    } else {
        _pictures.draw(painter, *item, context, QSize(viewport()->width(), _rows[row].height), ratio);
    }
    if (_images && _images->awaitedRequests() != awaited) {
        // A picture still loading is not kept: the row paints again when it arrives.
        _rowsAwaitingPictures.insert(key);
        _pictures.forget(item);
    }
}

// A half-open range of the rows touching the viewport, `{0, 0}` when there are none.
std::pair<int, int> HistoryListWidget::shownRows() const
{
    const int first = std::max(rowIndexAtContentY(_scrollTop), 0);
    int end = first;
    while (end < count() && _tops[end] < _scrollTop + viewport()->height())
        ++end;
    return {first, end};
}

// Keeps memory bounded by the screen: a row scrolled out of view loses its picture and is painted
// afresh when it returns.
void HistoryListWidget::dropPicturesOffScreen()
{
    if (_pictures.isEmpty())
        return;
    QSet<const HistoryItem *> shown;
    const auto [first, end] = shownRows();
    for (int i = first; i < end; ++i)
        shown.insert(_rows[i].item.get());
    _pictures.keepOnly(shown);
}

void HistoryListWidget::setHighlightedKey(const QString &key)
{
    if (key == _highlightedKey)
        return;
    // The old row is repainted as well, to lose its tint. An empty or unknown key gives -1, which
    // updateRow() ignores.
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
    // The bar already holds the new value. From 500 to 540 the anchor's offset grows by 40, even
    // past the end of its row; settle() then names the row that has come to the top edge.
    const int value = verticalScrollBar()->value();
    // The row at the top moves by exactly the scroll: rows coming into view may turn out taller
    // or shorter than guessed, and measuring them must not shift what was already on screen.
    if (anchorRow() >= 0)
        _anchor.offset += value - _scrollTop;
    else
        reanchorFromScrollTop(value);
    // Judged by the heights the bar's range was made from, before settle() measures new rows:
    // whoever drags the bar to its end gets the real end, even when the last rows turn out taller.
    _stickToBottom = value >= maxScrollTop();
    settle();
    // The signal is sent once on entering the zone near the top, not at every step in it. Leaving
    // the zone or inserting rows arms it again.
    if (_scrollTop < kScreensLeftBeforeMore * viewport()->height()) {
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
    // A hidden list needs no pictures of its rows; updateAnimation() then looks again whether the
    // timer has to run.
    _pictures.release();
    updateAnimation();
}

// Kept pictures still show the old colours, fonts or direction, so they are dropped when one of
// these changes.
void HistoryListWidget::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::PaletteChange || type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::LayoutDirectionChange)
        _pictures.forgetAll();
}

// Runs the timer only while the list is visible and either a transition is under way or a row on
// screen moves by itself. Anything that may change one of these has to call it, since a stopped
// timer does not look again.
void HistoryListWidget::updateAnimation()
{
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
        // Started only together with the timer, so the phase begins at 0 and does not jump back
        // while the timer runs.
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
    // From viewport to row coordinates: a point at y 100 with the scroll position at 250 and the
    // row's top at 300 lies 50 into the row.
    const QPointF local(viewportPos.x(), viewportPos.y() + _scrollTop - _tops[*row]);
    return _rows[*row].item->hitTest(local, *row == _hoveredRow);
}

std::optional<HistoryTextSelection> HistoryListWidget::selectionFor(int row) const
{
    if (row != _selection.row || _selection.anchor == _selection.cursor)
        return std::nullopt;
    // The drag may run backwards: begun at 12 and now at 5, it gives 5 to 12. Equal ends count as
    // no selection.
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
    // What was hit is kept from the press: the release acts on it and does not look under the
    // pointer again.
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
        // Movement shorter than the platform's drag distance still counts as a click. Once it is a
        // drag, the long press is off and the release activates nothing.
        if (!_press->dragged && (pos - _press->pos).manhattanLength() >= QApplication::startDragDistance()) {
            _press->dragged = true;
            _longPress.stop();
        }
        if (_press->dragged && _press->row >= 0 && _press->hit.textOffset >= 0 && !_press->consumed) {
            // The selection stays inside the message the drag began in; beyond its edges it
            // runs to the start or the end of the text.
            HistoryItem *item = _rows[_press->row].item.get();
            const int rowTop = _tops[_press->row] - _scrollTop;
            const QPointF local(pos.x(), pos.y() - rowTop);
            // Over a part of the row without text the cursor stays where it last was, so the
            // selection does not collapse on the way across.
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
        // Hover and cursor shape stay as they are while the button is held.
        return;
    }
    int row = -1;
    const HistoryHit hit = hitAt(pos, &row);
    // Only on a change of row, since setHoveredRow() starts the chevron's fade from the beginning.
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
    // Cleared before anything is emitted, so code run by the signals finds no press under way.
    _press.reset();
    if (press.dragged || press.consumed || press.row < 0)
        return;
    HistoryItem *item = _rows[press.row].item.get();
    HistoryHit hit = press.hit;
    // In selection mode a tap on a link or a tile is turned into one on the selection circle, so
    // it selects the message and opens nothing.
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
    runOnRowLater(item->anchorKey(), [hit](HistoryItem &target) { target.activate(hit); });
}

// Runs when the button has been held without a drag. Rows without a menu and rows in selection
// mode ignore it, and the release then still counts as a click.
void HistoryListWidget::onLongPress()
{
    if (!_press || _press->dragged || _press->row < 0)
        return;
    HistoryItem *item = _rows[_press->row].item.get();
    if (!item->hasMenu() || item->tapSelects())
        return;
    // Tells the release that the press has had its effect; otherwise letting go would also
    // activate what lies under it.
    _press->consumed = true;
    openMenuAtBubbleCentre(_press->row);
}

void HistoryListWidget::openMenuAtBubbleCentre(int row)
{
    HistoryItem *item = itemAt(row);
    if (!item)
        return;
    const QRectF bubble = item->bubbleRect();
    // A row without a bubble opens its menu at the middle of the row.
    const QPointF centre = bubble.isEmpty() ? QPointF(viewport()->width() / 2.0, _rows[row].height / 2.0) : bubble.center();
    // From row to viewport to screen: a centre 30 into a row whose top is 400, with the scroll
    // position at 250, lies at y 180 in the viewport.
    const QPoint global = viewport()->mapToGlobal(QPoint(qRound(centre.x()), qRound(centre.y()) + _tops[row] - _scrollTop));
    runOnRowLater(item->anchorKey(), [global](HistoryItem &target) { target.openMenu(global); });
}

void HistoryListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(event->pos());
    HistoryItem *item = itemAt(row);
    if (!item || !item->hasMenu() || item->tapSelects())
        return;
    const QPoint global = event->globalPos();
    // Called at once and not queued, because its answer decides whether the row's own menu opens.
    if (item->openPieceMenu(QPointF(event->pos().x(), event->pos().y() + _scrollTop - _tops[row]), global))
        return;
    runOnRowLater(item->anchorKey(), [global](HistoryItem &target) { target.openMenu(global); });
}

ImageLoader *HistoryListWidget::images()
{
    return _images;
}

void HistoryListWidget::itemChanged(const QString &key, bool relayout)
{
    const bool first = _changedRows.isEmpty();
    // A wish for a new layout is not lost to a later plain repaint: reports of false, true and
    // false for one key end as true.
    _changedRows[key] = _changedRows.value(key) || relayout;
    // Only the first report queues a pass, and later ones join it until it runs.
    if (first)
        QMetaObject::invokeMethod(this, &HistoryListWidget::applyItemChanges, Qt::QueuedConnection);
}

void HistoryListWidget::applyItemChanges()
{
    // Emptied before the work, so a change reported meanwhile queues a pass of its own.
    const QHash<QString, bool> changes = std::exchange(_changedRows, {});
    bool relaid = false;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const int row = indexOfKey(it.key());
        if (row < 0)
            continue;
        if (it.value()) {
            _rows[row].item->invalidateLayout();
            // The old height stays as the guess, so a row off screen costs nothing until it is
            // reached.
            _rows[row].exact = false;
            relaid = true;
        } else {
            updateRow(row);
        }
    }
    if (relaid) {
        settle();
        viewport()->update();
    } else {
        // settle() does this in the other branch; here a row may have begun or stopped moving
        // without a new layout.
        updateAnimation();
    }
}

// Takes a key and not a pointer or an index, since both may be out of date when the queued call
// runs. With the list as its context, the call is dropped if the list is destroyed first.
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
        // Without selected text the clipboard keeps what it holds, though the shortcut still
        // counts as handled.
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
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
    // No move event follows once the pointer is outside, so the hovered row is let go here.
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
        const double shown = chevronOpacityFor(rowKey(_hoveredRow));
        _chevronOut = {rowKey(_hoveredRow), now - static_cast<qint64>((1 - shown) * kChevronFadeMs)};
    }
    updateRow(_hoveredRow);
    _hoveredRow = row;
    // Pointing at no row leaves an empty key, which chevronOpacityFor() matches with nothing.
    _chevronIn = row >= 0 && row < count() ? Fade{rowKey(row), now} : Fade{};
    updateRow(_hoveredRow);
    updateAnimation();
}

double HistoryListWidget::chevronOpacityFor(const QString &key) const
{
    const auto eased = [this](qint64 startedAt) {
        const double t = std::clamp(static_cast<double>(_transitionClock.elapsed() - startedAt) / kChevronFadeMs, 0.0, 1.0);
        // Fast at first, then slowing: a quarter of the time gives 0.44, half gives 0.75. Fading
        // out is one minus this, so 0.25 is left at half time.
        return 1 - (1 - t) * (1 - t);
    };
    // Asked first, so a row left and entered again follows its new fade-in and not the fade-out
    // still stored for it.
    if (!_chevronIn.key.isEmpty() && key == _chevronIn.key)
        return eased(_chevronIn.startedAt);
    if (!_chevronOut.key.isEmpty() && key == _chevronOut.key)
        return 1 - eased(_chevronOut.startedAt);
    return 0;
}

// A key without a stored change counts as finished. The clamp gives exactly 1 once the time is up,
// which paintRow() needs to treat the row as at rest.
double HistoryListWidget::selectionProgressFor(const QString &key) const
{
    const auto it = _selectionChanges.constFind(key);
    if (it == _selectionChanges.constEnd())
        return 1;
    return std::clamp(static_cast<double>(_transitionClock.elapsed() - *it) / kSelectionMarkMs, 0.0, 1.0);
}

// Ended fades stay stored, so it is their age that counts. At the full duration they no longer
// run, the same moment at which their opacity or progress reaches its end value.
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
    // Before the first layout there is nothing on screen to compare with.
    if (_tops.size() != _rows.size() + 1)
        return marks;
    for (int i = std::max(rowIndexAtContentY(_scrollTop), 0); i < count() && _tops[i] < _scrollTop + viewport()->height(); ++i)
        if (const std::optional<bool> mark = _rows[i].item->selectionMark())
            marks.insert(rowKey(i), *mark);
    return marks;
}

// Takes the marks seen before a change and compares them with the rows now in place, so it has to
// run after the rows were swapped. A row that is gone, or whose mark has only just appeared or
// vanished, starts nothing.
void HistoryListWidget::startSelectionTransitions(const QHash<QString, bool> &before)
{
    const qint64 now = _transitionClock.elapsed();
    // Finished transitions are forgotten; only marks that flipped on screen start one.
    _selectionChanges.removeIf([now](const QHash<QString, qint64>::iterator it) { return now - it.value() >= kSelectionMarkMs; });
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const HistoryItem *item = itemAt(indexOfKey(it.key()));
        const std::optional<bool> mark = item ? item->selectionMark() : std::nullopt;
        // A mark that flips again during its transition starts over from 0.
        if (mark && *mark != it.value())
            _selectionChanges.insert(it.key(), now);
    }
}
