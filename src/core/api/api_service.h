#pragma once

#include "core/api/api_exception.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class Clock;
class EnvConfig;
class QHttpMultiPart;
class QHttpPart;
class QIODevice;
class QNetworkAccessManager;
class SecureStore;

// A successful answer: status 200..299 and the decoded body (JSON, or the text when not JSON).
struct ApiResponse {
    int statusCode = 0;
    QJsonValue data;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

// Per-request options: time-outs in milliseconds (none keeps the client's default; 0 means no
// limit), extra headers, and the bearer token of the account the request belongs to (none: the
// token stored when the request starts).
struct ApiRequestOptions {
    std::optional<int> connectTimeoutMs;
    std::optional<int> sendTimeoutMs;
    std::optional<int> receiveTimeoutMs;
    QHash<QByteArray, QByteArray> headers;
    std::optional<QString> bearerToken;
};

using ProgressCallback = std::function<void(qint64 done, qint64 total)>;
using QueryParameters = QList<QPair<QString, QString>>;

// The fields of an own-profile update; none leaves a field out of the request.
struct ProfileUpdate {
    QString name{};
    std::optional<QString> about{};
    std::optional<QString> email{};
    std::optional<QString> phone{};
    std::optional<QString> username{};
    std::optional<QString> bio{};
    std::optional<int> dobMonth{};
    std::optional<int> dobDay{};
    std::optional<int> dobYear{};
    std::optional<QString> avatarPath{}; // a local file; the update then goes out as a multipart form
};

// A new world-feed post: the media file and its optional caption and background audio.
struct WorldFeedPostDraft {
    QString mediaPath{};
    std::optional<QString> caption{};
    std::optional<qint64> audioId{};
    std::optional<double> audioVolume{};
    std::optional<bool> audioLoop{};
};

// The one REST client of the service. Every request goes under the normalised base URL and
// carries the bearer token (the one-shot pendingAuthToken when set, else "auth_token" from the
// SecureStore) as long as it stays on the API's own origin. Failures are thrown as ApiException
// after one or two debug lines; the client never retries and never signs the user out itself: a
// signed request answered 401 is announced by tokenRefused() for the sign-in state to act on. A
// POST or PATCH body (and every uploaded file) goes out once: a connection that closes before the
// answer fails the request as a connection error instead of letting the transport send it again,
// since the service may hold the first copy; trying again is the caller's decision. The
// named operations return the response unchanged: callers unwrap `data` themselves. All methods
// run on the UI thread; any number of requests may be in flight.
class ApiService : public QObject {
    Q_OBJECT
public:
    // Reads API_BASE_URL from `config`. Throws ConfigException when the configuration was never
    // loaded or has no API_BASE_URL. Time-outs run on `clock`; the token is read from `secrets`.
    ApiService(const EnvConfig &config, Clock &clock, SecureStore &secrets, QObject *parent = nullptr);
    ~ApiService() override;

    [[nodiscard]] const QString &baseUrl() const { return _baseUrl; }
    static QString normalizeBaseUrl(const QString &configured);
    // A text made safe to stand as one path segment ("/" and blanks percent-encoded).
    static QString pathSegment(const QString &text);
    // The base name of a local path, by either separator.
    static QString fileNameOf(const QString &path);

