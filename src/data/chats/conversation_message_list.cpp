/*
 * Keeps a chat's message list in time order and free of double entries while copies of one message
 * arrive from several sources. The caller owns the list; nothing is remembered between calls.
 * Adding or replacing a message ends in settle, except when applyIncoming can simply append.
 * Receipts, edits and deletions find their entry by id and change it where it stands, returning
 * false when it is not loaded.
 */
#include "data/chats/conversation_message_list.h"

#include "core/models/tombstone.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace ConversationMessageList {

namespace {

QString clientIdOf(const Message &m)
{
    return m.clientId.value_or(QString());
}

qsizetype indexOfId(const QList<Message> &messages, qint64 id)
{
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i].id == id)
            return i;
    return -1;
}

bool isWaiting(const Message &m)
{
    return isWaitingToSend(m.sendState);
}

// Deduplicating has to come first: it keeps the copy nearer the end, which is where callers append
// the newest one. Sorting first could move an older copy behind it and keep that instead.
void settle(QList<Message> &messages)
{
    dedupe(messages);
    sortByTime(messages);
}

} // namespace

bool isUnsent(const Message &m)
{
    return m.id < 1 || isWaiting(m) || m.sendState == SendState::Failed;
}

void dedupe(QList<Message> &messages)
{
    if (messages.size() <= 1)
        return;
    // Collected in a pass of its own, since the stored copy may stand before or after the unsent
    // entry. With [unsent "a", id 7 with "a", id 7 without client id] the last stays, the middle
    // falls to its id, and the first still falls because "a" was collected here.
    QSet<QString> servedClientIds;
    for (const Message &m : messages)
        if (!isUnsent(m) && !clientIdOf(m).isEmpty())
            servedClientIds.insert(clientIdOf(m));

    std::vector<bool> keep(static_cast<size_t>(messages.size()), false);
    QSet<qint64> keptIds;
    QSet<QString> keptClientIds;
    // Going backwards makes the first copy met the one nearest the end. It is only marked here, so
    // that the forward pass below can keep the original order.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message &m = messages[i];
        const QString clientId = clientIdOf(m);
        bool stays = false;
        if (!isUnsent(m)) {
            stays = !keptIds.contains(m.id);
            keptIds.insert(m.id);
        } else if (clientId.isEmpty()) {
            stays = true;
        } else if (!servedClientIds.contains(clientId)) {
            stays = !keptClientIds.contains(clientId);
            keptClientIds.insert(clientId);
        }
        keep[static_cast<size_t>(i)] = stays;
    }
    QList<Message> kept;
    kept.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (keep[static_cast<size_t>(i)])
            kept.append(std::move(messages[i]));
    messages = std::move(kept);
}

void sortByTime(QList<Message> &messages)
{
    std::stable_sort(messages.begin(), messages.end(), [](const Message &a, const Message &b) { return a.createdAt < b.createdAt; });
}

// Matches by ids first and by sender and text only as a fallback. In the result, replacedIndex
// counts in the list before settling and index in the list after it, so they can differ for the
// same message.
Placement applyIncoming(QList<Message> &messages, const Message &message, const QString &clientId, std::optional<qint64> currentUserId)
{
    const QString cid = !clientId.isEmpty() ? clientId : clientIdOf(message);
    qsizetype found = -1;
    for (qsizetype i = 0; i < messages.size() && found < 0; ++i) {
        const Message &m = messages[i];
        // Ids below 1 and empty client ids are not compared, or unrelated unsent entries would
        // match each other.
        if ((message.id > 0 && m.id == message.id) || (!cid.isEmpty() && clientIdOf(m) == cid))
            found = i;
    }
    // The echo of the user's own message may come without its client id: it takes the place of
    // the entry still waiting with the same text.
    if (found < 0 && message.id > 0 && currentUserId && message.senderId == *currentUserId) {
        // With two waiting entries "ok", the first echo takes the earlier one; a stored copy is no
        // longer waiting, so the next echo takes the second.
        for (qsizetype i = 0; i < messages.size() && found < 0; ++i) {
            const Message &m = messages[i];
            if (isWaiting(m) && m.senderId == *currentUserId && m.body == message.body)
                found = i;
        }
    }
    Placement placement;
    if (found >= 0) {
        placement.replacedIndex = found;
        placement.replaced = messages[found];
        // A copy without a client id still stands for the entry it replaces: keeping the id lets
        // later copies and the send answer find it.
        const std::optional<QString> known = messages[found].clientId;
        messages[found] = message;
        if (clientIdOf(message).isEmpty() && known)
            messages[found].clientId = known;
    } else if (messages.isEmpty() || !(message.createdAt < messages.constLast().createdAt)) {
        // The usual push: a new message no older than the newest. The list was settled, and a
        // message matching none of its ids can make no entry a duplicate: it stays settled.
        messages.append(message);
        // With entries at 10:00 and 10:05, a message of 10:05 lands here at index 2, while one of
        // 10:02 takes the branch below and is sorted to index 1.
        placement.index = messages.size() - 1;
        return placement;
    } else {
        messages.append(message);
    }
    settle(messages);
    // Settling may have moved the message, so it is looked up again; one that came without a
    // client id is also sought by the id it took over from the replaced entry.
    const QString placedClientId = !cid.isEmpty() ? cid : clientIdOf(placement.replaced.value_or(Message()));
    for (qsizetype i = messages.size() - 1; i >= 0 && placement.index < 0; --i) {
        const Message &m = messages[i];
        if ((message.id > 0 && m.id == message.id) || (!placedClientId.isEmpty() && clientIdOf(m) == placedClientId))
            placement.index = i;
    }
    return placement;
}

