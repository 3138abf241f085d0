#include "data/chat_session.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/database/local_storage_service.h"
#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "data/chats/conversation_message_list.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "realtime/inbox_event.h"

#include <QDebug>

namespace {

// How far back the store is read to find the message a chat's row shows.
constexpr int kSessionRowScan = 20;

// The record a chat gets from its first message when no list has it yet.
std::variant<ConversationSummary, GroupSummary> summaryFromMessage(ChatRef chat, const Message &message, const QJsonObject &raw, bool fromMe)
{
    if (chat.isGroup()) {
        GroupSummary group;
        group.id = chat.id;
        group.name = Json::stringField(raw, QStringLiteral("group_name")).value_or(QString());
        return group;
    }
    ConversationSummary conversation;
    conversation.id = chat.id;
    if (!fromMe) {
        conversation.otherUser.id = message.senderId;
        if (message.sender)
            conversation.otherUser.name = message.sender->name.value_or(QString());
    }
    return conversation;
}

} // namespace

std::optional<qint64> ChatSession::storedUserOf(const Preferences &prefs)
{
    if (auto id = prefs.getInt(SessionKeys::userId))
        return id;
    return Json::asInt(prefs.getString(SessionKeys::userId).value_or(QString()).trimmed());
}

ChatSession::ChatSession(LocalStorageService &storage, std::optional<qint64> userId, Hooks hooks, QObject *parent)
    : QObject(parent), _storage(storage), _userId(userId), _hooks(std::move(hooks))
{
    // Without a clock of its own the session runs on the system's time.
    static SystemClock systemTime;
    _sender = std::make_unique<ChatSender>(*this, _storage, _hooks.sending, _hooks.clock ? *_hooks.clock : systemTime);
    connect(&_changes, &ChatChanges::flushed, this, &ChatSession::writeAfterRepaints);
    connect(_sender.get(), &ChatSender::settled, this, &ChatSession::tellIfSettled);
}

ChatSession::~ChatSession() = default;

QDateTime ChatSession::now() const
{
    return _hooks.clock ? _hooks.clock->now() : QDateTime::currentDateTimeUtc();
}

void ChatSession::write(ChatStoreBatch batch)
{
    ++_unwritten;
    _storage.queueBatch(std::move(batch), _storage.storedAccountFileName(), [self = QPointer<ChatSession>(this)] {
        if (!self)
            return;
        --self->_unwritten;
        Q_EMIT self->stored();
        if (self)
            self->tellIfSettled();
    });
    _changes.wake();
}

bool ChatSession::isSettled() const
{
    return _unwritten == 0 && !_changes.isFlushDue() && _sender->isSettled();
}

void ChatSession::tellIfSettled()
{
    if (isSettled())
        Q_EMIT settled();
}

void ChatSession::writeAfterRepaints()
{
    _storage.writeQueuedAfterPendingEvents();
}

template <typename Summary>
void ChatSession::applyListPage(const QList<Summary> &page, ChatRef (*chatOf)(qint64))
{
    for (const Summary &fromPage : page) {
        const ChatRef chat = chatOf(fromPage.id);
        Summary record = fromPage;
        const ChatEntry *known = _chats.find(chat);
        const Summary *kept = known ? std::get_if<Summary>(&known->summary) : nullptr;
        // A page asked for before a pushed message came keeps that message on the row.
        if (kept && known->lastMessageAt() && (!fromPage.lastMessageAt || *fromPage.lastMessageAt < *known->lastMessageAt())) {
            record.lastMessagePreview = kept->lastMessagePreview;
            record.lastMessageAt = kept->lastMessageAt;
            record.lastMessageFromMe = kept->lastMessageFromMe;
            record.lastMessageOutgoingStatus = kept->lastMessageOutgoingStatus;
            record.unreadCount = kept->unreadCount;
        }
        if (kept && *kept == record)
            continue;
        bool added = false;
        _chats.upsert(chat, record, &added);
        _changes.mark(chat, added ? ChatChange::Added : ChatChange::Summary | ChatChange::LastMessage | ChatChange::Unread | ChatChange::Pinned);
    }
}

