#include "features/chats/message_queue_service.h"

#include "core/async/async_mutex.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/logging/log_categories.h"
#include "core/session/account_scope.h"
#include "features/chats/chat_repository.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

// Raised inside a flush when the signed-in account is no longer the one it started for.
class AccountChanged : public std::exception {
public:
    const char *what() const noexcept override { return "the signed-in account changed"; }
};

QString newClientUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The files of a queued message. A message is never sent without the files it was written
// with: a file that is gone or a list that cannot be read fails the row with a clear text.
QStringList attachmentFiles(const OfflineMessageRow &row)
{
    if (!row.attachmentsJson)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(row.attachmentsJson->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw CorvessaException(QStringLiteral("The attachments of this message could not be read"));
    QStringList files;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            throw CorvessaException(QStringLiteral("The attachments of this message could not be read"));
        const QString path = value.toString();
        if (!QFileInfo::exists(path))
            throw CorvessaException(QStringLiteral("Attachment file no longer exists: ") + path);
        files.append(path);
    }
    return files;
}

} // namespace

MessageQueueService::MessageQueueService(AppDatabase &database, ChatRepository &repository, const Clock &clock,
                                         std::function<bool()> isOnline, std::function<void()> onSynced, QObject *parent)
    : QObject(parent), _db(database), _repository(repository), _clock(clock), _isOnline(std::move(isOnline)), _onSynced(std::move(onSynced)),
      _flushes(std::make_shared<AsyncMutex>())
{
}

MessageQueueService::~MessageQueueService() = default;

bool MessageQueueService::inferVoiceNote(const QStringList &attachments, const QString &body)
{
    static const QStringList kAudio{QStringLiteral(".m4a"), QStringLiteral(".aac"), QStringLiteral(".mp3"),
                                    QStringLiteral(".wav"), QStringLiteral(".ogg"), QStringLiteral(".flac")};
    if (!body.trimmed().isEmpty() || attachments.size() != 1)
        return false;
    const QString lower = attachments.first().toLower();
    return std::any_of(kAudio.begin(), kAudio.end(), [&lower](const QString &e) { return lower.endsWith(e); });
}

QCoro::Task<QString> MessageQueueService::queueMessage(QStringList attachments, QString body, std::optional<qint64> conversationId,
                                                       std::optional<qint64> groupId, std::optional<qint64> replyToId, bool viewOnce,
                                                       OutboxReferences references, std::optional<QString> clientUuid)
{
    const QString uuid = clientUuid && !clientUuid->isEmpty() ? *clientUuid : newClientUuid();
    OfflineMessagesCompanion row;
    row.clientUuid = uuid;
    row.conversationId = conversationId;
    row.groupId = groupId;
    row.body = body;
    row.replyToId = replyToId;
    row.forwardFromId = std::nullopt;
    row.attachmentsJson = attachments.isEmpty()
                              ? std::optional<QString>()
                              : QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(attachments)).toJson(QJsonDocument::Compact));
    row.locationDataJson = std::nullopt;
    row.contactDataJson = std::nullopt;
    row.messageType = std::nullopt;
    row.viewOnce = viewOnce;
    row.scheduledAt = std::nullopt;
    row.expiresInHours = std::nullopt;
    row.referencedStatusId = references.referencedStatusId;
    row.referencedGroupId = references.referencedGroupId;
    row.referencedGroupMessageId = references.referencedGroupMessageId;
    row.referencedContextJson = references.referencedContextJson;
    row.isSent = false;
    row.retryCount = qint64(0);
    _db.insert(row);
    co_return uuid;
}

QCoro::Task<QList<OfflineMessageRow>> MessageQueueService::getPendingMessages()
{
    // Rows queued in the same second keep the order they were queued in.
    QSqlQuery query = _db.exec(QStringLiteral("SELECT * FROM offline_messages WHERE is_sent = 0 ORDER BY created_at ASC, id ASC"));
    QList<OfflineMessageRow> rows;
    while (query.next())
        rows.append(OfflineMessageRow::map(query.record()));
    co_return rows;
}

OfflineMessageRow MessageQueueService::readRow(qint64 rowId)
{
    QSqlQuery query = _db.exec(QStringLiteral("SELECT * FROM offline_messages WHERE id = ?"), {rowId});
    if (!query.next())
        throw StorageException(QStringLiteral("No outbox row with id %1").arg(rowId));
    return OfflineMessageRow::map(query.record());
}

QCoro::Task<> MessageQueueService::markAsSent(qint64 rowId, qint64 serverMessageId)
{
    OfflineMessagesCompanion changes;
    changes.isSent = true;
    changes.serverMessageId = serverMessageId;
    _db.update(changes, QStringLiteral("id = ?"), {rowId});
    co_return;
}

QCoro::Task<> MessageQueueService::removeQueuedMessage(QString clientUuid)
{
    _db.exec(QStringLiteral("DELETE FROM offline_messages WHERE client_uuid = ? AND is_sent = 0"), {clientUuid});
    co_return;
}

QCoro::Task<> MessageQueueService::markAsFailed(qint64 rowId, QString error)
{
    const OfflineMessageRow row = readRow(rowId);
    OfflineMessagesCompanion changes;
    changes.errorMessage = error;
    changes.retryCount = row.retryCount + 1;
    _db.update(changes, QStringLiteral("id = ?"), {rowId});
    co_return;
}

QCoro::Task<> MessageQueueService::cleanupOldMessages()
{
    const qint64 cutOff = _clock.now().toSecsSinceEpoch() - kKeepSentSeconds;
    _db.exec(QStringLiteral("DELETE FROM offline_messages WHERE is_sent = 1 AND created_at < ?"), {cutOff});
    co_return;
}

