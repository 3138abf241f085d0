#pragma once

#include "features/status/status_story.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class ApiService;
class Clock;

// The audience entries a status post carries, in the order they are sent: "privacy", then
// "excluded_user_ids" and "included_user_ids" (each a JSON list written into one text).
using StatusAudienceFields = QList<QPair<QString, QString>>;

// Brings a video within `maxBytes` before upload: the path itself when nothing had to be done,
// else a new file the caller deletes. The program's is VideoCompressionService::compressVideo.
using StatusVideoCompressor = std::function<QCoro::Task<QString>(QString path, qint64 maxBytes, qint64 thresholdBytes)>;

// The client of the service's status endpoints; stateless. Failures of the loads, the comment
// and the posts are thrown as CorvessaException "Exception: Failed to <action>: <cause>"; the
// video post's are the compressor's own or the friendly upload texts. UI thread.
class StatusRepository {
public:
    static constexpr qint64 kVideoLimitBytes = 104'857'600;
    static constexpr qint64 kVideoThresholdBytes = 8'388'608;

    StatusRepository(ApiService &api, Clock &clock, StatusVideoCompressor compressVideo);

    [[nodiscard]] QCoro::Task<QList<StatusSummary>> getStatuses();
    [[nodiscard]] QCoro::Task<MyStatus> getMyStatus();
    [[nodiscard]] QCoro::Task<QList<StatusComment>> getStatusComments(qint64 statusId);
    [[nodiscard]] QCoro::Task<StatusComment> addStatusComment(qint64 statusId, QString comment);
    [[nodiscard]] QCoro::Task<QList<StatusViewer>> getStatusViewers(qint64 statusId);
    // Never fails: a lost view mark must not stop the player.
    [[nodiscard]] QCoro::Task<> markStatusAsViewed(qint64 statusId, bool stealth);
    [[nodiscard]] static QString getStatusDownloadUrl(qint64 statusId);
    // The body when it is an object, else empty; the client's own error passes unchanged.
    [[nodiscard]] QCoro::Task<QJsonObject> getStatusPrivacySettings();

    [[nodiscard]] QCoro::Task<StatusUpdate> createTextStatus(QString text, StatusAudienceFields audience = {},
                                                             std::optional<QString> backgroundColor = std::nullopt,
                                                             std::optional<int> fontSize = std::nullopt);
    // The media part is named by the file's base name, never its local path.
    [[nodiscard]] QCoro::Task<StatusUpdate> createImageStatus(StatusAudienceFields audience, std::optional<QString> caption, QString filePath);
    // Compresses above 8 MiB (to at most 100 MiB), posts, and deletes a compressed copy whatever
    // happened. VideoTooLargeException and FfmpegNotFoundException pass unchanged; every other
    // failure becomes the friendly video upload text.
    [[nodiscard]] QCoro::Task<StatusUpdate> createVideoStatus(StatusAudienceFields audience, std::optional<QString> caption, QString filePath);

    [[nodiscard]] static StatusAudienceFields audienceFieldsForStatusPost(const QString &privacy, const QList<qint64> &excludedUserIds,
                                                                          const QList<qint64> &includedUserIds);
    // The item a create answer holds, or a minimal text item of the id it names; throws
    // "Unexpected response format: …" or "Status create response missing id".
    [[nodiscard]] static StatusUpdate parseCreatedStatus(const QJsonValue &body, const QDateTime &now);

private:
    [[nodiscard]] QCoro::Task<StatusUpdate> postMediaStatus(QString type, StatusAudienceFields audience, std::optional<QString> caption,
                                                            QString filePath, int sendTimeoutMs);

    ApiService &_api;
    Clock &_clock;
    StatusVideoCompressor _compressVideo;
};