void ChatSession::applyPage(const QList<ConversationSummary> &conversations)
{
    applyListPage(conversations, &ChatRef::conversation);
}

void ChatSession::applyPage(const QList<GroupSummary> &groups)
{
    applyListPage(groups, &ChatRef::group);
}

void ChatSession::applyPage(ChatRef chat, const QList<Message> &messages)
{
    for (const Message &message : messages) {
        // A page brings mostly what the window holds already: only what differs is announced.
        const MessageEntry *known = _messages.find(chat, message.id);
        if (known && known->message == message)
            continue;
        const bool added = _messages.upsert(chat, message);
        const MessageKey key{chat, message.id, message.clientId.value_or(QString())};
        _changes.mark(key, added ? MessageChange::Added : MessageChange::SendState | MessageChange::Receipt | MessageChange::Edited);
    }
    // The page's newest message is the one the chat's row shows, unless the row knows a newer
    // one: a receipt of it moves the row's tick too.
    ChatEntry *entry = _chats.find(chat);
    const std::optional<Message> newest = SidebarInbox::newestNonSystemMessage(messages);
    if (!entry || !newest)
        return;
    const std::optional<QDateTime> rowAt = entry->lastMessage ? std::optional<QDateTime>(entry->lastMessage->createdAt.dateTime) : entry->lastMessageAt();
    if (!rowAt || newest->createdAt.dateTime >= *rowAt)
        entry->lastMessage = newest;
}

ChatEntry &ChatSession::entryFor(ChatRef chat, const Message &message, const QJsonObject &raw)
{
    if (ChatEntry *known = _chats.find(chat))
        return *known;
    // A chat no list holds yet starts from its message; the next list page completes it.
    ChatEntry &entry = _chats.upsert(chat, summaryFromMessage(chat, message, raw, _userId == message.senderId));
    _changes.mark(chat, ChatChange::Added);
    return entry;
}

void ChatSession::applyInbox(const InboxEvent &event, qint64 boundUserId)
{
    if (!_userId || *_userId != boundUserId) {
        qCDebug(lcSync).noquote() << QStringLiteral("ChatSession: dropped an inbox event of user %1").arg(boundUserId);
        return;
    }
    // A message that carries only "message_id" is still that message: a made-up id would spoil
    // the pulls that continue after the newest cached id.
    QJsonObject parseable = event.message();
    if (!parseable.value(QStringLiteral("id")).isDouble() && !parseable.value(QStringLiteral("id")).isString())
        parseable.insert(QStringLiteral("id"), event.messageId());
    Message message;
    try {
        message = Message::fromJson(parseable, _hooks.urls);
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("ChatSession: inbox message not read: ") + describeException(std::current_exception());
        return;
    }
    const bool fromMe = event.senderId() == _userId;
    // Reported open chat or not, so that the sender sees it reached this device.
    if (!event.isGroup() && !fromMe && _hooks.reportDelivered)
        _hooks.reportDelivered(message.id);

    // A group event without a group id still moves the conversation it names.
    std::optional<ChatRef> chat;
    if (event.isGroup() && event.groupId())
        chat = ChatRef::group(*event.groupId());
    else if (event.conversationId())
        chat = ChatRef::conversation(*event.conversationId());
    ChatStoreBatch batch;
    batch.messages.append(message);
    if (!chat) {
        write(std::move(batch));
        return;
    }
    const bool fresh = _messages.upsert(*chat, message);
    const bool open = !fromMe && _hooks.isOpen && _hooks.isOpen(*chat);
    const bool increment = !fromMe && !open && fresh;
    ChatEntry &entry = entryFor(*chat, message, event.message());
    const QString preview = SidebarInbox::previewFromInboxMessage(event.message());
    const QDateTime at = message.createdAt.dateTime;
    entry.setLastMessage(preview, at, fromMe, fromMe ? std::optional<QString>(QStringLiteral("sent")) : std::nullopt);
    entry.lastMessage = message;
    ChatChange::Flags changed = ChatChange::LastMessage;
    if (open && entry.unread() != 0) {
        entry.setUnread(0);
        changed |= ChatChange::Unread;
    } else if (increment) {
        entry.setUnread(entry.unread() + 1);
        changed |= ChatChange::Unread;
    }
    batch.bumps.append({*chat, fromMe, increment ? 1 : 0, preview, at});
    if (open)
        batch.readChats.append(*chat);
    write(std::move(batch));
    _changes.mark(*chat, changed);
    _changes.mark(MessageKey{*chat, message.id, message.clientId.value_or(QString())}, fresh ? MessageChange::Added : MessageChange::SendState);
}

