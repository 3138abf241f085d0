// Sign-in sessions, accounts and devices, the own profile, server-side settings, the world feed
// and live broadcasts. Each operation only builds its request; callers unwrap the response.
#include "core/api/api_service.h"
#include "core/api/api_path.h"

#include <QHttpMultiPart>

namespace {

// Goes out as device_type and as the platform of getFeatureFlags. removeAccount appends it to a
// query text without encoding, so the value must stay free of characters such as "&", "#" or
// blanks.
const QString kDeviceType = QStringLiteral("desktop");

// The values stay raw here because the query is percent-encoded when the URL is built; running an
// id through pathSegment first would encode it twice.
QueryParameters deviceQuery(const QString &deviceId)
{
    return {{QStringLiteral("device_id"), deviceId}, {QStringLiteral("device_type"), kDeviceType}};
}

} // namespace

// ---- Sign-in sessions, accounts and devices ----

QCoro::Task<ApiResponse> ApiService::createQrLoginSession()
{
    return get(QStringLiteral("/auth/qr-session"));
}

// Hands a Call straight to send, since get has no parameter for the route that replaces the path
// in the log.
QCoro::Task<ApiResponse> ApiService::pollQrLoginSession(QString sessionId, QString deviceId)
{
    // The session token signs in whoever presents it, so the log names only the route.
    return send({.method = "GET",
                 .path = QStringLiteral("/auth/qr-session/") + pathSegment(sessionId),
                 .route = QStringLiteral("/auth/qr-session/{token}"),
                 .query = deviceQuery(deviceId)});
}

QCoro::Task<ApiResponse> ApiService::logout()
{
    return post(QStringLiteral("/auth/logout"));
}

QCoro::Task<ApiResponse> ApiService::getAccounts(QString deviceId)
{
    return get(QStringLiteral("/auth/accounts"), deviceQuery(deviceId));
}

QCoro::Task<ApiResponse> ApiService::switchAccount(qint64 accountId, QString deviceId)
{
    // The device fields travel in the body here, not in the query. sendFields keeps this order,
    // where a QJsonObject would put account_id first.
    return sendFields("POST", QStringLiteral("/auth/switch-account"),
                      {{QStringLiteral("device_id"), deviceId}, {QStringLiteral("device_type"), kDeviceType}, {QStringLiteral("account_id"), accountId}});
}

// del takes a path and a body but no query list, so deviceQuery cannot be used. An id "a&b" goes
// out as "device_id=a%26b".
QCoro::Task<ApiResponse> ApiService::removeAccount(qint64 accountId, QString deviceId)
{
    // The query is part of the path, so the device id is encoded here: an id holding "&" or "#"
    // must not cut the query short.
    return del(apiPath("/auth/accounts/%1", accountId) + QStringLiteral("?device_id=") + pathSegment(deviceId)
               + QStringLiteral("&device_type=") + kDeviceType);
}

QCoro::Task<ApiResponse> ApiService::getLinkedDevices()
{
    return get(QStringLiteral("/linked-devices"));
}

QCoro::Task<ApiResponse> ApiService::deleteLinkedDevice(QString deviceId)
{
    // The id is free text, unlike the numeric ids given to apiPath; a "/" left unencoded in it
    // would add a path level and address another route.
    return del(QStringLiteral("/linked-devices/") + pathSegment(deviceId));
}

QCoro::Task<ApiResponse> ApiService::deleteOtherLinkedDevices()
{
    return del(QStringLiteral("/linked-devices/others"));
}

QCoro::Task<ApiResponse> ApiService::deleteAccount(QJsonObject body)
{
    return del(QStringLiteral("/account"), body);
}

// ---- Own profile ----

QCoro::Task<ApiResponse> ApiService::getProfile()
{
    return get(QStringLiteral("/me"));
}

