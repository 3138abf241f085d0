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

// Where a page of older messages starts: a conversation pages by message id, a group by time.
struct HistoryCursor {
    qint64 beforeId = 0;
    ChatDateTime before{};
};

// Whom a deleted message disappears for.
enum class DeleteScope { Me, Everyone };

// One request of a chat operation, as the chat's kind shapes it; `action` names its failure
// ("Failed to <action>: …").
struct ChatRequest {
    QByteArray method;
    QString path;
    QJsonValue body{QJsonValue::Undefined};
    QString action{};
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
// fails; whether the device is online is asked at each read, so a network change needs no new
// repository. Every operation
// works for the account signed in when it started: once another account is signed in it stops
// before touching the cache and fails with AccountChangedException (persists and local read
// marks stop silently). Failures are CorvessaExceptions "Failed to <action>: <cause>" or, for an
// HTTP answer, "Failed to <action> (HTTP <status>): <the answer's message>".
//
// A post (the chat sender's road) uploads the files one after another (a large video is
// re-encoded first, one re-encoding at a time process-wide), posts the message with the
// attachment ids, stores the server's copy as one cached row under the message's client uuid
// and returns it. Its requests carry the token of the account it started for; its failures pass
// unchanged for the sender to judge, and nothing is retried here. A conversation post is
// reported as the usage action "message_sent".
//
// UI thread only; any number of operations may run at once. The REST client, the cache, the
// video service, the usage actions and the read marks must outlive the repository.
class ChatRepository : public QObject {
    Q_OBJECT
public:
    // What the user is doing in a chat that its members see live.
    enum class Activity { Typing, Recording };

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
    // The service's newest page, each message merged with its cached copy (only the fresh rows
    // are saved), without reading the rest of a long cached history: what an open chat folds into
    // the window it shows. Nothing while offline. Failures as getMessages's with nothing cached.
    [[nodiscard]] QCoro::Task<QList<Message>> getNewestMessagesPage(ChatRef chat);
    // The page just older than `cursor` (its messages are cached). Never throws: a failure gives
    // a page with `failed` set.
    [[nodiscard]] QCoro::Task<OlderMessagesPage> getOlderMessages(ChatRef chat, HistoryCursor cursor);
    [[nodiscard]] QCoro::Task<OlderMessagesPage> getOlderConversationMessages(qint64 conversationId, qint64 beforeMessageId)
    {
        return getOlderMessages(ChatRef::conversation(conversationId), {.beforeId = beforeMessageId});
    }
    [[nodiscard]] QCoro::Task<OlderMessagesPage> getOlderGroupMessages(qint64 groupId, ChatDateTime before)
    {
        return getOlderMessages(ChatRef::group(groupId), {.before = before});
    }
    // Messages newer than the newest cached one, page by page; each page is cached as it comes.
    // With nothing cached, the newest page.
    [[nodiscard]] QCoro::Task<QList<Message>> pullNewMessages(ChatRef chat);
    // Messages newer than `newest`, the newest cached id, as pullNewMessages asks for them.
    [[nodiscard]] QCoro::Task<QList<Message>> pullMessagesAfter(ChatRef chat, qint64 newest);
    // Folds `messages` into the cached history. Never fails.
    [[nodiscard]] QCoro::Task<> persistMessages(ChatRef chat, QList<Message> messages);
    // The one rule by which a fresh page is folded into a cached or shown history.
    [[nodiscard]] static QList<Message> mergeMessageHistory(const QList<Message> &cached, const QList<Message> &fresh);
    // Changes that arrived over the realtime link, applied to that chat's cached message.
    [[nodiscard]] QCoro::Task<> applyRemoteMessageEdit(ChatRef chat, qint64 messageId, QString newBody, std::optional<ChatDateTime> editedAt = {});
    [[nodiscard]] QCoro::Task<> applyRemoteDeleteForEveryone(ChatRef chat, qint64 messageId);

    // ---- Chat-list actions (one request each; the chat's kind picks the path and body) ----
    [[nodiscard]] QCoro::Task<> markRead(ChatRef chat);
    [[nodiscard]] QCoro::Task<> markUnread(ChatRef chat);
    [[nodiscard]] QCoro::Task<> pin(ChatRef chat, bool pinned);
    // Groups only, always for 24 hours; a conversation fails before any request.
    [[nodiscard]] QCoro::Task<> mute(ChatRef chat, bool muted);
    // Conversations only; a group fails before any request.
    [[nodiscard]] QCoro::Task<> archive(ChatRef chat, bool archived);

