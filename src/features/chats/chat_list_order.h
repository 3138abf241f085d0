#pragma once

#include <QDateTime>
#include <QList>

#include <algorithm>

// The order of the conversation and group lists, the sidebar's too: pinned rows first, then the
// newest last message; a row without one counts as the epoch.
template <typename Row>
void sortChatList(QList<Row> &rows)
{
    const auto lastAt = [](const Row &r) { return r.lastMessageAt && r.lastMessageAt->isValid() ? r.lastMessageAt->toMSecsSinceEpoch() : 0; };
    std::stable_sort(rows.begin(), rows.end(), [&lastAt](const Row &a, const Row &b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        return lastAt(a) > lastAt(b);
    });
}
