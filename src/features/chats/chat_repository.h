#pragma once

#include "core/api/api_service.h"
#include "core/models/chat_ref.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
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

class ChatReadMarks;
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

// A page of older messages. `failed` tells a page that could not be loaded apart from the end of
// the history (both have no messages and no more to load).
struct OlderMessagesPage {
    bool hasMore = false;
    QList<Message> messages;
    bool failed = false;
};

// A group to create or edit; `avatarPath` is a local image file, none to leave the picture alone.
struct GroupDraft {
    QString name{};
    QString type = QStringLiteral("group"); // "group" or "channel"
    std::optional<QString> description{};
    QList<qint64> memberIds{};
    std::optional<QString> avatarPath{};
};

// The chat data layer over the REST client and the local cache: the conversation and group
// lists, message histories and catch-up pulls, sending, and the operations on chats and messages.
//
// Lists and histories join the service with the cache, so they show offline or when a request
// fails; the online flag is fixed for the life of an instance (the provider builds a new one when
// connectivity changes, and work started before finishes with the old flag). Every operation
// works for the account signed in when it started: once another account is signed in it stops
// before touching the cache and fails with AccountChangedException (persists and local read
// marks stop silently). Failures are CorvessaExceptions "Failed to <action>: <cause>" or, for an
// HTTP answer, "Failed to <action> (HTTP <status>): <the answer's message>".
//
// Sends upload the files one after another (a large video is re-encoded first, one
// re-encoding at a time process-wide), post the message with the attachment ids, store the
// server's copy as one cached row under the message's client uuid and return it. A send's
// requests carry the token of the account it started for. Failures are
// "Failed to send message: <cause>" (group: "Failed to send group message: <cause>");
// VideoTooLargeException and FfmpegNotFoundException pass unchanged. Nothing is retried. A
// conversation send is reported as the usage action "message_sent".
//
// UI thread only; any number of operations may run at once. The REST client, the cache, the
// video service, the usage actions and the read marks must outlive the repository.
class ChatRepository : public QObject {
    Q_OBJECT
public:
    // The newest cached messages a chat view shows before anything else.
    static constexpr int kFirstWindow = 60;

    // `urls` resolves the file addresses of the messages and chats it reads.
    ChatRepository(ApiService &api, LocalStorageService &storage, VideoCompressionService &video, UsageActions &actions, ChatReadMarks &readMarks,
                   std::function<bool()> isOnline, StorageUrlResolver urls, QObject *parent = nullptr);

    // Asked at each read, so one repository serves the account through every network change.
    [[nodiscard]] bool isOnline() const { return _isOnline(); }

    // ---- Lists (sorted: pinned first, then the newest last message) ----
    [[nodiscard]] QCoro::Task<QList<ConversationSummary>> getConversations();
    [[nodiscard]] QCoro::Task<QList<GroupSummary>> getGroups();
    // In the service's order; never cached.
    [[nodiscard]] QCoro::Task<QList<ConversationSummary>> getArchivedConversations();
    [[nodiscard]] QCoro::Task<ConversationSummary> getConversation(qint64 conversationId);
    // Puts the group into the cached group list (in place of a cached group of the same id).
    [[nodiscard]] QCoro::Task<> cacheGroupToDatabase(GroupSummary group);
    // The cached unread count goes to 0 and this run remembers the chat as read now. Never fails.
    [[nodiscard]] QCoro::Task<> markAsReadLocally(ChatRef chat);