void MessageQueueService::ensureClientUuid(const OfflineMessageRow &row)
{
    if (row.clientUuid && !row.clientUuid->isEmpty())
        return;
    OfflineMessagesCompanion changes;
    changes.clientUuid = newClientUuid();
    _db.update(changes, QStringLiteral("id = ?"), {row.id});
}

QCoro::Task<> MessageQueueService::syncPendingMessages()
{
    // Both the connectivity notifier and the background sync worker flush when the network
    // returns. A caller that finds a flush of the same account running waits for it and takes
    // its result: a second pass right after would only spend another attempt of every failing
    // row. A flush for another account waits its turn and then makes its own pass. The mutex is
    // shared so that the guard outlives a service destroyed during the flush.
    QPointer<MessageQueueService> self(this);
    const std::shared_ptr<AsyncMutex> flushes = _flushes;
    const QString account = _db.storedAccountFileName();
    const quint64 closes = _accountCloses;
    const bool joining = flushes->isLocked() && _flushAccount == account;
    co_await flushes->lock();
    AsyncMutex::Guard guard(*flushes);
    // An account closed while this caller waited: its rows wait for its next sign-in.
    if (joining || !stillAlive(self) || closes != _accountCloses)
        co_return;
    _flushAccount = account;
    _flushCloses = closes;
    co_await flush();
}

QCoro::Task<> MessageQueueService::closeAccount()
{
    ++_accountCloses;
    const std::shared_ptr<AsyncMutex> flushes = _flushes;
    co_await flushes->lock();
    flushes->unlock();
}

bool MessageQueueService::accountChangedSince(const QString &account) const
{
    return _flushCloses != _accountCloses || _db.storedAccountFileName() != account;
}

QCoro::Task<> MessageQueueService::flush()
{
    if (!_isOnline())
        co_return;
    QPointer<MessageQueueService> self(this);
    const QString account = _db.storedAccountFileName();
    const QList<OfflineMessageRow> rows = co_await getPendingMessages();
    bool sentAny = false;
    try {
        for (const OfflineMessageRow &row : rows) {
            if (!stillAlive(self))
                co_return;
            if (accountChangedSince(account))
                throw AccountChanged();
            const bool sent = co_await sendRow(row);
            sentAny = sentAny || sent;
        }
    } catch (const AccountChanged &) {
        // The rest stays queued in the old account's file for its next flush.
        qCDebug(lcChats).noquote() << QStringLiteral("📤 Outbox flush stopped: the signed-in account changed");
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    co_await cleanupOldMessages();
    if (!stillAlive(self))
        co_return;
    if (sentAny && _onSynced)
        _onSynced();
}

QCoro::Task<bool> MessageQueueService::sendRow(OfflineMessageRow row)
{
    QPointer<MessageQueueService> self(this);
    const QString account = _db.storedAccountFileName();
    std::exception_ptr failure;
    try {
        if (row.retryCount >= kMaxRetries) {
            co_await markAsFailed(row.id, QStringLiteral("Max retry attempts reached"));
            co_return false;
        }
        const QStringList files = attachmentFiles(row);
        ensureClientUuid(row);
        const OfflineMessageRow current = readRow(row.id);
        std::optional<Message> result = co_await deliver(current, files);
        if (!stillAlive(self))
            co_return false;
        // Never write one account's outcome into another account's file.
        if (accountChangedSince(account))
            throw AccountChanged();
        if (!result) {
            co_await markAsFailed(row.id, QStringLiteral("Failed to send message"));
            co_return false;
        }
        // The repository has cached the server's copy under the row's client uuid.
        co_await markAsSent(row.id, result->id);
        co_return true;
    } catch (const AccountChanged &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return false;
    if (accountChangedSince(account))
        throw AccountChanged();
    co_await markAsFailed(row.id, describeException(failure));
    co_return false;
}

QCoro::Task<std::optional<Message>> MessageQueueService::deliver(OfflineMessageRow row, QStringList attachments)
{
    OutgoingMessage message{
        .body = row.body.isEmpty() ? std::nullopt : std::optional<QString>(row.body),
        .replyTo = row.replyToId,
        .forwardFrom = row.forwardFromId,
        .attachments = attachments,
        .clientUuid = row.clientUuid,
        .referencedStatusId = row.referencedStatusId,
        .referencedGroupId = row.referencedGroupId,
        .referencedGroupMessageId = row.referencedGroupMessageId,
        .messageType = row.messageType,
        .viewOnce = row.viewOnce,
        .voiceNote = inferVoiceNote(attachments, row.body),
        .scheduledAt = row.scheduledAt,
        .expiresInHours = row.expiresInHours ? std::optional<int>(static_cast<int>(*row.expiresInHours)) : std::nullopt,
    };
    if (row.conversationId) {
        Message sent = co_await _repository.sendMessage(ChatRef::conversation(*row.conversationId), std::move(message));
        co_return sent;
    }
    if (row.groupId) {
        Message sent = co_await _repository.sendMessage(ChatRef::group(*row.groupId), std::move(message));
        co_return sent;
    }
    co_return std::nullopt;
}

const Provider<MessageQueueService> messageQueueServiceProvider("messageQueueServiceProvider", [](ProviderContainer &c) {
    auto service = std::make_unique<MessageQueueService>(
        c.read(appDatabaseProvider), c.read(chatRepositoryProvider), c.read(clockProvider), [&c] { return c.read(connectivityProvider).isOnline(); },
        [&c] {
            StateCell<int> &tick = c.read(inboxBackgroundSyncTickProvider);
            tick.set(tick.value() + 1);
        });
    MessageQueueService *outbox = service.get();
    c.read(accountScopeProvider).addCloser(outbox, [outbox] { return outbox->closeAccount(); });
    return service;
});