    // The query keeps the order given; keys and values are percent-encoded.
    [[nodiscard]] QCoro::Task<ApiResponse> get(QString path, QueryParameters queryParameters = {}, ApiRequestOptions options = {});
    [[nodiscard]] QCoro::Task<ApiResponse> post(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined), ApiRequestOptions options = {});
    // Posts a multipart form (takes ownership of `form`).
    [[nodiscard]] QCoro::Task<ApiResponse> postMultipart(QString path, QHttpMultiPart *form, ApiRequestOptions options = {}, ProgressCallback onSendProgress = {});
    [[nodiscard]] QCoro::Task<ApiResponse> put(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined), ApiRequestOptions options = {});
    [[nodiscard]] QCoro::Task<ApiResponse> del(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined), ApiRequestOptions options = {});

    // Uploads a message attachment to /attachments. Videos get longer time-outs.
    [[nodiscard]] QCoro::Task<ApiResponse> uploadAttachment(QString filePath, std::optional<QString> compressionLevel = std::nullopt,
                                                            bool isVoicenote = false, ProgressCallback onSendProgress = {},
                                                            std::optional<QString> bearerToken = std::nullopt);
    // `target` is an absolute URL (starting with "http") or an API path; the body is streamed to
    // `savePath`, which is only replaced once the whole body arrived. A download from another
    // origin never carries the bearer token.
    [[nodiscard]] QCoro::Task<> downloadFile(QString target, QString savePath, ProgressCallback onProgress = {});
    [[nodiscard]] QCoro::Task<> saveToken(QString token);
    // The token the next request would carry (the pending one, else the stored one), without
    // taking it: work that spans several requests binds it so that all of them go out for the
    // same account.
    [[nodiscard]] QCoro::Task<std::optional<QString>> currentToken();

    // A token handed over by the sign-in flow; the next request takes it and clears it.
    std::optional<QString> pendingAuthToken;

    // ---- One-to-one conversations ----
    [[nodiscard]] QCoro::Task<ApiResponse> startConversation(qint64 userId);
    [[nodiscard]] QCoro::Task<ApiResponse> getArchivedConversations();
    [[nodiscard]] QCoro::Task<ApiResponse> markConversationRead(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> markConversationUnread(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> archiveConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> unarchiveConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> pinConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> unpinConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> clearConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> deleteConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> exportConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> getConversationMedia(qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> searchInConversation(qint64 conversationId, QString query);
    [[nodiscard]] QCoro::Task<ApiResponse> shareContactInConversation(qint64 conversationId, qint64 contactId);
    [[nodiscard]] QCoro::Task<ApiResponse> shareLocationInConversation(qint64 conversationId, double latitude, double longitude,
                                                                       std::optional<QString> address = std::nullopt,
                                                                       std::optional<QString> placeName = std::nullopt);

    // ---- Messages ----
    [[nodiscard]] QCoro::Task<ApiResponse> editMessage(qint64 messageId, QString body);
    [[nodiscard]] QCoro::Task<ApiResponse> deleteMessage(qint64 messageId, bool forEveryone);
    [[nodiscard]] QCoro::Task<ApiResponse> markMessageDelivered(qint64 messageId);
    [[nodiscard]] QCoro::Task<ApiResponse> editGroupMessage(qint64 groupMessageId, QString body);
    [[nodiscard]] QCoro::Task<ApiResponse> deleteGroupMessage(qint64 groupMessageId, bool forEveryone);

    // ---- Groups and channels ----
    [[nodiscard]] QCoro::Task<ApiResponse> lookupGroup(std::optional<QString> inviteCode, std::optional<qint64> id = std::nullopt);
    [[nodiscard]] QCoro::Task<ApiResponse> markGroupUnread(qint64 groupId);
    // Always mutes for 24 hours.
    [[nodiscard]] QCoro::Task<ApiResponse> muteGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> unmuteGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> pinGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> unpinGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> leaveGroup(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> getGroupMedia(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> searchInGroup(qint64 groupId, QString query);
    [[nodiscard]] QCoro::Task<ApiResponse> addGroupMember(qint64 groupId, QJsonObject member);
    [[nodiscard]] QCoro::Task<ApiResponse> removeGroupMember(qint64 groupId, qint64 userId);
    [[nodiscard]] QCoro::Task<ApiResponse> promoteGroupAdmin(qint64 groupId, qint64 userId);
    [[nodiscard]] QCoro::Task<ApiResponse> demoteGroupAdmin(qint64 groupId, qint64 userId);
    [[nodiscard]] QCoro::Task<ApiResponse> pinGroupMessage(qint64 groupId, qint64 messageId);
    [[nodiscard]] QCoro::Task<ApiResponse> unpinGroupMessage(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> toggleGroupMessageLock(qint64 groupId, bool enabled);
    [[nodiscard]] QCoro::Task<ApiResponse> generateGroupInvite(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> getGroupInviteInfo(qint64 groupId);
    [[nodiscard]] QCoro::Task<ApiResponse> shareContactInGroup(qint64 groupId, qint64 contactId);
    [[nodiscard]] QCoro::Task<ApiResponse> shareLocationInGroup(qint64 groupId, double latitude, double longitude,
                                                                std::optional<QString> address = std::nullopt,
                                                                std::optional<QString> placeName = std::nullopt);
    [[nodiscard]] QCoro::Task<ApiResponse> followChannel(qint64 channelId);
    // POST /groups: JSON name, description (when not empty), members, type; with an avatar file a
    // multipart form of name, type, description, one members[] per id and the file part avatar.
    [[nodiscard]] QCoro::Task<ApiResponse> createGroup(QString name, QString type, std::optional<QString> description, QList<qint64> memberIds,
                                                       std::optional<QString> avatarPath = std::nullopt);
    // PUT /groups/{id}: name and description always; with an avatar file as a multipart form.
    [[nodiscard]] QCoro::Task<ApiResponse> updateGroup(qint64 groupId, QString name, QString description,
                                                       std::optional<QString> avatarPath = std::nullopt);

    // ---- Contacts and users ----
    [[nodiscard]] QCoro::Task<ApiResponse> createContact(std::optional<qint64> contactUserId, QString displayName, QString phone);
    [[nodiscard]] QCoro::Task<ApiResponse> updateContact(qint64 contactId, std::optional<QString> displayName = std::nullopt,
                                                         std::optional<QString> note = std::nullopt,
                                                         std::optional<QString> phone = std::nullopt);
    [[nodiscard]] QCoro::Task<ApiResponse> resolveContacts(QStringList phones);
    [[nodiscard]] QCoro::Task<ApiResponse> blockUser(qint64 userId);
    [[nodiscard]] QCoro::Task<ApiResponse> reportUser(qint64 userId, QString reason, std::optional<QString> details = std::nullopt,
                                                      std::optional<bool> block = std::nullopt);
    [[nodiscard]] QCoro::Task<ApiResponse> getCommonGroups(qint64 userId);

    // ---- Labels and quick replies ----
    [[nodiscard]] QCoro::Task<ApiResponse> getLabels();
    [[nodiscard]] QCoro::Task<ApiResponse> createLabel(QString name);
    [[nodiscard]] QCoro::Task<ApiResponse> updateLabel(qint64 labelId, QString name);
    [[nodiscard]] QCoro::Task<ApiResponse> deleteLabel(qint64 labelId);
    [[nodiscard]] QCoro::Task<ApiResponse> attachLabelToConversation(qint64 labelId, qint64 conversationId);
    [[nodiscard]] QCoro::Task<ApiResponse> getQuickReplies();
    [[nodiscard]] QCoro::Task<ApiResponse> createQuickReply(QString title, QString message);
    [[nodiscard]] QCoro::Task<ApiResponse> updateQuickReply(qint64 quickReplyId, QString title, QString message);
    [[nodiscard]] QCoro::Task<ApiResponse> deleteQuickReply(qint64 quickReplyId);
    [[nodiscard]] QCoro::Task<ApiResponse> recordQuickReplyUsage(qint64 quickReplyId);

    // ---- Search, sync and bots ----
    // `filters` goes out as "filters" repeated once per key, in order.
    [[nodiscard]] QCoro::Task<ApiResponse> search(QString query, std::optional<QStringList> filters = std::nullopt, int limit = 50);
    [[nodiscard]] QCoro::Task<ApiResponse> getSearchFilters();
    [[nodiscard]] QCoro::Task<ApiResponse> getSyncChanges(QString since);
    [[nodiscard]] QCoro::Task<ApiResponse> getBots();

    // ---- Sign-in sessions, accounts and devices ----
    [[nodiscard]] QCoro::Task<ApiResponse> createQrLoginSession();
    [[nodiscard]] QCoro::Task<ApiResponse> pollQrLoginSession(QString sessionId, QString deviceId);
    [[nodiscard]] QCoro::Task<ApiResponse> logout();
    [[nodiscard]] QCoro::Task<ApiResponse> getAccounts(QString deviceId);
    [[nodiscard]] QCoro::Task<ApiResponse> switchAccount(qint64 accountId, QString deviceId);
    [[nodiscard]] QCoro::Task<ApiResponse> removeAccount(qint64 accountId, QString deviceId);
    [[nodiscard]] QCoro::Task<ApiResponse> getLinkedDevices();
    [[nodiscard]] QCoro::Task<ApiResponse> deleteLinkedDevice(QString deviceId);
    [[nodiscard]] QCoro::Task<ApiResponse> deleteOtherLinkedDevices();
    [[nodiscard]] QCoro::Task<ApiResponse> deleteAccount(QJsonObject body);

    // ---- Own profile ----
    [[nodiscard]] QCoro::Task<ApiResponse> getProfile();
    [[nodiscard]] QCoro::Task<ApiResponse> updateProfile(ProfileUpdate update);
    [[nodiscard]] QCoro::Task<ApiResponse> updateDob(std::optional<int> day, std::optional<int> month, std::optional<int> year);

    // ---- Settings and service information ----
    [[nodiscard]] QCoro::Task<ApiResponse> getNotificationSettings();
    [[nodiscard]] QCoro::Task<ApiResponse> updateNotificationSettings(QJsonObject settings);
    [[nodiscard]] QCoro::Task<ApiResponse> getPrivacySettings();
    [[nodiscard]] QCoro::Task<ApiResponse> updatePrivacySettings(QJsonObject settings);
    [[nodiscard]] QCoro::Task<ApiResponse> getMediaAutoDownloadSettings();
    [[nodiscard]] QCoro::Task<ApiResponse> updateMediaAutoDownloadSettings(QJsonObject settings);
    [[nodiscard]] QCoro::Task<ApiResponse> getStorageUsage();
    [[nodiscard]] QCoro::Task<ApiResponse> getFeatureFlags();
    [[nodiscard]] QCoro::Task<ApiResponse> getUploadLimits();
    [[nodiscard]] QCoro::Task<ApiResponse> getAppVersion(QString currentVersion);

    // ---- World feed ----
    [[nodiscard]] QCoro::Task<ApiResponse> getWorldFeedPosts(int page, std::optional<QString> search = std::nullopt);
    [[nodiscard]] QCoro::Task<ApiResponse> getWorldFeedPost(qint64 postId);
    [[nodiscard]] QCoro::Task<ApiResponse> getWorldFeedPostByShareCode(QString code);
    [[nodiscard]] QCoro::Task<ApiResponse> createWorldFeedPost(WorldFeedPostDraft draft, ProgressCallback onSendProgress = {});
    [[nodiscard]] QCoro::Task<ApiResponse> likeWorldFeedPost(qint64 postId);
    [[nodiscard]] QCoro::Task<ApiResponse> getWorldFeedPostShareUrl(qint64 postId);
    [[nodiscard]] QCoro::Task<ApiResponse> recordWorldFeedPostShare(qint64 postId);
    [[nodiscard]] QCoro::Task<ApiResponse> getWorldFeedPostComments(qint64 postId);
    [[nodiscard]] QCoro::Task<ApiResponse> addWorldFeedComment(qint64 postId, QString comment);
    [[nodiscard]] QCoro::Task<ApiResponse> getWorldFeedInterests();
    [[nodiscard]] QCoro::Task<ApiResponse> saveWorldFeedInterests(QStringList interests, bool skip);

    // ---- Live broadcasts ----
    [[nodiscard]] QCoro::Task<ApiResponse> startLiveBroadcast(QString title);
    [[nodiscard]] QCoro::Task<ApiResponse> getActiveLiveBroadcasts();
    [[nodiscard]] QCoro::Task<ApiResponse> joinLiveBroadcast(qint64 broadcastId);
    [[nodiscard]] QCoro::Task<ApiResponse> endLiveBroadcast(qint64 broadcastId);
    [[nodiscard]] QCoro::Task<ApiResponse> getLiveBroadcastStats(qint64 broadcastId);
    [[nodiscard]] QCoro::Task<ApiResponse> sendLiveBroadcastChat(qint64 broadcastId, QString message);
    [[nodiscard]] QCoro::Task<ApiResponse> getLiveCreatorAnalytics();
    [[nodiscard]] QCoro::Task<ApiResponse> createLiveIngress(qint64 broadcastId);
    [[nodiscard]] QCoro::Task<ApiResponse> startLiveEgressRtmp(qint64 broadcastId, QString rtmpUrl);
    [[nodiscard]] QCoro::Task<ApiResponse> startLiveEgressRecord(qint64 broadcastId);
    [[nodiscard]] QCoro::Task<ApiResponse> stopLiveEgress(qint64 broadcastId);

    // True for the requests that create or end a session (code request, code check, QR sign-in,
    // sign-out): their 401 is an answer about the request, not about the session.
    [[nodiscard]] static bool isSessionRequest(const QString &path);

    // Requests under way: started and not yet answered, failed, timed out or cancelled. Settled
    // when none is; settled() is sent as the last one ends. A test waits for it before it moves
    // virtual time, which would otherwise run out the time-out of a request that a busy machine
    // is merely slow to answer.
    [[nodiscard]] int requestsUnderWay() const { return _underWay; }
    [[nodiscard]] bool isSettled() const { return _underWay == 0; }

Q_SIGNALS:
    // A request that carried `token` was answered 401 (sign-in and sign-out requests excepted).
    // Emitted before the failure reaches the caller, once per request.
    void tokenRefused(const QString &token);
    // A request was answered with success: the service is reachable (messages waiting to be
    // sent try again).
    void answered();
    // The last request under way ended (see requestsUnderWay()).
    void settled();

private:
    // A JSON object body whose keys go out in the order given (QJsonObject would sort them).
    using JsonFields = QList<QPair<QString, QJsonValue>>;

    // One request as the verbs hand it to the transport.
    struct Call {
        QByteArray method{};
        QString path{}; // after _normalize; an absolute URL only for downloads
        // What log lines and the failure record show instead of `path` when the path carries a
        // secret: the route's pattern, such as "/auth/qr-session/{token}".
        QString route{};
        QueryParameters query{};
        std::optional<QByteArray> json{};
        QHttpMultiPart *form = nullptr;
        ApiRequestOptions options{};
        ProgressCallback onSendProgress{};
        QIODevice *sink = nullptr; // receives a successful body instead of the response
        ProgressCallback onReceiveProgress{};
    };

    static QString _normalize(QString path);
    static QByteArray encodeJson(const QJsonValue &value);
    static QByteArray encodeFields(const JsonFields &fields);
    // Time-outs of a multipart upload: longer for videos.
    static ApiRequestOptions uploadOptions(const QString &fileName);
    // A form-data part of a local file, read lazily by the transport; throws when unreadable.
    static QHttpPart filePart(const QString &name, const QString &filePath, QObject *owner);
    static QHttpPart textPart(const QString &name, const QString &value);

    [[nodiscard]] QCoro::Task<ApiResponse> sendFields(QByteArray method, QString path, JsonFields fields);
    [[nodiscard]] QCoro::Task<ApiResponse> send(Call call);

    QString _baseUrl;
    QUrl _baseOrigin;
    QNetworkAccessManager *_network = nullptr;
    Clock &_clock;
    SecureStore &_secrets;
    int _underWay = 0;
};