    // ---- Histories (oldest first) ----
    // The newest cached window of a chat, without any request: what a chat view paints first.
    [[nodiscard]] QCoro::Task<QList<Message>> loadLatestMessages(ChatRef chat, int limit = kFirstWindow);
    // The cached history merged with the service's newest page (only the fresh rows are saved).
    [[nodiscard]] QCoro::Task<QList<Message>> getMessages(ChatRef chat);
    // Never throws: a failure gives a page with `failed` set.
    [[nodiscard]] QCoro::Task<OlderMessagesPage> getOlderConversationMessages(qint64 conversationId, qint64 beforeMessageId);
    [[nodiscard]] QCoro::Task<OlderMessagesPage> getOlderGroupMessages(qint64 groupId, ChatDateTime before);
    // Messages newer than the newest cached one, page by page; each page is cached as it comes.
    [[nodiscard]] QCoro::Task<QList<Message>> pullNewMessages(ChatRef chat);
    // Folds `messages` into the cached history. Never fails.
    [[nodiscard]] QCoro::Task<> persistMessages(ChatRef chat, QList<Message> messages);
    // The one rule by which a fresh page is folded into a cached or shown history.
    [[nodiscard]] static QList<Message> mergeMessageHistory(const QList<Message> &cached, const QList<Message> &fresh);
    // Changes that arrived over the realtime link, applied to that chat's cached message.
    [[nodiscard]] QCoro::Task<> applyRemoteMessageEdit(ChatRef chat, qint64 messageId, QString newBody, std::optional<ChatDateTime> editedAt = {});
    [[nodiscard]] QCoro::Task<> applyRemoteDeleteForEveryone(ChatRef chat, qint64 messageId);

