/*
 * Calls the service's status endpoints and turns their JSON answers into status types. The loads
 * await the API, check the answer's shape with the helpers below and build the items, while
 * failStatusAction() wraps whatever was thrown on the way. Photo and video posts share
 * postMediaStatus(), and they and the text post read their answer through parseCreatedStatus(). A
 * video first passes through the compressor and has error texts of its own. Nothing is kept
 * between calls, so they need no order.
 */
#include "features/status/status_repository.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "services/video_compression_service.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>

#include <cmath>

namespace {

// Sending may take 5 minutes for a photo and 10 for a video; waiting for the answer may take 3
// minutes for either.
constexpr int kPhotoSendTimeoutMs = 300'000;
constexpr int kVideoSendTimeoutMs = 600'000;
constexpr int kMediaReceiveTimeoutMs = 180'000;

// The general error of a failed action: "Exception: Failed to <action>: <cause>".
[[noreturn]] void failStatusAction(const QString &action)
{
    // Must be called from within a catch block, since it reads the exception being handled. Both
    // texts are filled in by one arg() call, so a "%1" inside the cause is left as it is.
    throw CorvessaException(QStringLiteral("Exception: Failed to %1: %2").arg(action, describeException(std::current_exception())));
}

// The list under `key` of an object body; missing or null is empty.
QJsonArray statusListIn(const QJsonValue &body, const QString &key)
{
    if (!body.isObject())
        throw JsonFormatException(QStringLiteral("the answer is a %1, not an object").arg(Json::kindName(body)));
    const QJsonValue list = body.toObject().value(key);
    // Only an absent or null list counts as empty. Any other type throws, so that a malformed
    // answer is not taken for "no entries".
    if (list.isUndefined() || list.isNull())
        return {};
    if (!list.isArray())
        throw JsonFormatException(QStringLiteral("\"%1\" is a %2, not a list").arg(key, Json::kindName(list)));
    return list.toArray();
}

QJsonObject statusEntryObject(const QJsonValue &entry)
{
    // toObject() on another type would quietly give an empty object. Because this throws inside
    // the callers' loops, one bad entry fails the whole list.
    if (!entry.isObject())
        throw JsonFormatException(QStringLiteral("an entry is a %1, not an object").arg(Json::kindName(entry)));
    return entry.toObject();
}

// The ids 3 and 8 become the text "[3,8]".
QString idListText(const QList<qint64> &ids)
{
    QJsonArray list;
    for (qint64 id : ids)
        list.append(id);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// One plain form field; the value travels as the part's body, so quotes in it need no escaping.
QHttpPart textPart(const QString &name, const QString &value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QStringLiteral("form-data; name=\"%1\"").arg(name).toUtf8());
    part.setBody(value.toUtf8());
    return part;
}

// A created item's id, from the item object's "id" or the body's: an integer as is, another
// number truncated, a decimal text parsed.
std::optional<qint64> createdStatusId(const QJsonObject &item, const QJsonObject &body)
{
    QJsonValue value = item.value(QStringLiteral("id"));
    if (value.isUndefined() || value.isNull())
        value = body.value(QStringLiteral("id"));
    // 12.9 becomes 12 here.
    if (value.isDouble())
        return static_cast<qint64>(std::trunc(value.toDouble()));
    bool ok = false;
    // "17" gives 17, while "17a" or a missing text, read as an empty string, leaves ok false and
    // yields no id.
    const qint64 id = Json::asText(value).value_or(QString()).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

// The API client and the clock are held by reference, so both must outlive the repository and its
// running calls.
StatusRepository::StatusRepository(ApiService &api, Clock &clock, StatusVideoCompressor compressVideo)
    : _api(api), _clock(clock), _compressVideo(std::move(compressVideo))
{
}

QCoro::Task<QList<StatusSummary>> StatusRepository::getStatuses()
{
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/statuses"));
        // Read once after the answer has come, so that all entries are measured against the same
        // moment.
        const QDateTime now = _clock.now();
        QList<StatusSummary> statuses;
        for (const QJsonValue &entry : statusListIn(response.data, QStringLiteral("statuses")))
            statuses.append(StatusSummary::fromJson(statusEntryObject(entry), now));
        co_return statuses;
    } catch (...) {
        failStatusAction(QStringLiteral("load statuses"));
    }
}

QCoro::Task<MyStatus> StatusRepository::getMyStatus()
{
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/statuses/mine"));
        // Here the body itself is the entry, not a list under a key.
        co_return MyStatus::fromJson(statusEntryObject(response.data), _clock.now());
    } catch (...) {
        failStatusAction(QStringLiteral("load my status"));
    }
}

QCoro::Task<QList<StatusComment>> StatusRepository::getStatusComments(qint64 statusId)
{
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/statuses/%1/comments").arg(statusId));
        QList<StatusComment> comments;
        for (const QJsonValue &entry : statusListIn(response.data, QStringLiteral("data")))
            comments.append(StatusComment::fromJson(statusEntryObject(entry)));
        co_return comments;
    } catch (...) {
        failStatusAction(QStringLiteral("load comments"));
    }
}

