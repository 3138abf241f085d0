// The chat session's side of the user's own messages on their way: the sender moves them, the
// session keeps the window, the chat's row and the store in step.
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "data/chat_session.h"
#include "data/chats/sidebar_inbox_bump.h"

#include <QDebug>

namespace {

// A signed-in account's session can outlive its account for a moment: a post answered while
// the account changes finds the signed-out file or the next account's file current. What it
// knows of its messages then stays in its own file (its next session picks the rows up from
// there) and never reaches another, whose outbox the account signed in there would send as its own.
void writeWithinItsAccount(LocalStorageService &storage, const std::optional<qint64> &userId, const ChatStoreBatch &batch)
{
    // An account known only by its phone has no user id stored; the signed-out file is never its.
    const std::optional<qint64> stored = storage.storedUserId();
    const bool another = stored ? stored != userId : storage.storedAccountFileName() == AppDatabase::fileNameForAccount(std::nullopt, std::nullopt);
    if (userId && another) {
        qCDebug(lcChats).noquote() << QStringLiteral("A message's change was not stored: its account is no longer the signed-in one");
        return;
    }
    storage.writeBatchNow(batch);
}

} // namespace

std::optional<Message> ChatSession::pendingMessage(ChatRef chat, const QString &clientId) const
{
    if (const MessageEntry *entry = _messages.findByClientId(chat, clientId))
        return entry->message;
    return _storage.loadMessageByClientId(clientId);
}

void ChatSession::putOwnMessage(ChatRef chat, const Message &message, ChatStoreBatch &batch, MessageChange::Flags changed)
{
    if (_messages.findByClientId(chat, message.clientId.value_or(QString())) || changed.testFlag(MessageChange::Added))
        _messages.upsert(chat, message);
    batch.messages.append(message);
    ChatEntry *entry = _chats.find(chat);
    const bool last = entry && entry->lastMessage && entry->lastMessage->clientId == message.clientId;
    if (last)
        applyRowTick(chat, message, batch);
    _changes.mark(MessageKey{chat, message.id, message.clientId.value_or(QString())}, changed);
}

void ChatSession::applyOutgoing(ChatRef chat, const Message &entry, const PendingSendRow &inputs)
{
    ChatStoreBatch batch;
    batch.messages.append(entry);
    batch.pendingSaved.append(inputs);
    const QString preview = SidebarInbox::previewFromMessage(entry);
    const QDateTime at = entry.createdAt.dateTime;
    batch.bumps.append({chat, true, 0, preview, at});
    batch.ticks.append({chat, SidebarInbox::outgoingStatusFromMessage(entry, true)});
    _storage.writeBatchNow(batch);
    const bool added = _messages.upsert(chat, entry);
    ChatEntry &row = entryFor(chat, entry, QJsonObject());
    row.setLastMessage(preview, at, true, SidebarInbox::outgoingStatusFromMessage(entry, true));
    row.lastMessage = entry;
    _changes.mark(chat, ChatChange::LastMessage);
    _changes.mark(MessageKey{chat, 0, entry.clientId.value_or(QString())}, added ? MessageChange::Added : MessageChange::SendState);
    // The user's own message shows in the same turn as the key press that sent it.
    _changes.flush();
    Q_EMIT stored();
}

void ChatSession::applySendState(ChatRef chat, const QString &clientId, SendState state, const PendingSendRow &inputs)
{
    std::optional<Message> message = pendingMessage(chat, clientId);
    ChatStoreBatch batch;
    batch.pendingSaved.append(inputs);
    const bool changed = message && message->sendState != state;
    if (changed) {
        message->sendState = state;
        putOwnMessage(chat, *message, batch, MessageChange::SendState);
    }
    writeWithinItsAccount(_storage, _userId, batch);
    Q_EMIT stored();
}

void ChatSession::applySendConfirmed(ChatRef chat, const QString &clientId, const Message &sent)
{
    Message copy = sent;
    // The row stays the one the pending message was written under.
    copy.clientId = clientId;
    if (chat.isGroup())
        copy.groupId = chat.id;
    else
        copy.conversationId = chat.id;
    if (!copy.sendState || isWaitingToSend(copy.sendState) || copy.sendState == SendState::Failed)
        copy.sendState = SendState::Sent;
    ChatStoreBatch batch;
    batch.pendingDone.append(clientId);
    putOwnMessage(chat, copy, batch, MessageChange::SendState);
    writeWithinItsAccount(_storage, _userId, batch);
    Q_EMIT stored();
}

void ChatSession::applySendDiscarded(ChatRef chat, const QString &clientId)
{
    ChatStoreBatch batch;
    batch.pendingDone.append(clientId);
    batch.messagesRemoved.append(clientId);
    ChatEntry *entry = _chats.find(chat);
    if (entry && entry->lastMessage && entry->lastMessage->clientId == clientId) {
        // The row keeps its preview until the next page; its tick no longer waits for anything.
        batch.ticks.append({chat, std::nullopt});
        entry->setOutgoingStatus(std::nullopt);
        _changes.mark(chat, ChatChange::LastMessage);
    }
    writeWithinItsAccount(_storage, _userId, batch);
    _messages.removeByClientId(chat, clientId);
    _changes.mark(MessageKey{chat, 0, clientId}, MessageChange::Removed);
    Q_EMIT stored();
}
