#include "data/chats/chat_history_merge.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace ChatHistoryMerge {

bool isPending(const Message &m)
{
    if (m.id < 1)
        return true;
    return isWaitingToSend(m.sendState) || m.sendState == SendState::Failed;
}

namespace {

bool hasPreview(const Message &m)
{
    const ReplyPreview *preview = m.parts.find<ReplyPreview>();
    return preview && !preview->isEmpty();
}

} // namespace

Result merge(const QList<Message> &cached, const QList<Message> &fresh)
{
    if (fresh.isEmpty())
        return {cached, {}};
    if (cached.isEmpty())
        return {fresh, fresh};

    // Indexed by the short fresh page, not the long cache: the cache is walked once, and the
    // last cached copy of an id is the one its fresh copy is compared with.
    QSet<qint64> freshIds;
    QSet<QString> freshClientIds;
    freshIds.reserve(fresh.size());
    for (const Message &m : fresh) {
        freshIds.insert(m.id);
        if (m.clientId && !m.clientId->isEmpty())
            freshClientIds.insert(*m.clientId);
    }
    QHash<qint64, const Message *> cachedById;
    for (const Message &m : cached)
        if (m.id >= 1 && freshIds.contains(m.id))
            cachedById.insert(m.id, &m);

    Result result;
    result.freshRows.reserve(fresh.size());
    for (const Message &m : fresh) {
        // A reply keeps the quoted preview the cache had when the fresh copy comes without one.
        const Message *known = cachedById.value(m.id);
        if (known && !hasPreview(m) && hasPreview(*known))
            result.freshRows.append(m.copyWith({.replyPreview = *known->parts.find<ReplyPreview>()}));
        else
            result.freshRows.append(m);
    }

    // Sorted through pointers with their times worked out once: a Message is large, so each is
    // copied once, into its place.
    std::vector<std::pair<qint64, const Message *>> order;
    order.reserve(size_t(cached.size() + fresh.size()));
    for (const Message &m : result.freshRows)
        order.emplace_back(m.createdAt.toMicrosSinceEpoch(), &m);
    for (const Message &m : cached) {
        const bool echoed = m.clientId && !m.clientId->isEmpty() && freshClientIds.contains(*m.clientId);
        if (echoed)
            continue;
        const bool keep = isPending(m) ? (m.clientId && !m.clientId->isEmpty()) : !freshIds.contains(m.id);
        if (keep)
            order.emplace_back(m.createdAt.toMicrosSinceEpoch(), &m);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    result.merged.reserve(qsizetype(order.size()));
    for (const auto &entry : order)
        result.merged.append(*entry.second);
    return result;
}

} // namespace ChatHistoryMerge
