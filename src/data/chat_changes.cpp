/*
 * Merges marks into one set of flags per chat or message and emits them together in flush. A list
 * beside each hash keeps the order of first marks, which the hash alone would lose. Marks and
 * wakes start the same single-shot timer, and its timeout runs flush.
 */
#include "data/chat_changes.h"

#include <utility>

ChatChanges::ChatChanges(QObject *parent) : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, &ChatChanges::flush);
}

void ChatChanges::mark(ChatRef chat, ChatChange::Flags flags)
{
    // Conversation 5 becomes key 10 and group 5 becomes key 11, so their marks stay apart.
    const quint64 key = chatKeyOf(chat);
    auto it = _chats.find(key);
    // Only the first mark adds to the order list: Unread (0x4) followed by Pinned (0x8) leaves one
    // entry holding 0xC.
    if (it == _chats.end()) {
        _chats.insert(key, flags);
        _chatOrder.append(key);
    } else {
        *it |= flags;
    }
    _timer.start();
}

void ChatChanges::mark(const MessageKey &message, MessageChange::Flags flags)
{
    auto it = _messages.find(message);
    if (it == _messages.end()) {
        _messages.insert(message, flags);
        _messageOrder.append(message);
    } else {
        *it |= flags;
    }
    _timer.start();
}

void ChatChanges::wake()
{
    _woken = true;
    _timer.start();
}

void ChatChanges::flush()
{
    // Matters when flush is called directly: a timer left running would fire again and keep
    // isFlushDue true.
    _timer.stop();
    const bool woken = std::exchange(_woken, false);
    // Taken first: a listener may mark again, for the next turn.
    const QList<quint64> chatOrder = std::exchange(_chatOrder, {});
    const QHash<quint64, ChatChange::Flags> chats = std::exchange(_chats, {});
    const QList<MessageKey> messageOrder = std::exchange(_messageOrder, {});
    const QHash<MessageKey, MessageChange::Flags> messages = std::exchange(_messages, {});
    for (const quint64 key : chatOrder)
        Q_EMIT chatChanged(chatOfKey(key), chats.value(key));
    // New messages go out per chat in one list, in the order they came.
    QList<quint64> addedOrder;
    QHash<quint64, QList<MessageKey>> added;
    for (const MessageKey &key : messageOrder) {
        // A message marked Added and Edited in one turn holds 0x9 and goes out only through
        // messagesAdded, without its flags.
        if (!messages.value(key).testFlag(MessageChange::Added))
            continue;
        const quint64 chat = chatKeyOf(key.chat);
        if (!added.contains(chat))
            addedOrder.append(chat);
        added[chat].append(key);
    }
    for (const quint64 chat : std::as_const(addedOrder))
        Q_EMIT messagesAdded(chatOfKey(chat), added.value(chat));
    for (const MessageKey &key : messageOrder) {
        const MessageChange::Flags flags = messages.value(key);
        if (!flags.testFlag(MessageChange::Added))
            Q_EMIT messageChanged(key, flags);
    }
    // Tests the copies taken above, since listeners may have refilled the members; a flush with no
    // marks and no wake stays silent.
    if (woken || !chatOrder.isEmpty() || !messageOrder.isEmpty())
        Q_EMIT flushed();
}
