#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The reading rules of a world post map (the server's object for a post, kept as it came). Every
// view of the feed reads a post through these, so a key is read the same way everywhere.
namespace WorldPost {

// An integer as is; any other value by its text, parsed as a decimal integer ("12abc": none).
[[nodiscard]] std::optional<qint64> idFromRaw(const QVariant &value);
// The post's id by that rule.
[[nodiscard]] std::optional<qint64> id(const QVariantMap &post);
// The id only when the server sent a true integer (sharing and links need exactly that).
[[nodiscard]] std::optional<qint64> strictId(const QVariantMap &post);

// An absolute URL unchanged; a storage path ("storage/…" or "…") under `base` + "/storage/".
[[nodiscard]] QString resolveStoragePath(const QString &base, const QString &path);

[[nodiscard]] bool isVideo(const QVariantMap &post);
[[nodiscard]] qint64 likesCount(const QVariantMap &post);
[[nodiscard]] qint64 commentsCount(const QVariantMap &post);
[[nodiscard]] bool isLiked(const QVariantMap &post);
[[nodiscard]] QString caption(const QVariantMap &post);
[[nodiscard]] QVariantMap creator(const QVariantMap &post);
[[nodiscard]] bool hasCreator(const QVariantMap &post);
// The creator's name, or `fallback` ("Unknown" on the page, "Someone" in the share text).
[[nodiscard]] QString creatorName(const QVariantMap &post, const QString &fallback);
[[nodiscard]] std::optional<qint64> creatorId(const QVariantMap &post);
// The gallery's images when "media_urls" holds any, else the single "media_url"; resolved.
[[nodiscard]] QStringList imageUrls(const QVariantMap &post, const QString &base);
[[nodiscard]] QString posterUrl(const QVariantMap &post, const QString &base);
[[nodiscard]] QString videoUrl(const QVariantMap &post, const QString &base);
[[nodiscard]] QString avatarUrl(const QVariantMap &post, const QString &base);

// A count under a button: 999, 1.0K, 1000.0K, 2.5M.
[[nodiscard]] QString formatCount(qint64 count);
// The search the comments offer: a tag, a caption's hashtag, or its first fitting word.
[[nodiscard]] std::optional<QString> relatedSearchText(const QVariantMap &post);
// "Name: caption\n\nlink", or "Check out this post by Name\n\nlink" without a caption.
[[nodiscard]] QString shareText(const QVariantMap &post, const QString &link);

// The like answered by the service: the flag flipped and the count moved with it.
void applyLikeToggle(QVariantMap &post);

} // namespace WorldPost