    // ---- Chat-list actions ----
    [[nodiscard]] QCoro::Task<> markConversationAsRead(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> markConversationUnread(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> archiveConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> unarchiveConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> pinConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> unpinConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> clearConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> deleteConversation(qint64 conversationId);
    // The chat as text.
    [[nodiscard]] QCoro::Task<QString> exportConversation(qint64 conversationId);
    // The conversation id with that user, created by the service when there is none. An error
    // answer's own message is the failure's whole text.
    [[nodiscard]] QCoro::Task<qint64> startConversation(qint64 userId);
    [[nodiscard]] QCoro::Task<> markGroupAsRead(qint64 groupId);
    [[nodiscard]] QCoro::Task<> markGroupUnread(qint64 groupId);
    [[nodiscard]] QCoro::Task<> pinGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<> unpinGroup(qint64 groupId);
    // Always for 24 hours.
    [[nodiscard]] QCoro::Task<> muteGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<> unmuteGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<> leaveGroup(qint64 groupId);

    // ---- Group administration ----
    [[nodiscard]] QCoro::Task<GroupSummary> createGroup(GroupDraft draft);
    [[nodiscard]] QCoro::Task<> updateGroup(qint64 groupId, GroupDraft draft);
    // Blank numbers are dropped; none left fails with "No phone numbers to add" before any request.
    [[nodiscard]] QCoro::Task<> addGroupMembersByPhones(qint64 groupId, QStringList phones);
    // By the phones of the conversation peers with those ids.
    [[nodiscard]] QCoro::Task<> addGroupMembers(qint64 groupId, QList<qint64> userIds);
    [[nodiscard]] QCoro::Task<> removeGroupMember(qint64 groupId, qint64 userId);
    [[nodiscard]] QCoro::Task<> promoteGroupAdmin(qint64 groupId, qint64 userId);
    [[nodiscard]] QCoro::Task<> demoteGroupAdmin(qint64 groupId, qint64 userId);

    // ---- Message actions ----
    // A 422 answer fails with its own message ("Could not edit message (text may be too long or
    // invalid)." when it has none).
    [[nodiscard]] QCoro::Task<Message> editMessage(qint64 messageId, QString body);
    [[nodiscard]] QCoro::Task<Message> editGroupMessage(qint64 messageId, QString body);
    // The service first, then that chat's cached copy (a failure of either fails the delete).
    [[nodiscard]] QCoro::Task<> deleteMessage(ChatRef chat, qint64 messageId, bool forEveryone);
    [[nodiscard]] QCoro::Task<> reactToMessage(qint64 messageId, QString emoji, bool isGroupMessage = false);
    // Each target {"type": "conversation" or "group", "id": n}.
    [[nodiscard]] QCoro::Task<> forwardMessage(qint64 messageId, QJsonArray targets);
    // False on any failure; never throws.
    [[nodiscard]] QCoro::Task<bool> markViewOnceOpened(qint64 messageId);
    // Failures pass unchanged: the caller that remembered the pin locally puts it back.
    [[nodiscard]] QCoro::Task<> pinMessageInConversation(qint64 conversationId, qint64 messageId);
    [[nodiscard]] QCoro::Task<> unpinMessageInConversation(qint64 conversationId);
    // Failures pass unchanged.
    [[nodiscard]] QCoro::Task<> pinMessageInGroup(qint64 groupId, qint64 messageId);
    [[nodiscard]] QCoro::Task<> unpinMessageInGroup(qint64 groupId);
    // The answer's data (an empty object when it has none).
    [[nodiscard]] QCoro::Task<QJsonObject> replyPrivatelyToGroupMessage(qint64 groupId, qint64 messageId);

    // ---- Shared items, polls and indicators ----
    [[nodiscard]] QCoro::Task<Message> shareContactInConversation(qint64 conversationId, qint64 contactId);
    [[nodiscard]] QCoro::Task<Message> shareContactInGroup(qint64 groupId, qint64 contactId);
    [[nodiscard]] QCoro::Task<Message> shareLocationInConversation(qint64 conversationId, double latitude, double longitude,
                                                                   std::optional<QString> address = {}, std::optional<QString> placeName = {});
    [[nodiscard]] QCoro::Task<Message> shareLocationInGroup(qint64 groupId, double latitude, double longitude, std::optional<QString> address = {},
                                                            std::optional<QString> placeName = {});
    // `poll`: question, options, allow_multiple, is_anonymous. None when the answer has no data
    // object. Failures pass unchanged.
    [[nodiscard]] QCoro::Task<std::optional<Message>> sendPollToGroup(qint64 groupId, QJsonObject poll, QString clientId);
    [[nodiscard]] QCoro::Task<> sendTypingIndicator(qint64 conversationId, bool typing);
    [[nodiscard]] QCoro::Task<> sendRecordingIndicator(qint64 conversationId, bool recording);
    [[nodiscard]] QCoro::Task<> sendGroupTypingIndicator(qint64 groupId, bool typing);
    [[nodiscard]] QCoro::Task<> sendGroupRecordingIndicator(qint64 groupId, bool recording);

    // ---- Sending ----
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

    // One list (ConversationSummary or GroupSummary): the service's rows joined with the cache,
    // or the cache alone offline or when the request fails.
    template <typename Row>
    [[nodiscard]] QCoro::Task<QList<Row>> loadList();
    // The service's rows with the cache's newer previews; unread counts per the read marks.
    template <typename Row>
    [[nodiscard]] QCoro::Task<QList<Row>> mergeWithLocalPreview(QList<Row> fetched, QString account);
    [[nodiscard]] QCoro::Task<OlderMessagesPage> getOlderMessages(ChatRef chat, QueryParameters query, QString label, bool readMeta);
    [[nodiscard]] QCoro::Task<> evictInaccessibleGroup(qint64 groupId);
    // One request of an operation; any failure becomes "Failed to <action>: <cause>".
    [[nodiscard]] QCoro::Task<ApiResponse> request(QByteArray method, QString path, QJsonValue body, QString action);
    // A step that conversations and groups share (pin, mark unread…): the same request under the
    // chat's path; `words` name the failure, "%1" standing for "conversation" or "group".
    [[nodiscard]] QCoro::Task<> chatListStep(ChatRef chat, QByteArray method, const char *tail, const char *words);
    [[nodiscard]] QCoro::Task<Message> messageRequest(QByteArray method, QString path, QJsonValue body, QString action);
    [[nodiscard]] QCoro::Task<Message> edit(QString path, QString body, QString action);
    // An indicator goes on with a POST of `onBody` and off with a DELETE without a body.
    [[nodiscard]] QCoro::Task<> switchIndicator(bool on, QString path, QJsonValue onBody, QString action);
    // Throws AccountChangedException once the signed-in account is no longer `account`, and a
    // closed error when this repository went away during an await.
    void ensureStill(const QPointer<ChatRepository> &self, const QString &account) const;

    ApiService &_api;
    LocalStorageService &_storage;
    VideoCompressionService &_video;
    UsageActions &_actions;
    ChatReadMarks &_readMarks;
    std::function<bool()> _isOnline;
    StorageUrlResolver _urls;
};

// Watches the REST client, the cache and the online flag: a change of any builds a new repository.
extern const Provider<ChatRepository> chatRepositoryProvider;
// Grows by one after an outbox flush that sent something; open chat views reload their cached
// history when it changes.
extern const Provider<StateCell<int>> inboxBackgroundSyncTickProvider;
