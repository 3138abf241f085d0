#pragma once

#include "core/database/row_records.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AsyncMutex;
class ChatRepository;
class Clock;
struct Message;

// What a queued one-to-one message refers to; `referencedContextJson` is stored as given for
// the chat view that wrote it.
struct OutboxReferences {
    std::optional<qint64> referencedStatusId{};
    std::optional<qint64> referencedGroupId{};
    std::optional<qint64> referencedGroupMessageId{};
    std::optional<QString> referencedContextJson{};
};

// The offline outbox: messages written while offline wait in table offline_messages of the
// signed-in account's database and are sent, oldest first, by a later flush through the chat
// repository with their client UUID. A row is given up after kMaxRetries failed attempts; sent
// rows are deleted a week after they were queued.
//
// Rows belong to the account whose database file they are in. A flush works for the account
// signed in when it started: when the account changes under it, or the account is closed
// (closeAccount(), which the account change awaits before the next account's token is stored),
// it stops before the next step and leaves the remaining rows for that account's next flush. Two flushes never overlap: a
// second caller for the same account waits for the running one and returns with it, so no row
// is sent twice and no failing row loses two attempts at once. A queued message whose files
// are gone, or whose file list cannot be read, is not sent without them: it is marked failed
// with an error naming the file.
//
// UI thread only; the database and the repository must outlive the service.
class MessageQueueService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxRetries = 6;
    static constexpr qint64 kKeepSentSeconds = 7 * 24 * 60 * 60;

    MessageQueueService(AppDatabase &database, ChatRepository &repository, const Clock &clock, std::function<bool()> isOnline,
                        std::function<void()> onSynced, QObject *parent = nullptr);
    ~MessageQueueService() override;

    // Inserts one row and returns its client UUID: `clientUuid` when given (a message whose send
    // was already tried under it, so the service can tell a repeat), else a new one. Never looks
    // at the network.
    [[nodiscard]] QCoro::Task<QString> queueMessage(QStringList attachments, QString body, std::optional<qint64> conversationId,
                                                    std::optional<qint64> groupId, std::optional<qint64> replyToId, bool viewOnce,
                                                    OutboxReferences references = {}, std::optional<QString> clientUuid = std::nullopt);
    // Sends what is pending when online, then cleans up. Database failures reach the caller;
    // a failed send only marks its row.
    [[nodiscard]] QCoro::Task<> syncPendingMessages();
    // Every row not sent yet, oldest first (ties in queue order).
    [[nodiscard]] QCoro::Task<QList<OfflineMessageRow>> getPendingMessages();
    [[nodiscard]] QCoro::Task<> markAsSent(qint64 rowId, qint64 serverMessageId);
    // Throws StorageException when the row does not exist.
    [[nodiscard]] QCoro::Task<> markAsFailed(qint64 rowId, QString error);
    [[nodiscard]] QCoro::Task<> cleanupOldMessages();
    // Takes a message the user deleted before it was sent out of the outbox, so no later flush
    // sends it; nothing when no unsent row has that client UUID.
    [[nodiscard]] QCoro::Task<> removeQueuedMessage(QString clientUuid);

    // Stops the running flush after the row on the wire and waits for it, so no row of this
    // account is sent once another account's token is stored; flushes still waiting their turn
    // give up. Never throws.
    [[nodiscard]] QCoro::Task<> closeAccount();

    // A single audio file with no text is sent as a voice note.
    [[nodiscard]] static bool inferVoiceNote(const QStringList &attachments, const QString &body);

private:
    [[nodiscard]] QCoro::Task<> flush();
    // Sends one row; returns whether it was sent. Failures of the send mark the row.
    [[nodiscard]] QCoro::Task<bool> sendRow(OfflineMessageRow row);
    [[nodiscard]] QCoro::Task<std::optional<Message>> deliver(OfflineMessageRow row, QStringList attachments);
    [[nodiscard]] OfflineMessageRow readRow(qint64 rowId);
    void ensureClientUuid(const OfflineMessageRow &row);
    // Whether the running flush, started for `account`, must stop.
    [[nodiscard]] bool accountChangedSince(const QString &account) const;

    AppDatabase &_db;
    ChatRepository &_repository;
    const Clock &_clock;
    std::function<bool()> _isOnline;
    std::function<void()> _onSynced;
    std::shared_ptr<AsyncMutex> _flushes; // behind a pointer: moc cannot parse <coroutine>
    std::optional<QString> _flushAccount; // the account file name of the running (or last) flush
    quint64 _accountCloses = 0;            // bumped by closeAccount()
    quint64 _flushCloses = 0;              // _accountCloses when the running flush started
};

extern const Provider<MessageQueueService> messageQueueServiceProvider;
