#pragma once

#include "core/api/api_service.h"
#include "core/providers/state_cell.h"

#include <QCoroTask>
#include <QVariant>

#include <functional>
#include <optional>

// Publishes a new world post in the background, after its composer has closed: the pending flag
// is up until the upload ended (with the share sent so far beside it), the feed reloads (the nonce) after a success, and the outcome is
// a global toast ("Post published", or the upload error in the user's words). A compressed copy
// made for the upload is deleted once it ended, whatever the outcome; the user's own file never.
// UI thread; the cells outlive it.
class WorldPostUploader {
public:
    struct Deps {
        // POST /world-feed/posts with the draft as its multipart form, telling `onSent` how much
        // of it went.
        std::function<QCoro::Task<>(WorldFeedPostDraft draft, ProgressCallback onSent)> createPost;
        StateCell<bool> *pending = nullptr;
        StateCell<int> *refreshNonce = nullptr;
        StateCell<int> *percent = nullptr; // the share sent, 0..100, -1 while unknown
    };

    explicit WorldPostUploader(Deps deps) : _d(std::move(deps)) {}

    // Raises the pending flag (the post is committed from here on).
    void markPending();
    // Drops the flag again: preparing the post failed before any upload started.
    void clearPending();
    // Uploads `draft` (the pending flag already raised); `temporaryCopy`: the file is ours to delete.
    [[nodiscard]] QCoro::Task<> upload(WorldFeedPostDraft draft, bool temporaryCopy);

private:
    void setPercent(int percent);

    Deps _d;
};

// The rules of the composer's fields.
namespace WorldPostDraftRules {
constexpr qint64 kCompressionThresholdBytes = 15'728'640;
constexpr qint64 kNoticeBytes = 41'943'040;
constexpr int kCaptionLimit = 500;
// Photos by extension (any case): jpg, jpeg, png, gif, webp, heic, heif, bmp.
[[nodiscard]] bool isImagePath(const QString &path);
// A sound's "id": an integer as is, else its text read as a decimal integer; none otherwise.
[[nodiscard]] std::optional<qint64> audioId(const QVariant &id);
// The draft of a post: the caption trimmed (none when blank); the sound's id, volume (0..100)
// and loop only with a sound.
[[nodiscard]] WorldFeedPostDraft draft(const QString &uploadPath, const QString &caption, const std::optional<QVariantMap> &audio, int volume);
} // namespace WorldPostDraftRules
