/*
 * Holds each chat's recent messages in a deque, with two hashes of raw pointers into it for lookup
 * by id. upsert replaces a known message in place, or appends it and trims the front. An entry's
 * ids may change only between a forget and an index, or the hashes keep keys that no longer fit.
 */
#include "data/messages.h"

// A message without a positive server id is found by its client id only, and an empty client id is
// not indexed.
void Messages::Window::index(MessageEntry &entry)
{
    if (entry.message.id > 0)
        byServerId.insert(entry.message.id, &entry);
    if (entry.message.clientId && !entry.message.clientId->isEmpty())
        byClientId.insert(*entry.message.clientId, &entry);
}

// Must run while the entry still has its old ids. A key is removed only if it points at this very
// entry, so another entry that has taken over the same id stays findable.
void Messages::Window::forget(const MessageEntry &entry)
{
    if (byServerId.value(entry.message.id) == &entry)
        byServerId.remove(entry.message.id);
    if (entry.message.clientId && byClientId.value(*entry.message.clientId) == &entry)
        byClientId.remove(*entry.message.clientId);
}

// The pointer leads into the window, so it should not be kept past a later upsert, removal or
// clear.
const MessageEntry *Messages::find(ChatRef chat, qint64 serverId) const
{
    const auto w = _windows.constFind(chatKeyOf(chat));
    if (w == _windows.cend() || serverId <= 0)
        return nullptr;
    return w->byServerId.value(serverId);
}

MessageEntry *Messages::find(ChatRef chat, qint64 serverId)
{
    // The const overload does the search; the cast only takes back the const that as_const added.
    return const_cast<MessageEntry *>(std::as_const(*this).find(chat, serverId));
}

const MessageEntry *Messages::findByClientId(ChatRef chat, const QString &clientId) const
{
    const auto w = _windows.constFind(chatKeyOf(chat));
    if (w == _windows.cend() || clientId.isEmpty())
        return nullptr;
    return w->byClientId.value(clientId);
}

MessageEntry *Messages::findByClientId(ChatRef chat, const QString &clientId)
{
    return const_cast<MessageEntry *>(std::as_const(*this).findByClientId(chat, clientId));
}

bool Messages::upsert(ChatRef chat, const Message &message)
{
    // A message sent with id 0 and client id "a" comes back with id 7 and "a": the search for 7
    // misses, "a" hits, and the entry is then indexed under 7 too.
    MessageEntry *known = find(chat, message.id);
    if (!known && message.clientId)
        known = findByClientId(chat, *message.clientId);
    Window &w = _windows[chatKeyOf(chat)];
    if (known) {
        // A sent message keeps its place when the service's copy brings its server id.
        w.forget(*known);
        known->message = message;
        w.index(*known);
        return false;
    }
    w.entries.push_back(MessageEntry{message});
    w.index(w.entries.back());
    // With 200 entries held, the 201st pushes out the front one. Its index keys go first, as
    // pop_front destroys what they point to.
    while (qsizetype(w.entries.size()) > kWindow) {
        w.forget(w.entries.front());
        w.entries.pop_front();
    }
    return true;
}

bool Messages::removeByClientId(ChatRef chat, const QString &clientId)
{
    const auto w = _windows.find(chatKeyOf(chat));
    if (w == _windows.end() || clientId.isEmpty())
        return false;
    const auto at = std::find_if(w->entries.begin(), w->entries.end(), [&clientId](const MessageEntry &e) { return e.message.clientId == clientId; });
    if (at == w->entries.end())
        return false;
    // The indexes point into the deque: they are rebuilt for the entries that moved.
    w->byServerId.clear();
    w->byClientId.clear();
    // Erasing inside a deque may shift its neighbours, so pointers got earlier from find are void
    // as well.
    w->entries.erase(at);
    for (MessageEntry &entry : w->entries)
        w->index(entry);
    return true;
}

QList<Message> Messages::window(ChatRef chat) const
{
    QList<Message> out;
    const auto w = _windows.constFind(chatKeyOf(chat));
    if (w == _windows.cend())
        return out;
    for (const MessageEntry &entry : w->entries)
        out.append(entry.message);
    return out;
}