QCoro::Task<StatusComment> StatusRepository::addStatusComment(qint64 statusId, QString comment)
{
    try {
        // Named first: g++ 12 mishandles an initializer list inside an awaited call's arguments.
        const QJsonObject body{{QStringLiteral("comment"), comment}};
        const ApiResponse response = co_await _api.post(QStringLiteral("/statuses/%1/comments").arg(statusId), body);
        // A body that is no object turns into an empty one, whose "data" is undefined;
        // statusEntryObject() then throws, so no separate check is needed.
        co_return StatusComment::fromJson(statusEntryObject(response.data.toObject().value(QStringLiteral("data"))));
    } catch (...) {
        failStatusAction(QStringLiteral("add comment"));
    }
}

QCoro::Task<QList<StatusViewer>> StatusRepository::getStatusViewers(qint64 statusId)
{
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/statuses/%1/viewers").arg(statusId));
        QList<StatusViewer> viewers;
        for (const QJsonValue &entry : statusListIn(response.data, QStringLiteral("viewers")))
            viewers.append(StatusViewer::fromJson(statusEntryObject(entry)));
        co_return viewers;
    } catch (...) {
        failStatusAction(QStringLiteral("load status viewers"));
    }
}

QCoro::Task<> StatusRepository::markStatusAsViewed(qint64 statusId, bool stealth)
{
    // As the player's markViewed, an exception let out here would end load() before the countdown
    // starts and leave the item standing.
    try {
        const QJsonObject body{{QStringLiteral("stealth"), stealth}};
        co_await _api.post(QStringLiteral("/statuses/%1/view").arg(statusId), body);
    } catch (...) {
        // A view mark is best effort: the player goes on either way.
    }
}

QString StatusRepository::getStatusDownloadUrl(qint64 statusId)
{
    // A path for the API client, not a full address. StatusPlayer::runDownload() builds the same
    // path itself, so a change has to be made in both places.
    return QStringLiteral("/statuses/%1/download").arg(statusId);
}

QCoro::Task<QJsonObject> StatusRepository::getStatusPrivacySettings()
{
    const ApiResponse response = co_await _api.get(QStringLiteral("/statuses/privacy"));
    co_return response.data.isObject() ? response.data.toObject() : QJsonObject();
}

