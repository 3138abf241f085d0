/*
 * Sends messages with their attachments over the REST client and folds message copies into the
 * local cache. A send builds the JSON body, uploads the files in turn, adds their ids, posts the
 * message and returns the server's copy. That copy is cached by a separately launched task, so a
 * cache failure doesn't fail the send. Since the repository can be destroyed during a wait, each
 * method checks that it still lives before it uses a member again. Errors gain a description of
 * the failed step on their way up, apart from the two video errors.
 */
#include "features/chats/chat_repository.h"

#include "core/analytics/usage_actions.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "core/media/video_path.h"
#include "core/models/chat_date_time.h"
#include "core/providers/core_providers.h"
#include "services/video_compression_service.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cmath>

namespace {

// Thrown when the repository was destroyed while a send waited.
CorvessaException closedError()
{
    return CorvessaException(QStringLiteral("The chat repository was closed"));
}

// The two video errors reach the caller as they are: their texts are meant for the user.
bool isVideoError(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind an exception_ptr is found; the pointer stays valid and can
    // be thrown again afterwards. It must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const VideoTooLargeException &) {
        return true;
    } catch (const FfmpegNotFoundException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The attachment id of an upload answer.
qint64 attachmentIdOf(const QJsonValue &answer)
{
    // Accepts {"data":{"id":7}} and {"id":7} alike. A "data" that is null or missing leaves the
    // outer object in place, so its own id is used.
    QJsonValue payload = answer;
    if (payload.isObject()) {
        const QJsonValue data = payload.toObject().value(QStringLiteral("data"));
        if (!data.isUndefined() && !data.isNull())
            payload = data;
    }
    if (!payload.isObject())
        throw CorvessaException(QStringLiteral("Upload failed: Unexpected answer"));
    const QJsonValue id = payload.toObject().value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        throw CorvessaException(QStringLiteral("Upload failed: No attachment ID returned"));
    // JSON numbers are read as doubles: 7.0 passes as 7, while 7.5 and the text "7" are refused.
    // NaN is only the fallback for a value that isn't a number, which isDouble() rejects as well.
    const double number = id.toDouble(std::nan(""));
    if (!id.isDouble() || std::trunc(number) != number)
        throw CorvessaException(QStringLiteral("Upload failed: The attachment ID is not an integer"));
    return static_cast<qint64>(number);
}

// Writes a member only when it is set, so the body of a plain message has none of these.
void insertCommonTail(QJsonObject &body, const OutgoingMessage &m)
{
    if (m.viewOnce)
        body.insert(QStringLiteral("view_once"), true);
    // Converted to UTC, so the text names the same moment whatever the device's time zone is.
    if (m.scheduledAt)
        body.insert(QStringLiteral("scheduled_at"), ChatDateTime(m.scheduledAt->toUTC()).toIsoString());
    // Zero and negative hours count as no expiry and are left out.
    if (m.expiresInHours && *m.expiresInHours > 0)
        body.insert(QStringLiteral("expires_in"), *m.expiresInHours);
}

void insertId(QJsonObject &body, const char *key, const std::optional<qint64> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
}

} // namespace

ChatRepository::ChatRepository(ApiService &api, LocalStorageService &storage, VideoCompressionService &video, UsageActions &actions,
                               QObject *parent)
    : QObject(parent), _api(api), _storage(storage), _video(video), _actions(actions)
{
}

QJsonObject ChatRepository::conversationMessageBody(const OutgoingMessage &m)
{
    QJsonObject body{{QStringLiteral("type"), m.messageType.value_or(QStringLiteral("text"))}};
    if (m.body)
        body.insert(QStringLiteral("body"), *m.body);
    // The reply id goes out under both names, reply_to and reply_to_id.
    insertId(body, "reply_to", m.replyTo);
    insertId(body, "reply_to_id", m.replyTo);
    insertId(body, "forward_from", m.forwardFrom);
    if (m.clientUuid)
        body.insert(QStringLiteral("client_uuid"), *m.clientUuid);
    insertId(body, "referenced_status_id", m.referencedStatusId);
    insertId(body, "referenced_group_id", m.referencedGroupId);
    insertId(body, "referenced_group_message_id", m.referencedGroupMessageId);
    insertCommonTail(body, m);
    return body;
}

// Not interchangeable with the conversation body: the reply id is sent under reply_to_id alone, a
// forward under forward_from_id instead of forward_from, and the referenced ids are left out.
QJsonObject ChatRepository::groupMessageBody(const OutgoingMessage &m)
{
    QJsonObject body{{QStringLiteral("type"), m.messageType.value_or(QStringLiteral("text"))}};
    if (m.body)
        body.insert(QStringLiteral("body"), *m.body);
    insertId(body, "reply_to_id", m.replyTo);
    insertId(body, "forward_from_id", m.forwardFrom);
    if (m.clientUuid)
        body.insert(QStringLiteral("client_uuid"), *m.clientUuid);
    insertCommonTail(body, m);
    return body;
}

QString ChatRepository::compressionLevelFor(const QString &path, bool skipCompression)
{
    static const QStringList kCompressible{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".gif"),
                                           QStringLiteral(".webp"), QStringLiteral(".bmp"), QStringLiteral(".mp4"), QStringLiteral(".mov"),
                                           QStringLiteral(".avi"), QStringLiteral(".mkv"), QStringLiteral(".webm")};
    // Compared by ending and in lower case, so "Photo.JPG" gives "medium" and "notes.pdf" gives
    // "none". The result is only a word sent along with the upload; nothing is compressed here.
    const QString lower = path.toLower();
    const bool compressible = std::any_of(kCompressible.begin(), kCompressible.end(), [&lower](const QString &e) { return lower.endsWith(e); });
    return !skipCompression && compressible ? QStringLiteral("medium") : QStringLiteral("none");
}