// Collects the fields once, in a fixed order, then sends them either as JSON or as form parts, so
// both shapes carry the same keys. As this is a coroutine, `update` lives in its frame, and an
// unreadable avatar file surfaces when the caller awaits the task.
QCoro::Task<ApiResponse> ApiService::updateProfile(ProfileUpdate update)
{
    // The name has no "left out" state: it is sent even when empty.
    JsonFields fields{{QStringLiteral("name"), update.name}};
    // The table holds pointers into `update`, so `update` must not be moved from before the loop
    // has run.
    const std::pair<const char *, const std::optional<QString> *> texts[] = {
        {"about", &update.about}, {"email", &update.email}, {"phone", &update.phone}, {"username", &update.username}, {"bio", &update.bio}};
    // `*value` is the optional and tests whether it is set; `**value` is its content. A set but
    // empty text is therefore sent as an empty text, while none drops the key.
    for (const auto &[key, value] : texts)
        if (*value)
            fields.append({QString::fromLatin1(key), **value});
    // Kept apart from the texts so that these stay numbers in the JSON body.
    const std::pair<const char *, const std::optional<int> *> numbers[] = {
        {"dob_month", &update.dobMonth}, {"dob_day", &update.dobDay}, {"dob_year", &update.dobYear}};
    for (const auto &[key, value] : numbers)
        if (*value)
            fields.append({QString::fromLatin1(key), **value});

    // Requests are built outside the co_await: GCC 12 destroys temporaries of a co_await
    // expression twice.
    Call call{.method = "PUT", .path = QStringLiteral("/me")};
    if (!update.avatarPath) {
        call.json = encodeFields(fields);
    } else {
        // The unique_ptr keeps the form until it is complete: filePart throws on an unreadable
        // file, and the form with the parts added so far is then freed.
        auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        // Form parts are text only, so numbers are converted: a dob_month of 7 becomes "7".
        for (const auto &[key, value] : fields)
            form->append(textPart(key, value.toVariant().toString()));
        // The form is passed as owner of the opened file, because the transport reads the file
        // lazily and it must live as long as the form.
        form->append(filePart(QStringLiteral("avatar"), *update.avatarPath, form.get()));
        // Released only after filePart, the step that may throw; from here the Call carries the
        // form as a raw pointer.
        call.form = form.release();
    }
    co_return co_await send(std::move(call));
}

// Updates the same resource as updateProfile but sends no name. Parts that are none are left out:
// day 5 and month 3 without a year give dob_month 3, then dob_day 5. Mind the parameter order,
// which starts with the day while the body starts with the month.
QCoro::Task<ApiResponse> ApiService::updateDob(std::optional<int> day, std::optional<int> month, std::optional<int> year)
{
    JsonFields fields;
    if (month)
        fields.append({QStringLiteral("dob_month"), *month});
    if (day)
        fields.append({QStringLiteral("dob_day"), *day});
    if (year)
        fields.append({QStringLiteral("dob_year"), *year});
    return sendFields("PUT", QStringLiteral("/me"), fields);
}

// ---- Settings and service information ----

QCoro::Task<ApiResponse> ApiService::getNotificationSettings()
{
    return get(QStringLiteral("/notification-settings"));
}

QCoro::Task<ApiResponse> ApiService::updateNotificationSettings(QJsonObject settings)
{
    // Sent as the caller built it; nothing is merged with the current settings here.
    return put(QStringLiteral("/notification-settings"), settings);
}

QCoro::Task<ApiResponse> ApiService::getPrivacySettings()
{
    return get(QStringLiteral("/privacy-settings"));
}

QCoro::Task<ApiResponse> ApiService::updatePrivacySettings(QJsonObject settings)
{
    return put(QStringLiteral("/privacy-settings"), settings);
}

QCoro::Task<ApiResponse> ApiService::getMediaAutoDownloadSettings()
{
    return get(QStringLiteral("/media-auto-download"));
}

QCoro::Task<ApiResponse> ApiService::updateMediaAutoDownloadSettings(QJsonObject settings)
{
    return put(QStringLiteral("/media-auto-download"), settings);
}