    [[nodiscard]] QCoro::Task<> markConversationAsRead(qint64 conversationId) { return markRead(ChatRef::conversation(conversationId)); }
    [[nodiscard]] QCoro::Task<> markConversationUnread(qint64 conversationId) { return markUnread(ChatRef::conversation(conversationId)); }
    [[nodiscard]] QCoro::Task<> archiveConversation(qint64 conversationId) { return archive(ChatRef::conversation(conversationId), true); }
    [[nodiscard]] QCoro::Task<> unarchiveConversation(qint64 conversationId) { return archive(ChatRef::conversation(conversationId), false); }
    [[nodiscard]] QCoro::Task<> pinConversation(qint64 conversationId) { return pin(ChatRef::conversation(conversationId), true); }
    [[nodiscard]] QCoro::Task<> unpinConversation(qint64 conversationId) { return pin(ChatRef::conversation(conversationId), false); }
    [[nodiscard]] QCoro::Task<> markGroupAsRead(qint64 groupId) { return markRead(ChatRef::group(groupId)); }
    [[nodiscard]] QCoro::Task<> markGroupUnread(qint64 groupId) { return markUnread(ChatRef::group(groupId)); }
    [[nodiscard]] QCoro::Task<> pinGroup(qint64 groupId) { return pin(ChatRef::group(groupId), true); }
    [[nodiscard]] QCoro::Task<> unpinGroup(qint64 groupId) { return pin(ChatRef::group(groupId), false); }
    [[nodiscard]] QCoro::Task<> muteGroup(qint64 groupId) { return mute(ChatRef::group(groupId), true); }
    [[nodiscard]] QCoro::Task<> unmuteGroup(qint64 groupId) { return mute(ChatRef::group(groupId), false); }

    [[nodiscard]] QCoro::Task<> clearConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> deleteConversation(qint64 conversationId);
    // The chat as text.
    [[nodiscard]] QCoro::Task<QString> exportConversation(qint64 conversationId);
    // The conversation id with that user, created by the service when there is none. An error
    // answer's own message is the failure's whole text.
    [[nodiscard]] QCoro::Task<qint64> startConversation(qint64 userId);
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

    // ---- Message actions (the message's chat picks the path) ----
    // The service's edited message. A 422 answer fails with its own message ("Could not edit
    // message (text may be too long or invalid)." when it has none).
    [[nodiscard]] QCoro::Task<Message> edit(MessageKey message, QString body);
    // The service first, then that chat's cached copy (a failure of either fails the delete).
    [[nodiscard]] QCoro::Task<> deleteMessage(MessageKey message, DeleteScope scope);
    [[nodiscard]] QCoro::Task<> react(MessageKey message, QString emoji);
    // Failures pass unchanged: the caller that remembered the pin locally puts it back.
    [[nodiscard]] QCoro::Task<> pinMessage(MessageKey message);
    [[nodiscard]] QCoro::Task<> unpinMessage(ChatRef chat);

    // The paths of an edit and a reaction name the message alone, so these callers give no chat id.
    [[nodiscard]] QCoro::Task<Message> editMessage(qint64 messageId, QString body) { return edit({ChatRef::conversation(0), messageId}, body); }
    [[nodiscard]] QCoro::Task<Message> editGroupMessage(qint64 messageId, QString body) { return edit({ChatRef::group(0), messageId}, body); }
    [[nodiscard]] QCoro::Task<> deleteMessage(ChatRef chat, qint64 messageId, bool forEveryone)
    {
        return deleteMessage({chat, messageId}, forEveryone ? DeleteScope::Everyone : DeleteScope::Me);
    }
    [[nodiscard]] QCoro::Task<> reactToMessage(qint64 messageId, QString emoji, bool isGroupMessage = false)
    {
        return react({isGroupMessage ? ChatRef::group(0) : ChatRef::conversation(0), messageId}, emoji);
    }
    [[nodiscard]] QCoro::Task<> pinMessageInConversation(qint64 conversationId, qint64 messageId)
    {
        return pinMessage({ChatRef::conversation(conversationId), messageId});
    }
    [[nodiscard]] QCoro::Task<> unpinMessageInConversation(qint64 conversationId) { return unpinMessage(ChatRef::conversation(conversationId)); }
    [[nodiscard]] QCoro::Task<> pinMessageInGroup(qint64 groupId, qint64 messageId) { return pinMessage({ChatRef::group(groupId), messageId}); }
    [[nodiscard]] QCoro::Task<> unpinMessageInGroup(qint64 groupId) { return unpinMessage(ChatRef::group(groupId)); }