// Because the new entry goes to the end, it wins over an older unsent entry with the same client
// id.
void addOptimistic(QList<Message> &messages, const Message &optimistic)
{
    messages.append(optimistic);
    settle(messages);
}

// The whole entry is replaced, client id included. If the echo already stands further down as an
// entry of its own, the two then share a server id and settle leaves the later one.
void mergeSent(QList<Message> &messages, const Message &sent, const QString &clientUuid)
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < messages.size() && found < 0; ++i) {
        const Message &m = messages[i];
        if ((!clientUuid.isEmpty() && clientIdOf(m) == clientUuid) || (sent.id > 0 && m.id == sent.id))
            found = i;
    }
    if (found >= 0)
        messages[found] = sent;
    else if (sent.id > 0)
        messages.append(sent);
    settle(messages);
}

bool applyReceipt(QList<Message> &messages, qint64 messageId, std::optional<QString> status, std::optional<QString> rawDeliveredAt,
                  std::optional<QString> rawReadAt, const QDateTime &now)
{
    const qsizetype i = indexOfId(messages, messageId);
    if (i < 0)
        return false;
    Message m = messages[i];
    const std::optional<SendState> reported = sendStateFromText(status);
    std::optional<SendState> next = reported ? reported : m.sendState;
    // A read time counts as read whatever the status text says, even when the time itself does not
    // parse.
    if (rawReadAt) {
        next = SendState::Read;
        if (const auto parsed = ChatDateTime::parse(*rawReadAt))
            m.readAt = *parsed;
    } else if (reported == SendState::Read && !m.readAt) {
        m.readAt = ChatDateTime(now);
    }
    if (rawDeliveredAt) {
        if (const auto parsed = ChatDateTime::parse(*rawDeliveredAt))
            m.deliveredAt = *parsed;
        if (next != SendState::Read)
            next = SendState::Delivered;
    } else if ((reported == SendState::Delivered || reported == SendState::Read) && !m.deliveredAt) {
        // Reading implies delivery: a bare Read at 12:00 on an entry without times sets both to
        // 12:00. Times already there are kept, so a repeated receipt does not move them.
        m.deliveredAt = ChatDateTime(now);
    }
    m.sendState = next;
    messages[i] = std::move(m);
    return true;
}

bool applyEdit(QList<Message> &messages, qint64 messageId, const std::optional<QString> &body, const std::optional<QString> &rawEditedAt)
{
    const qsizetype i = indexOfId(messages, messageId);
    if (i < 0)
        return false;
    Message &m = messages[i];
    if (body)
        m.body = *body;
    if (rawEditedAt)
        m.editedAt = ChatDateTime::parse(*rawEditedAt);
    return true;
}

bool applyDeleteForEveryone(QList<Message> &messages, qint64 messageId)
{
    const qsizetype i = indexOfId(messages, messageId);
    if (i < 0)
        return false;
    // The tombstone is made from the entry and takes over its index, so the other entries keep
    // their positions.
    messages[i] = Tombstone::of(messages[i]);
    return true;
}

} // namespace ConversationMessageList