QCoro::Task<ApiResponse> ApiService::getStorageUsage()
{
    return get(QStringLiteral("/storage-usage"));
}

QCoro::Task<ApiResponse> ApiService::getFeatureFlags()
{
    // The platform here is "desktop", whereas getAppVersion asks for "windows"; the two values are
    // not interchangeable.
    return get(QStringLiteral("/feature-flags"), {{QStringLiteral("platform"), kDeviceType}});
}

QCoro::Task<ApiResponse> ApiService::getUploadLimits()
{
    return get(QStringLiteral("/upload-limits"));
}

QCoro::Task<ApiResponse> ApiService::getAppVersion(QString currentVersion)
{
    // The service publishes desktop releases under the "windows" platform key.
    QueryParameters query{{QStringLiteral("platform"), QStringLiteral("windows")}};
    // An unknown version is left out instead of being sent as an empty value.
    if (!currentVersion.isEmpty())
        query.append({QStringLiteral("current_version"), currentVersion});
    return get(QStringLiteral("/app/version"), query);
}

// ---- World feed ----

QCoro::Task<ApiResponse> ApiService::getWorldFeedPosts(int page, std::optional<QString> search)
{
    QueryParameters query{{QStringLiteral("page"), QString::number(page)}};
    // None and an empty text both mean the unfiltered feed. Page 2 with "cat" gives
    // "page=2&q=cat"; the page number itself is passed on unchecked.
    if (search && !search->isEmpty())
        query.append({QStringLiteral("q"), *search});
    return get(QStringLiteral("/world-feed/posts"), query);
}

QCoro::Task<ApiResponse> ApiService::getWorldFeedPost(qint64 postId)
{
    return get(apiPath("/world-feed/posts/%1", postId));
}

QCoro::Task<ApiResponse> ApiService::getWorldFeedPostByShareCode(QString code)
{
    return get(QStringLiteral("/world-feed/posts/by-share/") + pathSegment(code));
}

// Builds the form with the media file first, then adds a text part for each option that is set. An
// unreadable media file throws before anything is sent.
QCoro::Task<ApiResponse> ApiService::createWorldFeedPost(WorldFeedPostDraft draft, ProgressCallback onSendProgress)
{
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    form->append(filePart(QStringLiteral("media"), draft.mediaPath, form.get()));
    // An empty caption counts as no caption.
    if (draft.caption && !draft.caption->isEmpty())
        form->append(textPart(QStringLiteral("caption"), *draft.caption));
    if (draft.audioId)
        form->append(textPart(QStringLiteral("audio_id"), QString::number(*draft.audioId)));
    // QString::number writes a decimal point whatever the locale and keeps six significant digits:
    // 0.5 becomes "0.5".
    if (draft.audioVolume)
        form->append(textPart(QStringLiteral("audio_volume"), QString::number(*draft.audioVolume)));
    // False is sent as "0", which differs from none, where the part is missing.
    if (draft.audioLoop)
        form->append(textPart(QStringLiteral("audio_loop"), *draft.audioLoop ? QStringLiteral("1") : QStringLiteral("0")));
    // Designated initialisers must follow the order in which Call declares its members. The
    // time-outs depend on the file name, so the draft must still hold its path here.
    Call call{.method = "POST", .path = QStringLiteral("/world-feed/posts"), .form = form.release(),
              .options = uploadOptions(fileNameOf(draft.mediaPath)), .onSendProgress = std::move(onSendProgress)};
    co_return co_await send(std::move(call));
}

QCoro::Task<ApiResponse> ApiService::likeWorldFeedPost(qint64 postId)
{
    return post(apiPath("/world-feed/posts/%1/like", postId));
}

QCoro::Task<ApiResponse> ApiService::getWorldFeedPostShareUrl(qint64 postId)
{
    return get(apiPath("/world-feed/posts/%1/share-url", postId));
}