QCoro::Task<Message> ChatRepository::sendMessageToConversation(qint64 conversationId, OutgoingMessage message)
{
    std::exception_ptr failure;
    try {
        co_return co_await send(ChatKind::Conversation, conversationId, std::move(message));
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before wrapping, because a RepositoryException keeps only the text and callers could
    // no longer catch the video errors by type.
    if (isVideoError(failure))
        std::rethrow_exception(failure);
    throw RepositoryException(QStringLiteral("send message"), describeException(failure));
}

// Differs from the conversation send only in the chat kind and in the words of the failure.
QCoro::Task<Message> ChatRepository::sendMessageToGroup(qint64 groupId, OutgoingMessage message)
{
    std::exception_ptr failure;
    try {
        co_return co_await send(ChatKind::Group, groupId, std::move(message));
    } catch (...) {
        failure = std::current_exception();
    }
    if (isVideoError(failure))
        std::rethrow_exception(failure);
    throw RepositoryException(QStringLiteral("send group message"), describeException(failure));
}

QCoro::Task<Message> ChatRepository::send(ChatKind kind, qint64 chatId, OutgoingMessage message)
{
    // Becomes null if the repository is destroyed during a wait. It lives in the coroutine's
    // frame, so it can still be tested when this object is gone.
    QPointer<ChatRepository> self(this);
    // The server's copy is cached only in the file of the account that sent it.
    const std::optional<QString> account = AppDatabase::storedPhone();
    QJsonObject body = kind == ChatKind::Conversation ? conversationMessageBody(message) : groupMessageBody(message);
    if (!message.attachments.isEmpty()) {
        // One after another; the first failure ends the send before anything is posted.
        const bool voiceNote = message.voiceNote && message.attachments.size() == 1;
        // Filled in the order of the files. The voice note mark applies to a single file only:
        // with two files it is ignored for both.
        QJsonArray ids;
        for (const QString &path : std::as_const(message.attachments)) {
            const qint64 id = co_await uploadAttachment(path, message.skipCompression, voiceNote, message.onProgress);
            // Needed although uploadAttachment() checks too: it uses no member after its last
            // wait, so it can return normally when the repository is already gone.
            if (!stillAlive(self))
                throw closedError();
            ids.append(id);
        }
        body.insert(QStringLiteral("attachments"), ids);
    }

    const QString path = (kind == ChatKind::Conversation ? QStringLiteral("/conversations/%1/messages") : QStringLiteral("/groups/%1/messages")).arg(chatId);
    // Converted outside the co_await: g++ 12 destroys temporaries of a co_await expression twice.
    const QJsonValue payloadToPost(body);
    // Named as well, so that the co_await expression has no temporary for the options.
    const ApiRequestOptions options;
    const ApiResponse response = co_await _api.post(path, payloadToPost, options);
    if (!stillAlive(self))
        throw closedError();
    QJsonValue payload = response.data;
    // The message may be the answer itself or lie under "data"; a "data" that is not an object is
    // passed over and the whole answer is taken.
    if (payload.isObject() && payload.toObject().value(QStringLiteral("data")).isObject())
        payload = payload.toObject().value(QStringLiteral("data"));
    if (!payload.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response from the server"));

    // Recorded after the answer's shape was checked, so a post that failed or gave no object isn't
    // counted. Group sends record nothing.
    if (kind == ChatKind::Conversation)
        _actions.record(QStringLiteral("message_sent"), QStringLiteral("chats"), QJsonObject{{QStringLiteral("conversation_id"), chatId}});
    const Message sent = Message::fromJson(payload.toObject());
    // Asked again after the waits: if another account has signed in meanwhile, the message is
    // still returned but not cached. The write is launched, not awaited, so the caller doesn't
    // wait for it.
    if (AppDatabase::storedPhone() == account)
        launchGuarded(persistMessages(kind, chatId, {sent}), QStringLiteral("persist sent message"));
    co_return sent;
}

QCoro::Task<qint64> ChatRepository::uploadAttachment(QString path, bool skipCompression, bool voiceNote, ProgressCallback onProgress)
{
    QPointer<ChatRepository> self(this);
    // Equal to path until a re-encoding gives another file; the cleanup below decides by this
    // comparison alone, so the user's own file is never removed.
    QString uploaded = path;
    std::exception_ptr failure;
    qint64 id = 0;
    try {
        if (!QFileInfo::exists(path))
            throw CorvessaException(QStringLiteral("File does not exist: ") + path);
        // Chosen from the original path, not from the re-encoded file's name.
        const std::optional<QString> level = compressionLevelFor(path, skipCompression);
        if (!skipCompression && isVideoPath(path)) {
            // The result can be the same path as the one given, in which case there is no copy to
            // remove later.
            uploaded = co_await _video.compressVideo(path, VideoCompressionService::kChatLimitBytes, VideoCompressionService::kChatThresholdBytes);
            if (!stillAlive(self))
                throw closedError();
        }
        const ApiResponse response = co_await _api.uploadAttachment(uploaded, level, voiceNote, std::move(onProgress));
        id = attachmentIdOf(response.data);
    } catch (...) {
        // Kept rather than thrown on, so that the cleanup below runs for both outcomes.
        failure = std::current_exception();
    }
    // A re-encoded copy is ours: it goes whether the upload worked or not.
    if (uploaded != path)
        QFile::remove(uploaded);
    if (!failure)
        co_return id;
    if (isVideoError(failure))
        std::rethrow_exception(failure);
    // Both texts go into one arg() call, which fills the places in a single pass: a "%2" inside
    // the file name is not taken for a placeholder.
    throw CorvessaException(QStringLiteral("Failed to upload attachment %1: %2").arg(path, describeException(failure)));
}

QCoro::Task<> ChatRepository::persistConversationMessages(qint64 conversationId, QList<Message> messages)
{
    return persistMessages(ChatKind::Conversation, conversationId, std::move(messages));
}

QCoro::Task<> ChatRepository::persistGroupMessages(qint64 groupId, QList<Message> messages)
{
    return persistMessages(ChatKind::Group, groupId, std::move(messages));
}

// Loads the chat's whole cached history, merges the given messages into it and saves it again.
// Failures are logged and not passed on, so awaiting this doesn't tell whether the write worked.
QCoro::Task<> ChatRepository::persistMessages(ChatKind kind, qint64 chatId, QList<Message> messages)
{
    if (messages.isEmpty())
        co_return;
    QPointer<ChatRepository> self(this);
    const bool conversation = kind == ChatKind::Conversation;
    try {
        // Two plain statements: g++ 12 mishandles co_await inside a conditional expression.
        QList<Message> merged;
        if (conversation)
            merged = co_await _storage.loadMessages(chatId);
        else
            merged = co_await _storage.loadGroupMessages(chatId);
        // _storage is a member, so the save below is out of reach once the repository is gone.
        if (!stillAlive(self))
            co_return;
        for (const Message &m : std::as_const(messages)) {
            // Client ids join a row stored before the server answered with the server's copy: a
            // cached row with client id "a" and id 0 is replaced by one with "a" and id 70. The id
            // > 0 test keeps rows without a server id from matching each other through equal
            // zeros.
            const auto same = std::find_if(merged.begin(), merged.end(), [&m](const Message &cached) {
                return (m.clientId && cached.clientId == m.clientId) || (m.id > 0 && cached.id == m.id);
            });
            // A match is replaced where it stands, a new message goes to the end, and nothing is
            // sorted here. The search covers rows just added, so of two equal messages in one call
            // the later one stays.
            if (same != merged.end())
                *same = m;
            else
                merged.append(m);
        }
        if (conversation)
            co_await _storage.saveMessages(chatId, merged);
        else
            co_await _storage.saveGroupMessages(chatId, merged);
    } catch (...) {
        qCDebug(lcChats).noquote() << (conversation ? QStringLiteral("persistConversationMessages failed: ") : QStringLiteral("persistGroupMessages failed: "))
                                  + describeException(std::current_exception());
    }
}

// The four services are looked up once, at creation; the repository holds references to them from
// then on.
const Provider<ChatRepository> chatRepositoryProvider("chatRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<ChatRepository>(c.read(apiServiceProvider), c.read(localStorageServiceProvider), c.read(videoCompressionServiceProvider),
                                            c.read(usageActionsProvider));
});

const Provider<StateCell<int>> inboxBackgroundSyncTickProvider = stateProvider<int>("inboxBackgroundSyncTickProvider", 0);
