#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>

#include <algorithm>
#include <tuple>

// Where a chat stands in the conversation and group lists, the sidebar's too: pinned rows first,
// then the newest last message (a row without one counts as the start of 1970 in local time).
// Rows of equal standing keep their lists' order, conversations before groups, so that placing
// one row and sorting the whole list agree to the row.
struct ChatListPlace {
    bool pinned = false;
    qint64 at = 0;
    bool isGroup = false;
    int index = 0;

    [[nodiscard]] bool comesBefore(const ChatListPlace &other) const
    {
        return std::tuple(!pinned, -at, isGroup, index) < std::tuple(!other.pinned, -other.at, other.isGroup, other.index);
    }
};

template <typename Row>
[[nodiscard]] ChatListPlace chatListPlaceOf(const Row &row, bool isGroup = false, int index = 0)
{
    static const qint64 localEpoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 at = row.lastMessageAt && row.lastMessageAt->isValid() ? row.lastMessageAt->toMSecsSinceEpoch() : localEpoch;
    return {row.isPinned, at, isGroup, index};
}

template <typename Row>
void sortChatList(QList<Row> &rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return chatListPlaceOf(a).comesBefore(chatListPlaceOf(b)); });
}

// Puts `row` where it now stands in a sorted list, in place of the row with its id, or leaves it
// out when `listed` is false; the other rows keep their order. Only the rows between its old and
// new places move: a pushed message's row usually goes up a few places, or none.
template <typename Row>
void placeInChatList(QList<Row> &rows, const Row &row, bool listed)
{
    const auto kept = std::find_if(rows.cbegin(), rows.cend(), [id = row.id](const Row &r) { return r.id == id; });
    const qsizetype from = kept - rows.cbegin();
    if (!listed) {
        if (from < rows.size())
            rows.removeAt(from);
        return;
    }
    const ChatListPlace place = chatListPlaceOf(row);
    const auto comesBefore = [&place](const Row &r) { return chatListPlaceOf(r).comesBefore(place); };
    if (from == rows.size()) {
        rows.insert(std::partition_point(rows.cbegin(), rows.cend(), comesBefore) - rows.cbegin(), row);
        return;
    }
    rows[from] = row;
    const auto begin = rows.begin();
    const auto at = begin + from;
    // The rows above and below it are each still in order.
    if (const auto up = std::partition_point(begin, at, comesBefore); up != at)
        std::rotate(up, at, at + 1);
    else
        std::rotate(at, at + 1, std::partition_point(at + 1, rows.end(), comesBefore));
}