QCoro::Task<ApiResponse> ApiService::recordWorldFeedPostShare(qint64 postId)
{
    // A separate request from getWorldFeedPostShareUrl: fetching the link does not send this one,
    // so the caller makes both.
    return post(apiPath("/world-feed/posts/%1/share", postId));
}

QCoro::Task<ApiResponse> ApiService::getWorldFeedPostComments(qint64 postId)
{
    return get(apiPath("/world-feed/posts/%1/comments", postId));
}

QCoro::Task<ApiResponse> ApiService::addWorldFeedComment(qint64 postId, QString comment)
{
    return sendFields("POST", apiPath("/world-feed/posts/%1/comments", postId), {{QStringLiteral("comment"), comment}});
}

QCoro::Task<ApiResponse> ApiService::getWorldFeedInterests()
{
    return get(QStringLiteral("/world-feed/interests"));
}

// "skip" is sent only when true, while "interests" is always present, even as an empty list.
// Skipping without a choice gives skip true and interests []; choosing "music" gives only
// interests ["music"].
QCoro::Task<ApiResponse> ApiService::saveWorldFeedInterests(QStringList interests, bool skip)
{
    JsonFields fields;
    if (skip)
        fields.append({QStringLiteral("skip"), true});
    fields.append({QStringLiteral("interests"), QJsonArray::fromStringList(interests)});
    return sendFields("POST", QStringLiteral("/world-feed/interests"), fields);
}

// ---- Live broadcasts ----

QCoro::Task<ApiResponse> ApiService::startLiveBroadcast(QString title)
{
    JsonFields fields;
    // Without a title the request still goes out, with no fields in its body.
    if (!title.isEmpty())
        fields.append({QStringLiteral("title"), title});
    return sendFields("POST", QStringLiteral("/live/start"), fields);
}

QCoro::Task<ApiResponse> ApiService::getActiveLiveBroadcasts()
{
    return get(QStringLiteral("/live/active"));
}

QCoro::Task<ApiResponse> ApiService::joinLiveBroadcast(qint64 broadcastId)
{
    // The path identifies the broadcast, so no body is passed and post falls back to its Undefined
    // default.
    return post(apiPath("/live/%1/join", broadcastId));
}

QCoro::Task<ApiResponse> ApiService::endLiveBroadcast(qint64 broadcastId)
{
    return post(apiPath("/live/%1/end", broadcastId));
}

QCoro::Task<ApiResponse> ApiService::getLiveBroadcastStats(qint64 broadcastId)
{
    return get(apiPath("/live/%1/stats", broadcastId));
}

QCoro::Task<ApiResponse> ApiService::sendLiveBroadcastChat(qint64 broadcastId, QString message)
{
    return sendFields("POST", apiPath("/live/%1/chat", broadcastId), {{QStringLiteral("message"), message}});
}

QCoro::Task<ApiResponse> ApiService::getLiveCreatorAnalytics()
{
    return get(QStringLiteral("/live/creator/analytics"));
}

QCoro::Task<ApiResponse> ApiService::createLiveIngress(qint64 broadcastId)
{
    return post(apiPath("/live/%1/ingress", broadcastId));
}

QCoro::Task<ApiResponse> ApiService::startLiveEgressRtmp(qint64 broadcastId, QString rtmpUrl)
{
    // The address travels as a JSON value, so it needs no percent-encoding.
    return sendFields("POST", apiPath("/live/%1/egress/rtmp", broadcastId), {{QStringLiteral("rtmp_url"), rtmpUrl}});
}

QCoro::Task<ApiResponse> ApiService::startLiveEgressRecord(qint64 broadcastId)
{
    return post(apiPath("/live/%1/egress/record", broadcastId));
}

QCoro::Task<ApiResponse> ApiService::stopLiveEgress(qint64 broadcastId)
{
    // Only the broadcast is named: the request does not say whether the RTMP output or the
    // recording is meant.
    return post(apiPath("/live/%1/egress/stop", broadcastId));
}
