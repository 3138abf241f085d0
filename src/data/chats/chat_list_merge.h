#pragma once

#include "core/models/chat_ref.h"
#include "data/chats/chat_read_marks.h"

#include <QHash>
#include <QList>
#include <QString>

// Joining the service's list rows with the cached ones: the cache may know a newer last message,
// and this device may have read a chat since the service counted it.
namespace ChatListMerge {

// One fetched row R beside its cached row C: the cache may hold a newer last message (the
// realtime sync and the sidebar write it at once). The unread count is the service's, unless this
// device read the chat at or after R's last message: a count that only the read here lowered
// stays 0, while messages that arrived while the program was closed still count.
template <typename Row>
Row mergeRow(const Row &fetched, const Row *cached, bool readHereSince)
{
    const qint64 unread = readHereSince ? 0 : fetched.unreadCount;
    const bool newer = cached && cached->lastMessageAt && (!fetched.lastMessageAt || *cached->lastMessageAt > *fetched.lastMessageAt);
    if (!newer && unread == fetched.unreadCount)
        return fetched;
    Row merged = fetched;
    merged.unreadCount = unread;
    if (newer) {
        merged.lastMessagePreview = cached->lastMessagePreview ? cached->lastMessagePreview : fetched.lastMessagePreview;
        merged.lastMessageFromMe = cached->lastMessageFromMe;
        merged.lastMessageOutgoingStatus = cached->lastMessageOutgoingStatus ? cached->lastMessageOutgoingStatus : fetched.lastMessageOutgoingStatus;
        merged.lastMessageAt = cached->lastMessageAt;
    }
    return merged;
}

template <typename Row>
QList<Row> withLocalPreview(const QList<Row> &fetched, const QList<Row> &cached, const ChatReadMarks &marks, const QString &account, bool groups)
{
    QHash<qint64, const Row *> byId;
    for (const Row &c : cached)
        byId.insert(c.id, &c);
    QList<Row> out;
    out.reserve(fetched.size());
    for (const Row &r : fetched) {
        const ChatRef chat = groups ? ChatRef::group(r.id) : ChatRef::conversation(r.id);
        out.append(mergeRow(r, byId.value(r.id), marks.readSince(account, chat, r.lastMessageAt)));
    }
    return out;
}

} // namespace ChatListMerge