    // Each target {"type": "conversation" or "group", "id": n}.
    [[nodiscard]] QCoro::Task<> forwardMessage(qint64 messageId, QJsonArray targets);
    // Forwards to one chat: the same request with that chat as the only target; the service's
    // copy in it comes back.
    [[nodiscard]] QCoro::Task<Message> forwardMessageTo(qint64 messageId, ChatRef target);
    // False on any failure; never throws.
    [[nodiscard]] QCoro::Task<bool> markViewOnceOpened(qint64 messageId);
    // The answer's data (an empty object when it has none).
    [[nodiscard]] QCoro::Task<QJsonObject> replyPrivatelyToGroupMessage(qint64 groupId, qint64 messageId);

    // ---- Indicators ----
    // Tells the chat's members that the user started (`on`) or stopped the activity.
    [[nodiscard]] QCoro::Task<> setActivity(ChatRef chat, Activity activity, bool on);
    [[nodiscard]] QCoro::Task<> sendTypingIndicator(qint64 conversationId, bool typing)
    {
        return setActivity(ChatRef::conversation(conversationId), Activity::Typing, typing);
    }
    [[nodiscard]] QCoro::Task<> sendRecordingIndicator(qint64 conversationId, bool recording)
    {
        return setActivity(ChatRef::conversation(conversationId), Activity::Recording, recording);
    }
    [[nodiscard]] QCoro::Task<> sendGroupTypingIndicator(qint64 groupId, bool typing) { return setActivity(ChatRef::group(groupId), Activity::Typing, typing); }
    [[nodiscard]] QCoro::Task<> sendGroupRecordingIndicator(qint64 groupId, bool recording)
    {
        return setActivity(ChatRef::group(groupId), Activity::Recording, recording);
    }

    // ---- Sending: the chat sender's road (ChatSender is the one caller) ----
    // One message as the service takes it: its files uploaded one after another, then the
    // message under its client uuid, its copy cached under that uuid. The failure comes back
    // unchanged (an ApiException tells the status).
    [[nodiscard]] QCoro::Task<Message> postMessage(ChatRef chat, OutgoingMessage message) { return send(chat, std::move(message)); }
    // A request whose answer is the message it made (a shared item, a poll); failure unchanged,
    // an answer that holds no message throws AnswerWithoutMessageException.
    [[nodiscard]] QCoro::Task<Message> postMessageRequest(ChatRequest request);
    [[nodiscard]] static ChatRequest shareContactRequest(ChatRef chat, qint64 contactId, const QString &clientUuid);
    [[nodiscard]] static ChatRequest shareLocationRequest(ChatRef chat, double latitude, double longitude, const std::optional<QString> &address,
                                                          const std::optional<QString> &placeName, const QString &clientUuid);
    [[nodiscard]] static ChatRequest pollRequest(qint64 groupId, QJsonObject poll, const QString &clientUuid);

    // The request body of a send to a chat of that kind (without "attachments").
    [[nodiscard]] static QJsonObject messageBody(ChatRef::Kind kind, const OutgoingMessage &message);
    [[nodiscard]] static QJsonObject conversationMessageBody(const OutgoingMessage &message) { return messageBody(ChatRef::Kind::Conversation, message); }
    [[nodiscard]] static QJsonObject groupMessageBody(const OutgoingMessage &message) { return messageBody(ChatRef::Kind::Group, message); }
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
    [[nodiscard]] QCoro::Task<> evictInaccessibleGroup(qint64 groupId);
    // The service's newest page of a chat. An account change is rethrown; a group the user was
    // removed from leaves the cached list (groupGone); any other failure comes back for the caller.
    struct NewestPage {
        QList<Message> messages;
        std::exception_ptr failure;
        bool groupGone = false;
    };
    [[nodiscard]] QCoro::Task<NewestPage> fetchNewestPage(ChatRef chat);
    [[nodiscard]] static QString loadFailureText(ChatRef chat, const std::exception_ptr &failure);
    // Folds the fresh page into the cached messages and caches only the rows it changed.
    [[nodiscard]] QCoro::Task<QList<Message>> mergeAndSave(ChatRef chat, QList<Message> cached, QList<Message> fresh);
    // One request as the service takes it, its failure unchanged.
    [[nodiscard]] QCoro::Task<ApiResponse> perform(ChatRequest request);
    // One request of an operation; any failure becomes "Failed to <action>: <cause>".
    [[nodiscard]] QCoro::Task<ApiResponse> request(QByteArray method, QString path, QJsonValue body, QString action);
    [[nodiscard]] QCoro::Task<ApiResponse> request(ChatRequest request);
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

// Watches the REST client and the cache: a change of either builds a new repository.
extern const Provider<ChatRepository> chatRepositoryProvider;
// Grows by one after an outbox flush that sent something; open chat views reload their cached
// history when it changes.