void ChatSession::applyReceipt(ChatRef chat, qint64 messageId, std::optional<QString> status, std::optional<QString> rawDeliveredAt,
                               std::optional<QString> rawReadAt)
{
    if (!_userId)
        return;
    const qint64 me = *_userId;
    const QDateTime at = now();
    auto change = [=](QList<Message> &messages) {
        messages.removeIf([me](const Message &m) { return m.senderId != me; });
        return ConversationMessageList::applyReceipt(messages, messageId, status, rawDeliveredAt, rawReadAt, at);
    };
    MessageEntry *shown = _messages.find(chat, messageId);
    if (!shown) {
        launchGuarded(updateStoredOnly(chat, messageId, change, MessageChange::Receipt), QStringLiteral("ChatSession receipt"));
        return;
    }
    QList<Message> one{shown->message};
    if (!change(one))
        return;
    shown->message = one.first();
    ChatStoreBatch batch;
    batch.receipts.append({chat, shown->message});
    ChatEntry *entry = _chats.find(chat);
    if (entry && entry->lastMessage && entry->lastMessage->id == messageId)
        applyRowTick(chat, shown->message, batch);
    write(std::move(batch));
    _changes.mark(shown->key(chat), MessageChange::Receipt);
}

void ChatSession::applyRowTick(ChatRef chat, const Message &message, ChatStoreBatch &batch)
{
    const std::optional<QString> tick = SidebarInbox::outgoingStatusFromMessage(message, true);
    batch.ticks.append(std::make_pair(chat, tick));
    ChatEntry *entry = _chats.find(chat);
    if (!entry)
        return;
    if (entry->lastMessage && entry->lastMessage->id == message.id)
        entry->lastMessage = message;
    if (entry->lastMessageOutgoingStatus() != tick) {
        entry->setOutgoingStatus(tick);
        _changes.mark(chat, ChatChange::LastMessage);
    }
}

QCoro::Task<> ChatSession::updateStoredOnly(ChatRef chat, qint64 messageId, std::function<bool(QList<Message> &)> change, MessageChange::Flags changed)
{
    const bool isReceipt = changed.testFlag(MessageChange::Receipt);
    QPointer<ChatSession> self(this);
    LocalStorageService &storage = _storage;
    try {
        const QList<qint64> ids{messageId};
        QList<Message> stored = co_await storage.loadMessagesByIds(chat, ids);
        if (!self || !change(stored))
            co_return;
        const Message updated = stored.first();
        ChatStoreBatch batch;
        if (isReceipt)
            batch.receipts.append(std::make_pair(chat, updated));
        else
            batch.messages.append(updated);
        // The row shows this message when it is the newest the cache holds.
        const QList<Message> latest = co_await storage.loadLatestMessages(chat, kSessionRowScan);
        if (!self)
            co_return;
        const std::optional<Message> newest = SidebarInbox::newestNonSystemMessage(latest);
        if (isReceipt && newest && newest->id == messageId)
            applyRowTick(chat, updated, batch);
        write(std::move(batch));
        // A screen that shows more than the window reads the stored copy.
        _changes.mark(MessageKey{chat, messageId}, changed);
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("ChatSession: cached message not updated: ") + describeException(std::current_exception());
    }
}