QCoro::Task<StatusUpdate> StatusRepository::createTextStatus(QString text, StatusAudienceFields audience, std::optional<QString> backgroundColor,
                                                             std::optional<int> fontSize)
{
    try {
        QJsonObject body{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
        if (backgroundColor)
            body.insert(QStringLiteral("background_color"), *backgroundColor);
        if (fontSize)
            body.insert(QStringLiteral("font_size"), *fontSize);
        // The audience values are texts, so id lists travel as strings even in this JSON body.
        // insert() replaces an existing key, so an audience entry would win over a field set
        // above.
        for (const auto &[key, value] : audience)
            body.insert(key, value);
        const ApiResponse response = co_await _api.post(QStringLiteral("/statuses"), body);
        co_return parseCreatedStatus(response.data, _clock.now());
    } catch (...) {
        failStatusAction(QStringLiteral("create text status"));
    }
}

QCoro::Task<StatusUpdate> StatusRepository::createImageStatus(StatusAudienceFields audience, std::optional<QString> caption, QString filePath)
{
    try {
        StatusUpdate created = co_await postMediaStatus(QStringLiteral("image"), std::move(audience), std::move(caption), filePath, kPhotoSendTimeoutMs);
        co_return created;
    } catch (...) {
        failStatusAction(QStringLiteral("create image status"));
    }
}

QCoro::Task<StatusUpdate> StatusRepository::createVideoStatus(StatusAudienceFields audience, std::optional<QString> caption, QString filePath)
{
    // Starts as the user's own path, so if the compressor throws, the comparison below finds
    // nothing to delete.
    QString upload = filePath;
    // The failure is kept instead of handled in the catch, so that the clean-up below runs once
    // for success and failure alike.
    std::exception_ptr failure;
    std::optional<StatusUpdate> created;
    try {
        upload = co_await _compressVideo(filePath, kVideoLimitBytes, kVideoThresholdBytes);
        const QFileInfo info(upload);
        // Asked before the size, because a missing file reports size 0 and would be called empty.
        if (!info.exists())
            throw CorvessaException(QStringLiteral("Video file is no longer available"));
        if (info.size() < 1)
            throw CorvessaException(QStringLiteral("Video file is empty"));
        // The compressor's result is measured again before sending: exactly 104,857,600 bytes
        // still passes, one byte more throws.
        if (info.size() > kVideoLimitBytes)
            throw VideoTooLargeException(kVideoLimitBytes);
        StatusUpdate posted = co_await postMediaStatus(QStringLiteral("video"), std::move(audience), std::move(caption), upload, kVideoSendTimeoutMs);
        created = std::move(posted);
    } catch (...) {
        failure = std::current_exception();
    }
    // A copy made for this upload is ours to remove; the user's own file never is.
    if (upload != filePath)
        QFile::remove(upload);
    // The try block either fills created or stores the exception, so failure is never null when it
    // is rethrown below.
    if (created)
        co_return *created;
    // Rethrown only to sort it by type: the two named exceptions keep their type for the caller,
    // and the rest become one readable text.
    try {
        std::rethrow_exception(failure);
    } catch (const VideoTooLargeException &) {
        throw;
    } catch (const FfmpegNotFoundException &) {
        throw;
    } catch (...) {
        throw CorvessaException(QStringLiteral("Exception: ") + friendlyVideoUploadError(std::current_exception(), QStringLiteral("video")));
    }
}

QCoro::Task<StatusUpdate> StatusRepository::postMediaStatus(QString type, StatusAudienceFields audience, std::optional<QString> caption,
                                                            QString filePath, int sendTimeoutMs)
{
    // The unique_ptr frees the form, and the file with it, if the file cannot be opened.
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    form->append(textPart(QStringLiteral("type"), type));
    // The form is the file's parent because setBodyDevice() takes no ownership, and the file has
    // to stay open until the request has read it.
    auto *file = new QFile(filePath, form.get());
    if (!file->open(QIODevice::ReadOnly))
        throw CorvessaException(QStringLiteral("Cannot read %1: %2").arg(ApiService::fileNameOf(filePath), file->errorString()));
    // Only the base name leaves the machine: a local path says nothing the service needs.
    QString name = ApiService::fileNameOf(filePath);
    // A double quote would end the quoted file name in the header early: my"clip.mp4 is sent as
    // my%22clip.mp4.
    name.replace(u'"', QStringLiteral("%22"));
    // The type is judged by the name's ending alone, without reading the content; an unknown
    // ending is sent as application/octet-stream.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QHttpPart media;
    media.setHeader(QNetworkRequest::ContentTypeHeader, mime.isDefault() ? QStringLiteral("application/octet-stream") : mime.name());
    media.setRawHeader("Content-Disposition", QStringLiteral("form-data; name=\"media\"; filename=\"%1\"").arg(name).toUtf8());
    media.setBodyDevice(file);
    form->append(media);
    if (caption)
        form->append(textPart(QStringLiteral("caption"), *caption));
    for (const auto &[key, value] : audience)
        form->append(textPart(key, value));
    ApiRequestOptions options;
    options.sendTimeoutMs = sendTimeoutMs;
    options.receiveTimeoutMs = kMediaReceiveTimeoutMs;
    // release() hands the form to the API call, so it must not be used here afterwards.
    const ApiResponse response = co_await _api.postMultipart(QStringLiteral("/statuses"), form.release(), options);
    co_return parseCreatedStatus(response.data, _clock.now());
}

StatusAudienceFields StatusRepository::audienceFieldsForStatusPost(const QString &privacy, const QList<qint64> &excludedUserIds,
                                                                   const QList<qint64> &includedUserIds)
{
    StatusAudienceFields fields{{QStringLiteral("privacy"), privacy}};
    // An empty list sends no field at all, rather than "[]". Excluding 4 and 9 with nobody
    // included gives "privacy" and "excluded_user_ids" only.
    if (!excludedUserIds.isEmpty())
        fields.append({QStringLiteral("excluded_user_ids"), idListText(excludedUserIds)});
    if (!includedUserIds.isEmpty())
        fields.append({QStringLiteral("included_user_ids"), idListText(includedUserIds)});
    return fields;
}

StatusUpdate StatusRepository::parseCreatedStatus(const QJsonValue &body, const QDateTime &now)
{
    if (!body.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response format: ") + Json::kindName(body));
    const QJsonObject answer = body.toObject();
    // The item is looked for under "status", then under "data"; if neither is an object, the body
    // itself is taken as the item.
    QJsonObject item = answer;
    if (answer.value(QStringLiteral("status")).isObject())
        item = answer.value(QStringLiteral("status")).toObject();
    else if (answer.value(QStringLiteral("data")).isObject())
        item = answer.value(QStringLiteral("data")).toObject();
    const StatusUpdate read = StatusUpdate::fromJson(item, now);
    if (read.id > 0)
        return read;
    // The second try also reads ids given as text or placed beside the item. For a body with "id"
    // 9 and a "status" object that holds only the text "hi", createdStatusId() gives 9.
    const std::optional<qint64> id = createdStatusId(item, answer);
    // Zero and negative ids count as missing.
    if (!id || *id <= 0)
        throw CorvessaException(QStringLiteral("Status create response missing id"));
    // Only these four fields are set and the rest keep their defaults. The expiry is reckoned as
    // 86,400 seconds, one day, from now.
    StatusUpdate minimal;
    minimal.id = *id;
    minimal.text = Json::asText(item.value(QStringLiteral("text"))).value_or(QString());
    minimal.mediaUrl = Json::asText(item.value(QStringLiteral("media_url")));
    minimal.expiresAt = now.addSecs(24 * 60 * 60);
    return minimal;
}
