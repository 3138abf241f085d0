#pragma once

#include "core/database/app_database.h"
#include "core/database/row_records.h"
#include "core/models/chat_ref.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class Clock;
struct MessagesCompanion;

// Writes of one batch of chat events (a realtime event, a page, a catch-up pull), made in one
// transaction: all of them or none.
struct ChatStoreBatch {
    // A list row moved by a new last message; a row not cached is left alone.
    struct RowBump {
        ChatRef chat;
        bool fromMe = false;
        qint64 unreadAdded = 0;
        std::optional<QString> preview;
        std::optional<QDateTime> time;
    };
    QList<Message> messages;                                // saved as upsertMessage saves one
    QList<RowBump> bumps;
    QList<std::pair<ChatRef, Message>> receipts;            // as applyMessageReceipt
    QList<std::pair<ChatRef, std::optional<QString>>> ticks; // as setOutgoingStatus
    QList<ChatRef> readChats;                               // as markAsReadLocally
    // The send inputs of messages on their way: rows written whole (by client uuid), and the
    // client uuids of messages the service took or the user discarded (their inputs go).
    QList<PendingSendRow> pendingSaved;
    QStringList pendingDone;
    // Pending entries the user discarded, by client uuid: their rows go.
    QStringList messagesRemoved;

    // Whether the batch writes the send inputs of the user's messages (only this device has
    // them), which have to reach the disk before the batch returns.
    [[nodiscard]] bool carriesSendInputs() const { return !pendingSaved.isEmpty() || !pendingDone.isEmpty() || !messagesRemoved.isEmpty(); }
    [[nodiscard]] bool isEmpty() const
    {
        return messages.isEmpty() && bumps.isEmpty() && receipts.isEmpty() && ticks.isEmpty() && readChats.isEmpty() && pendingSaved.isEmpty()
               && pendingDone.isEmpty() && messagesRemoved.isEmpty();
    }
};

// The cache of conversations, groups and messages in the signed-in account's AppDatabase.
//
// Every operation is a task that completes when its database step is done; the database runs on
// the UI thread, so the step itself runs at once. Database failures reach the caller as a
// StorageException from the awaited task; stored JSON that cannot be decoded never fails a load.
// Saves of a list run in one transaction: all rows or none. The service does not own the
// database; it must outlive the service. Edit and sync times come from `clock`.
class LocalStorageService {
public:
    LocalStorageService(AppDatabase &database, Clock &clock) : _db(database), _clock(clock) {}
    // Writes what it queued in the database before it goes.
    ~LocalStorageService();
    LocalStorageService(const LocalStorageService &) = delete;
    LocalStorageService &operator=(const LocalStorageService &) = delete;

    // Call on every change of signed-in account (sign-in, sign-out, switch): closes the old
    // account's file so nothing of it reaches the next account.
    void switchAccount();
    // The file name of the account stored now (see AppDatabase); a caller that compares it
    // before and after an await learns whether the account changed meanwhile.
    [[nodiscard]] QString storedAccountFileName() const;
    // The signed-in user as stored now; a session compares it with its own before it writes.
    [[nodiscard]] std::optional<qint64> storedUserId() const;

    // Messages. Row key: the client id, else "srv_<id>" (one-to-one), else "g<group>_m<id>".
    // A message with a server id replaces any other cached row of the same chat with that id.
    // A message without its own chat id is stored in `chat`.
    [[nodiscard]] QCoro::Task<> saveMessages(ChatRef chat, QList<Message> messages);
    [[nodiscard]] QCoro::Task<> upsertMessage(Message message);
    // Oldest first, without rows deleted for me.
    [[nodiscard]] QCoro::Task<QList<Message>> loadMessages(ChatRef chat);
    // The chat's messages with those server ids (not deleted for me), in no particular order: a
    // merge of a page needs no more of a long history than the page's own messages.
    [[nodiscard]] QCoro::Task<QList<Message>> loadMessagesByIds(ChatRef chat, QList<qint64> ids);
    // The newest `limit` messages of a chat, oldest first.
    [[nodiscard]] QCoro::Task<QList<Message>> loadLatestMessages(ChatRef chat, int limit);
    // The `limit` messages of a chat just older than the one stored under `rowKey` (the clientId
    // of a loaded message), oldest first; empty when that row is not cached.
    [[nodiscard]] QCoro::Task<QList<Message>> loadMessagesBefore(ChatRef chat, QString rowKey, int limit);
    // Sets the body and the edit time (now when none) of that chat's message; nothing when the
    // message is not cached.
    [[nodiscard]] QCoro::Task<> applyMessageEdit(ChatRef chat, qint64 messageId, QString newBody, std::optional<ChatDateTime> editedAt = {});
    [[nodiscard]] QCoro::Task<> applyMessageDeletion(ChatRef chat, qint64 messageId, bool forEveryone);
    // Writes the status, read and delivered times of `message` to that chat's cached copy (a
    // receipt changes nothing else); nothing when the message is not cached.
    [[nodiscard]] QCoro::Task<> applyMessageReceipt(ChatRef chat, Message message);
    // The largest cached server id of the chat (ids of 0 or less left out); none when no row has one.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> getMaxMessageId(ChatRef chat);