MessageEntry *ChatSession::changeMessage(ChatRef chat, qint64 messageId, const std::function<bool(QList<Message> &)> &change,
                                         MessageChange::Flag changed, const QString &what, const std::function<QString(const Message &)> &rowPreview)
{
    MessageEntry *shown = _messages.find(chat, messageId);
    if (!shown) {
        launchGuarded(updateStoredOnly(chat, messageId, change, changed), QStringLiteral("ChatSession ") + what);
        return nullptr;
    }
    QList<Message> one{shown->message};
    if (!change(one))
        return nullptr;
    shown->message = one.first();
    ChatStoreBatch batch;
    batch.messages.append(shown->message);
    if (rowPreview)
        showChangedLastMessage(chat, shown->message, rowPreview(shown->message), batch);
    write(std::move(batch));
    _changes.mark(shown->key(chat), changed);
    return shown;
}

void ChatSession::applyEdit(ChatRef chat, qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt)
{
    changeMessage(
        chat, messageId, [=](QList<Message> &messages) { return ConversationMessageList::applyEdit(messages, messageId, body, rawEditedAt); },
        MessageChange::Edited, QStringLiteral("edit"), &SidebarInbox::previewFromMessage);
}

void ChatSession::showChangedLastMessage(ChatRef chat, const Message &message, const QString &preview, ChatStoreBatch &batch)
{
    ChatEntry *entry = _chats.find(chat);
    if (!entry || !entry->lastMessage || entry->lastMessage->id != message.id || !entry->lastMessageAt())
        return;
    const bool fromMe = _userId == message.senderId;
    entry->lastMessage = message;
    entry->setLastMessage(preview, *entry->lastMessageAt(), fromMe, entry->lastMessageOutgoingStatus());
    // The cached row says the same, at the same time: it keeps its place in the list.
    batch.bumps.append({chat, fromMe, 0, preview, *entry->lastMessageAt()});
    _changes.mark(chat, ChatChange::LastMessage);
}

void ChatSession::applyDelete(ChatRef chat, qint64 messageId, bool forEveryone)
{
    // The chat's row no longer shows what was taken back.
    const auto deletedPreview = [forEveryone](const Message &m) { return forEveryone ? QStringLiteral("This message was deleted") : SidebarInbox::previewFromMessage(m); };
    changeMessage(
        chat, messageId,
        [=](QList<Message> &messages) {
            if (forEveryone)
                return ConversationMessageList::applyDeleteForEveryone(messages, messageId);
            bool found = false;
            for (Message &m : messages)
                if (m.id == messageId)
                    found = m.deletedForMe = true;
            return found;
        },
        MessageChange::Deleted, QStringLiteral("delete"), deletedPreview);
}

void ChatSession::applyReaction(ChatRef chat, qint64 messageId, QList<Reaction> reactions)
{
    changeMessage(
        chat, messageId,
        [=](QList<Message> &messages) {
            for (Message &m : messages) {
                if (m.id == messageId) {
                    m.reactions = reactions;
                    return true;
                }
            }
            return false;
        },
        MessageChange::Reactions, QStringLiteral("reaction"));
}

void ChatSession::applyActivity(ChatRef chat, qint64 memberId, ChatEntry::Activity activity, bool active, qint64 lastsMs)
{
    ChatEntry *entry = _chats.find(chat);
    if (!entry)
        return;
    const QPair<quint64, qint64> member{chatKeyOf(chat), memberId};
    if (active) {
        const QDateTime expiresAt = now().addMSecs(lastsMs);
        entry->activity.insert(memberId, {activity, expiresAt});
        _busyChats.insert(chatKeyOf(chat));
        // Lapses on its own unless renewed meanwhile. The spent timer stays until the next one
        // replaces it: it must not be destroyed from inside its own callback.
        if (_hooks.clock)
            _activityTimers.insert(member, std::shared_ptr<Clock::Timer>(_hooks.clock->singleShot(lastsMs, this, [this, chat, memberId, expiresAt] {
                ChatEntry *e = _chats.find(chat);
                if (!e || e->activity.value(memberId).expiresAt != expiresAt)
                    return;
                endActivity(*e, memberId);
            })));
    } else {
        const auto it = entry->activity.constFind(memberId);
        if (it == entry->activity.cend() || it->activity != activity)
            return;
        endActivity(*entry, memberId);
        return;
    }
    _changes.mark(chat, ChatChange::Activity);
}

