#pragma once

#include "core/api/api_service.h"
#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/providers/provider_container.h"
#include "core/providers/state_cell.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class LocalStorageService;
class UsageActions;
class VideoCompressionService;

// One message to send. A group send takes `replyTo` as its reply-to id and ignores the three
// referenced ids.
struct OutgoingMessage {
    std::optional<QString> body{};           // none for an empty text
    std::optional<qint64> replyTo{};
    std::optional<qint64> forwardFrom{};
    QStringList attachments{};               // local files, uploaded in this order
    std::optional<QString> clientUuid{};     // the optimistic message's client UUID
    std::optional<qint64> referencedStatusId{};
    std::optional<qint64> referencedGroupId{};
    std::optional<qint64> referencedGroupMessageId{};
    std::optional<QString> messageType{};    // "text" when none
    bool viewOnce = false;
    bool voiceNote = false;                  // the single file is a voice note
    std::optional<QDateTime> scheduledAt{};
    std::optional<int> expiresInHours{};
    bool skipCompression = false;            // upload every file unchanged, level "none"
    ProgressCallback onProgress{};           // upload progress of each file
};

// The chat data layer over the REST client and the local message cache: sending messages and
// keeping the server's copies in the cache.
//
// Sends upload the files one after another (a large video is re-encoded first, one
// re-encoding at a time process-wide), post the message with the attachment ids, store the
// server's copy as one cached row under the message's client uuid and return it. A send works
// for the account signed in when it started: its requests carry that account's token, and it
// stops before the next request once another account is signed in ("The signed-in account
// changed"). Failures are CorvessaExceptions
// "Failed to send message: <cause>" (group: "Failed to send group message: <cause>");
// VideoTooLargeException and FfmpegNotFoundException pass unchanged. Nothing is retried. Several
// sends may run at once. UI thread only; the REST client, the cache and the video service must
// outlive the repository. A conversation send is reported as the usage action "message_sent".
class ChatRepository : public QObject {
    Q_OBJECT
public:
    ChatRepository(ApiService &api, LocalStorageService &storage, VideoCompressionService &video, UsageActions &actions,
                   QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<Message> sendMessage(ChatRef chat, OutgoingMessage message);

    // The request body of a send (without "attachments").
    [[nodiscard]] static QJsonObject conversationMessageBody(const OutgoingMessage &message);
    [[nodiscard]] static QJsonObject groupMessageBody(const OutgoingMessage &message);
    // "medium" for pictures and videos unless compression is skipped, else "none".
    [[nodiscard]] static QString compressionLevelFor(const QString &path, bool skipCompression);

private:
    // The account a send started for: its database file name and its bearer token.
    struct SendAccount {
        QString fileName;
        std::optional<QString> token;
    };

    [[nodiscard]] QCoro::Task<Message> send(ChatRef chat, OutgoingMessage message);
    [[nodiscard]] QCoro::Task<qint64> uploadAttachment(QString path, bool skipCompression, bool voiceNote, ProgressCallback onProgress,
                                                       SendAccount account);
    // Writes the server's copy as one cached row. Never fails: a failure is one debug line.
    [[nodiscard]] QCoro::Task<> cacheServerCopy(ChatRef chat, std::optional<QString> clientUuid, Message sent);

    ApiService &_api;
    LocalStorageService &_storage;
    VideoCompressionService &_video;
    UsageActions &_actions;
};

extern const Provider<ChatRepository> chatRepositoryProvider;
// Grows by one after an outbox flush that sent something; open chat views reload their cached
// history when it changes.
extern const Provider<StateCell<int>> inboxBackgroundSyncTickProvider;
