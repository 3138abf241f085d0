#include "data/chats/chat_repository.h"

#include "core/analytics/usage_actions.h"
#include "core/async/exceptions.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "core/media/video_path.h"
#include "core/models/chat_date_time.h"
#include "data/chats/chat_failure.h"
#include "data/chats/chat_read_marks.h"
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
    const double number = id.toDouble(std::nan(""));
    if (!id.isDouble() || std::trunc(number) != number)
        throw CorvessaException(QStringLiteral("Upload failed: The attachment ID is not an integer"));
    return static_cast<qint64>(number);
}

void insertCommonTail(QJsonObject &body, const OutgoingMessage &m)
{
    if (m.viewOnce)
        body.insert(QStringLiteral("view_once"), true);
    if (m.scheduledAt)
        body.insert(QStringLiteral("scheduled_at"), ChatDateTime(m.scheduledAt->toUTC()).toIsoString());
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
                               ChatReadMarks &readMarks, std::function<bool()> isOnline, StorageUrlResolver urls, QObject *parent)
    : QObject(parent), _api(api), _storage(storage), _video(video), _actions(actions), _readMarks(readMarks), _isOnline(std::move(isOnline)),
      _urls(urls)
{
}

QJsonObject ChatRepository::messageBody(ChatRef::Kind kind, const OutgoingMessage &m)
{
    const bool group = kind == ChatRef::Kind::Group;
    QJsonObject body{{QStringLiteral("type"), m.messageType.value_or(QStringLiteral("text"))}};
    if (m.body)
        body.insert(QStringLiteral("body"), *m.body);
    // A conversation's service reads the reply under either name and knows the referenced items;
    // a group's names the forward "forward_from_id".
    if (!group)
        insertId(body, "reply_to", m.replyTo);
    insertId(body, "reply_to_id", m.replyTo);
    insertId(body, group ? "forward_from_id" : "forward_from", m.forwardFrom);
    if (m.clientUuid)
        body.insert(QStringLiteral("client_uuid"), *m.clientUuid);
    if (!group) {
        insertId(body, "referenced_status_id", m.referencedStatusId);
        insertId(body, "referenced_group_id", m.referencedGroupId);
        insertId(body, "referenced_group_message_id", m.referencedGroupMessageId);
    }
    insertCommonTail(body, m);
    return body;
}

QString ChatRepository::compressionLevelFor(const QString &path, bool skipCompression)
{
    static const QStringList kCompressible{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".gif"),
                                           QStringLiteral(".webp"), QStringLiteral(".bmp"), QStringLiteral(".mp4"), QStringLiteral(".mov"),
                                           QStringLiteral(".avi"), QStringLiteral(".mkv"), QStringLiteral(".webm")};
    const QString lower = path.toLower();
    const bool compressible = std::any_of(kCompressible.begin(), kCompressible.end(), [&lower](const QString &e) { return lower.endsWith(e); });
    return !skipCompression && compressible ? QStringLiteral("medium") : QStringLiteral("none");
}

