/*
 * Turns changes to a window of messages into row changes on the history list, so a new, edited or
 * older message touches a few rows instead of all of them. Each call expects the window as it
 * stands after the change. Rows are found by key through the list, and new ones come from the
 * shared builders. The count of leading rows, set by a reset, marks where message rows begin, so a
 * reset must come first.
 */
#include "widgets/history/history_projection.h"

#include "widgets/history/date_divider.h"
#include "widgets/history/history_list_widget.h"

#include <algorithm>

namespace {

std::shared_ptr<const ConversationMessages> loadedOf(const QList<Message> &window)
{
    return std::make_shared<const ConversationMessages>(window);
}

// A null row gives false, so callers can pass what itemAt returns without checking it.
bool isDividerOf(const HistoryItem *row, const QString &dividerKey)
{
    return row && row->anchorKey() == dividerKey && dynamic_cast<const DateDivider *>(row);
}

} // namespace

void HistoryProjection::reset(const QList<Message> &window, std::vector<std::unique_ptr<HistoryItem>> leading, const HistoryBuildOptions &options)
{
    // Counted before the move below, which leaves `leading` empty.
    _leading = static_cast<int>(leading.size());
    std::vector<std::unique_ptr<HistoryItem>> rows = std::move(leading);
    for (std::unique_ptr<HistoryItem> &row : buildHistoryItems(window, options))
        rows.push_back(std::move(row));
    _list.setItems(std::move(rows));
}

int HistoryProjection::rowOf(const QList<Message> &window, qsizetype index) const
{
    // Out-of-range gives -1, which lets callers rebuild index - 1 or index + 1 at either end of
    // the window with no check of their own.
    if (index < 0 || index >= window.size())
        return -1;
    return _list.indexOfKey(MessageBubble::anchorKeyFor(window[index]));
}

void HistoryProjection::rebuild(const QList<Message> &window, qsizetype index, const HistoryBuildOptions &options,
                                const std::shared_ptr<const ConversationMessages> &loaded)
{
    const int row = rowOf(window, index);
    if (row >= 0)
        _list.replaceItem(row, buildMessageBubble(window, index, options, loaded));
}

bool HistoryProjection::inserted(const QList<Message> &window, qsizetype index, const HistoryBuildOptions &options)
{
    if (index < 0 || index >= window.size())
        return false;
    const auto loaded = loadedOf(window);
    int at = index > 0 ? rowOf(window, index - 1) + 1 : _leading;
    // A previous message without a row gives -1 + 1 = 0: there is no place to insert, and the list
    // is still untouched.
    if (index > 0 && at == 0)
        return false;
    std::vector<std::unique_ptr<HistoryItem>> rows = buildHistoryItems(window, index, index + 1, options, loaded);
    // A message opening a day whose divider already stands (over the next message) goes under it.
    if (rows.size() > 1 && isDividerOf(_list.itemAt(at), rows.front()->anchorKey())) {
        rows.erase(rows.begin());
        ++at;
    }
    _list.insertItems(at, std::move(rows));
    // Both neighbours are built again, since their bubbles were made from a window without this
    // message.
    rebuild(window, index - 1, options, loaded);
    rebuild(window, index + 1, options, loaded);
    return true;
}

bool HistoryProjection::replaced(const QList<Message> &window, qsizetype index, const QString &shownKey, const HistoryBuildOptions &options)
{
    if (index < 0 || index >= window.size())
        return false;
    // The key on screen is tried first, as the message now in the window may have a different one.
    int row = _list.indexOfKey(shownKey);
    if (row < 0)
        row = rowOf(window, index);
    if (row < 0)
        return false;
    _list.replaceItem(row, buildMessageBubble(window, index, options, loadedOf(window)));
    return true;
}

void HistoryProjection::prepended(const QList<Message> &window, qsizetype count, const HistoryBuildOptions &options)
{
    if (count <= 0 || count > window.size())
        return;
    const auto loaded = loadedOf(window);
    std::vector<std::unique_ptr<HistoryItem>> rows = buildHistoryItems(window, 0, count, options, loaded);
    // The page's newest day may be the day already shown on top: its messages go under that
    // day's divider, which keeps its row.
    std::vector<std::unique_ptr<HistoryItem>> underTopDivider;
    // window[count] is the message that was first before the page arrived.
    if (count < window.size() && isDividerOf(_list.itemAt(_leading), DateDivider::anchorKeyFor(window[count].createdAt.dateTime.toLocalTime().date()))) {
        const QString topDivider = _list.itemAt(_leading)->anchorKey();
        const auto split = std::find_if(rows.begin(), rows.end(), [&topDivider](const std::unique_ptr<HistoryItem> &row) {
            return isDividerOf(row.get(), topDivider);
        });
        if (split != rows.end()) {
            underTopDivider.assign(std::make_move_iterator(split + 1), std::make_move_iterator(rows.end()));
            // Drops the page's own copy of the divider along with the emptied pointers after it.
            rows.erase(split, rows.end());
        }
    }
    // The lower part goes in first, while the divider is still at _leading. With _leading 1 and a
    // page of D1, a, D2, b where D2 already stands, b goes in at 2, then D1 and a at 1, giving D1,
    // a, D2, b.
    if (!underTopDivider.empty())
        _list.insertItems(_leading + 1, std::move(underTopDivider));
    if (!rows.empty())
        _list.insertItems(_leading, std::move(rows));
    if (count < window.size())
        rebuild(window, count, options, loaded);
}