    // Lists. Loads return the rows pinned first, then by latest message.
    [[nodiscard]] QCoro::Task<> saveConversations(QList<ConversationSummary> conversations);
    [[nodiscard]] QCoro::Task<QList<ConversationSummary>> loadConversations();
    // Afterwards the table holds exactly the groups of the list with an id above 0.
    [[nodiscard]] QCoro::Task<> saveGroups(QList<GroupSummary> groups);
    [[nodiscard]] QCoro::Task<QList<GroupSummary>> loadGroups();
    // A bump never creates a row; the outgoing status is left as stored.
    [[nodiscard]] QCoro::Task<> bumpFromInbox(ChatRef chat, bool fromMe, bool incrementUnread, std::optional<QString> lastMessage,
                                              std::optional<QDateTime> time);
    [[nodiscard]] QCoro::Task<> markAsReadLocally(ChatRef chat);
    // The tick the chat's row shows for its last message; nothing when the row is not cached.
    [[nodiscard]] QCoro::Task<> setOutgoingStatus(ChatRef chat, std::optional<QString> status);
    [[nodiscard]] QCoro::Task<QList<qint64>> getCachedConversationIds();
    // Drops the chat's list row (its messages stay).
    [[nodiscard]] QCoro::Task<> removeChat(ChatRef chat);
    [[nodiscard]] QCoro::Task<> removeGroup(qint64 groupId) { return removeChat(ChatRef::group(groupId)); }
    // Drops every cached message of the chat and its row's last-message preview and unread
    // count (the row itself stays): what is left after the chat was cleared on the service.
    [[nodiscard]] QCoro::Task<> forgetChatHistory(ChatRef chat);
    // Every write of the batch in one transaction, done when it returns; nothing for an empty
    // batch. Throws StorageException.
    void writeBatchNow(const ChatStoreBatch &batch);
    // The batch of the account of `accountFile` (storedAccountFileName() when it was made), in
    // one transaction before the next statement or after writeQueuedAfterPendingEvents() (see
    // AppDatabase::queue); `written` follows it, written or not.
    void queueBatch(ChatStoreBatch batch, QString accountFile, std::function<void()> written);
    void writeQueuedAfterPendingEvents();
    // The send inputs of every message on its way, in the order they were sent.
    [[nodiscard]] QList<PendingSendRow> loadPendingSends();
    // The stored copy of one message by its client uuid; none when there is no row.
    [[nodiscard]] std::optional<Message> loadMessageByClientId(const QString &clientUuid);

private:
    class ChatKeyIndex;
    // One message ready to be written: its chat ids, body and the key used when it has no
    // client id.
    struct PendingRow {
        const Message *message;
        std::optional<qint64> conversationId;
        std::optional<qint64> groupId;
        QString serverKey;
        QString body;
    };
    void writeRows(const QList<PendingRow> &rows, AppDatabase::Commit commit);
    void writePendingSend(const PendingSendRow &row);
    // One mapping serves both list tables; the summary type picks the table.
    template <typename Summary>
    void saveList(const QList<Summary> &list);
    template <typename Summary>
    [[nodiscard]] QList<Summary> loadList();
    // Writes the columns `fill` sets to the chat's list row in the table of its kind.
    template <typename Fill>
    void updateListRow(ChatRef chat, Fill fill);
    void bumpRow(const ChatStoreBatch::RowBump &bump);
    void writeReceipt(ChatRef chat, const Message &message);
    void writeOutgoingStatus(ChatRef chat, const std::optional<QString> &status);
    void writeRead(ChatRef chat);
    // Runs a select of CacheQueries::messageColumns() and reads each row into a Message.
    QList<Message> readMessages(const QString &sql, const QVariantList &args);

    AppDatabase &_db;
    Clock &_clock;
};