QCoro::Task<Message> ChatRepository::send(ChatRef chat, OutgoingMessage message)
{
    QPointer<ChatRepository> self(this);
    // A send belongs to the account it started for: every request carries that account's token,
    // and once another account is signed in nothing more goes out and nothing is cached.
    const QString account = _storage.storedAccountFileName();
    const std::optional<QString> token = co_await _api.currentToken();
    if (!stillAlive(self))
        throw closedError();
    QJsonObject body = messageBody(chat.kind, message);
    if (!message.attachments.isEmpty()) {
        // One after another; the first failure ends the send before anything is posted.
        const bool voiceNote = message.voiceNote && message.attachments.size() == 1;
        // Named: g++ 12 cannot take a braced list inside a co_await.
        const SendAccount sender{account, token};
        QJsonArray ids;
        for (const QString &path : std::as_const(message.attachments)) {
            const qint64 id = co_await uploadAttachment(path, message.skipCompression, voiceNote, message.onProgress, sender);
            if (!stillAlive(self))
                throw closedError();
            ids.append(id);
        }
        body.insert(QStringLiteral("attachments"), ids);
    }

    const QString path = (chat.isGroup() ? QStringLiteral("/groups/%1/messages") : QStringLiteral("/conversations/%1/messages")).arg(chat.id);
    // Converted outside the co_await: g++ 12 destroys temporaries of a co_await expression twice.
    const QJsonValue payloadToPost(body);
    ApiRequestOptions options;
    options.bearerToken = token;
    if (_storage.storedAccountFileName() != account)
        throw AccountChangedException();
    const ApiResponse response = co_await _api.post(path, payloadToPost, options);
    if (!stillAlive(self))
        throw closedError();
    QJsonValue payload = response.data;
    if (payload.isObject() && payload.toObject().value(QStringLiteral("data")).isObject())
        payload = payload.toObject().value(QStringLiteral("data"));
    if (!payload.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response from the server"));

    if (!chat.isGroup())
        _actions.record(QStringLiteral("message_sent"), QStringLiteral("chats"), QJsonObject{{QStringLiteral("conversation_id"), chat.id}});
    const Message sent = Message::fromJson(payload.toObject(), _urls);
    if (_storage.storedAccountFileName() == account)
        co_await cacheServerCopy(chat, message.clientUuid, sent);
    co_return sent;
}

QCoro::Task<> ChatRepository::cacheServerCopy(ChatRef chat, std::optional<QString> clientUuid, Message sent)
{
    // The row is keyed by the client uuid the message went out with, so the server's copy takes
    // the place of the optimistic entry even when the answer leaves the uuid out.
    const bool conversation = !chat.isGroup();
    const Message copy = sent.copyWith({
        .clientId = sent.clientId ? sent.clientId : clientUuid,
        .conversationId = conversation && !sent.conversationId ? std::optional<qint64>(chat.id) : std::nullopt,
        .groupId = !conversation && !sent.groupId ? std::optional<qint64>(chat.id) : std::nullopt,
        .sendState = sent.sendState.value_or(SendState::Sent),
    });
    // A failure to cache never fails a send that the service took.
    try {
        co_await _storage.upsertMessage(copy);
    } catch (...) {
        qCDebug(lcChats).noquote() << (conversation ? QStringLiteral("persistConversationMessages failed: ") : QStringLiteral("persistGroupMessages failed: "))
                                  + describeException(std::current_exception());
    }
}

QCoro::Task<qint64> ChatRepository::uploadAttachment(QString path, bool skipCompression, bool voiceNote, ProgressCallback onProgress,
                                                     SendAccount account)
{
    QPointer<ChatRepository> self(this);
    QString uploaded = path;
    std::exception_ptr failure;
    qint64 id = 0;
    try {
        if (!QFileInfo::exists(path))
            throw CorvessaException(QStringLiteral("File does not exist: ") + path);
        const std::optional<QString> level = compressionLevelFor(path, skipCompression);
        if (!skipCompression && isVideoPath(path)) {
            uploaded = co_await _video.compressVideo(path, VideoCompressionService::kChatLimitBytes, VideoCompressionService::kChatThresholdBytes);
            if (!stillAlive(self))
                throw closedError();
        }
        if (_storage.storedAccountFileName() != account.fileName)
            throw AccountChangedException();
        const ApiResponse response = co_await _api.uploadAttachment(uploaded, level, voiceNote, std::move(onProgress), account.token);
        id = attachmentIdOf(response.data);
    } catch (...) {
        failure = std::current_exception();
    }
    // A re-encoded copy is ours: it goes whether the upload worked or not.
    if (uploaded != path)
        QFile::remove(uploaded);
    if (!failure)
        co_return id;
    if (isVideoError(failure))
        std::rethrow_exception(failure);
    throw CorvessaException(QStringLiteral("Failed to upload attachment %1: %2").arg(path, describeException(failure)));
}

