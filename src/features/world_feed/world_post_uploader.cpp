/*
 * Runs one upload from start to finish and reports it through shared state cells, the log and
 * global toasts. The caller raises the pending flag first; the upload then resets the percentage,
 * sends the draft, and on success bumps the nonce that makes the feed reload. Cleanup follows
 * success and failure alike. Every cell is optional, and the uploader itself must live until the
 * task ends, because its members are read after the wait.
 */
#include "features/world_feed/world_post_uploader.h"

#include "core/media/video_path.h"
#include "features/world_feed/world_feed_log.h"
#include "services/video_compression_service.h"
#include "widgets/snackbar_helper.h"

#include <QFile>

#include <algorithm>

void WorldPostUploader::markPending()
{
    if (_d.pending)
        _d.pending->set(true);
}

void WorldPostUploader::clearPending()
{
    if (_d.pending)
        _d.pending->set(false);
}

QCoro::Task<> WorldPostUploader::upload(WorldFeedPostDraft draft, bool temporaryCopy)
{
    // Copied before the draft is moved away, since the error text and the cleanup still need the
    // path.
    const QString path = draft.mediaPath;
    setPercent(-1);
    StateCell<int> *percent = _d.percent;
    auto onSent = [percent](qint64 done, qint64 total) {
        // A cell outlives the uploader (both belong to the program): it is safe to write late.
        if (!percent || total <= 0)
            return;
        // Whole per cents only: the header repaints on each change, not on each block sent.
        if (const int now = static_cast<int>(std::clamp<qint64>(done * 100 / total, 0, 100)); now != percent->value())
            percent->set(now);
    };
    try {
        co_await _d.createPost(std::move(draft), onSent);
        // Reached only when the request didn't throw, so a failed upload never reloads the feed.
        if (_d.refreshNonce)
            _d.refreshNonce->set(_d.refreshNonce->value() + 1);
        SnackbarHelper::showSuccessGlobal(QStringLiteral("Post published"));
    } catch (...) {
        // The path alone decides the wording: whatever isn't a video is called a photo.
        const QString kind = isVideoPath(path) ? QStringLiteral("video") : QStringLiteral("photo");
        const QString text = friendlyVideoUploadError(std::current_exception(), kind);
        qCWarning(lcWorldFeed).noquote() << QStringLiteral("World post upload failed: ") + text;
        SnackbarHelper::showErrorGlobal(text);
    }
    // Placed after the handler so that it runs for both outcomes, and only once the request no
    // longer needs the file.
    if (temporaryCopy)
        QFile::remove(path);
    setPercent(-1);
    clearPending();
}

void WorldPostUploader::setPercent(int percent)
{
    if (_d.percent)
        _d.percent->set(percent);
}

namespace WorldPostDraftRules {

bool isImagePath(const QString &path)
{
    static const QStringList kinds{".jpg", ".jpeg", ".png", ".gif", ".webp", ".heic", ".heif", ".bmp"};
    // Lowering the path first lets "IMG.JPG" match ".jpg"; the file's content isn't looked at.
    const QString lower = path.toLower();
    return std::any_of(kinds.cbegin(), kinds.cend(), [&lower](const QString &kind) { return lower.endsWith(kind); });
}

std::optional<qint64> audioId(const QVariant &id)
{
    if (id.typeId() == QMetaType::Int || id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::UInt || id.typeId() == QMetaType::ULongLong)
        return id.toLongLong();
    if (id.typeId() == QMetaType::Double) {
        const double value = id.toDouble();
        // 7.0 passes as 7, while 7.5 gives none instead of a rounded id.
        if (value == static_cast<double>(static_cast<qint64>(value)))
            return static_cast<qint64>(value);
        return std::nullopt;
    }
    bool ok = false;
    const qint64 parsed = id.toString().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

WorldFeedPostDraft draft(const QString &uploadPath, const QString &caption, const std::optional<QVariantMap> &audio, int volume)
{
    WorldFeedPostDraft made;
    made.mediaPath = uploadPath;
    if (const QString trimmed = caption.trimmed(); !trimmed.isEmpty())
        made.caption = trimmed;
    // Without a sound the three audio fields keep the draft's defaults. With one, an unreadable id
    // stays none while volume and loop are still set; a volume of 130 becomes 100.
    if (audio) {
        made.audioId = audioId(audio->value(QStringLiteral("id")));
        made.audioVolume = std::clamp(volume, 0, 100);
        made.audioLoop = true;
    }
    return made;
}

} // namespace WorldPostDraftRules