void ChatSession::endActivity(ChatEntry &entry, qint64 memberId)
{
    entry.activity.remove(memberId);
    if (entry.activity.isEmpty())
        _busyChats.remove(chatKeyOf(entry.ref));
    _changes.mark(entry.ref, ChatChange::Activity);
}

QList<ChatRef> ChatSession::chatsWithActivity() const
{
    QList<ChatRef> out;
    out.reserve(_busyChats.size());
    for (const quint64 key : _busyChats)
        out.append(chatOfKey(key));
    return out;
}

void ChatSession::applyRead(ChatRef chat)
{
    ChatEntry *entry = _chats.find(chat);
    if (entry && (entry->unread() != 0 || entry->manualUnread)) {
        entry->setUnread(0);
        entry->manualUnread = false;
        _changes.mark(chat, ChatChange::Unread);
    }
    ChatStoreBatch batch;
    batch.readChats.append(chat);
    write(std::move(batch));
}

void ChatSession::applySent(ChatRef chat, const Message &message, bool fromMe)
{
    const bool added = _messages.upsert(chat, message);
    ChatEntry &entry = entryFor(chat, message, QJsonObject());
    const QString preview = SidebarInbox::previewFromMessage(message);
    const QDateTime at = message.createdAt.dateTime;
    entry.setLastMessage(preview, at, fromMe, SidebarInbox::outgoingStatusFromMessage(message, fromMe));
    entry.lastMessage = message;
    ChatStoreBatch batch;
    batch.bumps.append({chat, fromMe, 0, preview, at});
    write(std::move(batch));
    _changes.mark(chat, ChatChange::LastMessage);
    _changes.mark(MessageKey{chat, message.id, message.clientId.value_or(QString())}, added ? MessageChange::Added : MessageChange::SendState);
}

void ChatSession::applyCatchUp(ChatRef chat, const QList<Message> &messages, const Message &newest, const QString &preview, bool open)
{
    // Each message from someone else that this device had not seen counts.
    qint64 unseen = 0;
    for (const Message &message : messages) {
        // A page brings mostly what the window holds already: only what differs is announced.
        const MessageEntry *known = _messages.find(chat, message.id);
        if (known && known->message == message)
            continue;
        const bool added = _messages.upsert(chat, message);
        if (added && !message.isSystem && _userId != message.senderId)
            ++unseen;
        _changes.mark(MessageKey{chat, message.id, message.clientId.value_or(QString())}, added ? MessageChange::Added : MessageChange::SendState);
    }
    const bool fromMe = _userId == newest.senderId;
    const qint64 raise = open ? 0 : unseen;
    ChatEntry &entry = entryFor(chat, newest, QJsonObject());
    const QDateTime at = newest.createdAt.dateTime;
    entry.setLastMessage(preview, at, fromMe, SidebarInbox::outgoingStatusFromMessage(newest, fromMe));
    entry.lastMessage = newest;
    if (raise > 0)
        entry.setUnread(entry.unread() + raise);
    ChatStoreBatch batch;
    batch.bumps.append({chat, fromMe, raise, preview, at});
    if (open)
        batch.readChats.append(chat);
    write(std::move(batch));
    _changes.mark(chat, raise > 0 ? ChatChange::LastMessage | ChatChange::Unread : ChatChange::Flags(ChatChange::LastMessage));
}

void ChatSession::applyCleared(ChatRef chat)
{
    _messages.clear(chat);
    ChatEntry *entry = _chats.find(chat);
    if (!entry)
        return;
    // The cache forgot the history already; the row keeps its place but shows no message.
    entry->lastMessage.reset();
    std::visit(
        [](auto &s) {
            s.lastMessagePreview.reset();
            s.lastMessageOutgoingStatus.reset();
            s.lastMessageFromMe = false;
            s.unreadCount = 0;
        },
        entry->summary);
    _changes.mark(chat, ChatChange::LastMessage | ChatChange::Unread);
}
