/*
 * Reads single values out of a post's untyped map and turns them into ids, counts, URLs and
 * display texts. Small type-checking helpers sit underneath, so a missing key or an unexpected
 * kind ends in none, zero, an empty text or a fallback instead of an error. Media readers all pass
 * through one path resolver, and the text builders reuse the caption and creator readers. The like
 * toggle is the one function that changes the map, and it writes kinds that the readers accept.
 */
#include "features/world_feed/world_post.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Whole numbers can arrive as any of these kinds or as a Double, which callers handle separately
// because it may carry a fraction.
bool isWorldInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A count or flag of another kind than the service sends reads as none.
qint64 worldCountOf(const QVariant &value)
{
    if (isWorldInteger(value))
        return value.toLongLong();
    // The fraction is dropped, so 12.7 counts as 12; a text such as "12" falls through to 0.
    if (value.typeId() == QMetaType::Double)
        return static_cast<qint64>(value.toDouble());
    return 0;
}

QString worldTextOf(const QVariant &value)
{
    // A JSON null becomes a valid but null variant, so both tests are needed to treat it like a
    // missing key.
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

namespace WorldPost {

std::optional<qint64> idFromRaw(const QVariant &value)
{
    if (isWorldInteger(value))
        return value.toLongLong();
    // A whole double is how some JSON readers hand an integer over; it reads as its digits.
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        // The round trip through an integer detects a fraction: 12.0 comes back equal and gives
        // 12, 12.5 comes back as 12 and gives none.
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    bool ok = false;
    // A missing or null value becomes an empty text, which fails to parse and so gives none.
    const qint64 parsed = worldTextOf(value).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<qint64> id(const QVariantMap &post)
{
    return idFromRaw(post.value(QStringLiteral("id")));
}

std::optional<qint64> strictId(const QVariantMap &post)
{
    const QVariant value = post.value(QStringLiteral("id"));
    if (isWorldInteger(value))
        return value.toLongLong();
    // Same whole-number test as in idFromRaw, but there is no text fallback: "12" is an id there
    // and none here.
    if (value.typeId() == QMetaType::Double && value.toDouble() == static_cast<double>(static_cast<qint64>(value.toDouble())))
        return static_cast<qint64>(value.toDouble());
    return std::nullopt;
}

QString resolveStoragePath(const QString &base, const QString &path)
{
    // Without this an absent path would become the bare storage folder's URL, and callers could no
    // longer test for an empty result.
    if (path.isEmpty())
        return {};
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    QString rest = path;
    // The slash must go before the prefix test, so that "/storage/a.jpg", "storage/a.jpg" and
    // "a.jpg" all end as base + "/storage/a.jpg".
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (rest.startsWith(QLatin1String("storage/")))
        rest.remove(0, 8);
    return base + QStringLiteral("/storage/") + rest;
}

bool isVideo(const QVariantMap &post)
{
    return post.value(QStringLiteral("type")).toString() == QLatin1String("video");
}

qint64 likesCount(const QVariantMap &post)
{
    return worldCountOf(post.value(QStringLiteral("likes_count")));
}

qint64 commentsCount(const QVariantMap &post)
{
    return worldCountOf(post.value(QStringLiteral("comments_count")));
}

bool isLiked(const QVariantMap &post)
{
    const QVariant value = post.value(QStringLiteral("is_liked"));
    // Only a real boolean counts; 1 or "true" reads as not liked.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString caption(const QVariantMap &post)
{
    return worldTextOf(post.value(QStringLiteral("caption")));
}

QVariantMap creator(const QVariantMap &post)
{
    // A creator that isn't an object gives an empty map, so the name, id and avatar readers need
    // no check of their own.
    return post.value(QStringLiteral("creator")).toMap();
}

bool hasCreator(const QVariantMap &post)
{
    return post.value(QStringLiteral("creator")).typeId() == QMetaType::QVariantMap;
}

QString creatorName(const QVariantMap &post, const QString &fallback)
{
    const QString name = worldTextOf(creator(post).value(QStringLiteral("name")));
    return name.isEmpty() ? fallback : name;
}

std::optional<qint64> creatorId(const QVariantMap &post)
{
    const QVariant value = creator(post).value(QStringLiteral("id"));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return idFromRaw(value);
}

QStringList imageUrls(const QVariantMap &post, const QString &base)
{
    QStringList urls;
    const QVariant gallery = post.value(QStringLiteral("media_urls"));
    // A gallery with entries decides alone: entries without a path are left out, and "media_url"
    // isn't consulted even if none remain.
    if (gallery.typeId() == QMetaType::QVariantList && !gallery.toList().isEmpty()) {
        for (const QVariant &entry : gallery.toList())
            if (const QString url = resolveStoragePath(base, worldTextOf(entry)); !url.isEmpty())
                urls.append(url);
        return urls;
    }
    if (const QString single = resolveStoragePath(base, worldTextOf(post.value(QStringLiteral("media_url")))); !single.isEmpty())
        urls.append(single);
    return urls;
}

QString posterUrl(const QVariantMap &post, const QString &base)
{
    return resolveStoragePath(base, worldTextOf(post.value(QStringLiteral("thumbnail_url"))));
}

QString videoUrl(const QVariantMap &post, const QString &base)
{
    return resolveStoragePath(base, worldTextOf(post.value(QStringLiteral("media_url"))));
}

QString avatarUrl(const QVariantMap &post, const QString &base)
{
    return resolveStoragePath(base, worldTextOf(creator(post).value(QStringLiteral("avatar_url"))));
}

QString formatCount(qint64 count)
{
    // Counts below 1000, negative ones included, are printed in full. Above that one decimal is
    // kept: 1049 gives 1.0K, and 999999 still takes the K branch and rounds to 1000.0K.
    if (count < 1000)
        return QString::number(count);
    if (count >= 1'000'000)
        return QString::number(static_cast<double>(count) / 1'000'000.0, 'f', 1) + u'M';
    return QString::number(static_cast<double>(count) / 1000.0, 'f', 1) + u'K';
}

std::optional<QString> relatedSearchText(const QVariantMap &post)
{
    const QVariant tags = post.value(QStringLiteral("tags"));
    // Tags, when there are some, settle the result without a look at the caption. From ["#", "a",
    // "##cats"] the first two are too short once stripped, and the third gives "#cats".
    if (tags.typeId() == QMetaType::QVariantList && !tags.toList().isEmpty()) {
        for (const QVariant &tag : tags.toList()) {
            if (!tag.isValid() || tag.isNull())
                continue;
            QString word = tag.toString().trimmed();
            while (word.startsWith(u'#'))
                word.remove(0, 1);
            if (word.size() >= 2)
                return u'#' + word;
        }
        return std::nullopt;
    }
    const QString text = caption(post);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // ASCII word characters only, as the service's tags are.
    static const QRegularExpression hashtag(QStringLiteral("#([A-Za-z0-9_]+)"));
    // Only the first hashtag is examined. In "#a #cats" it is too short, so the word search below
    // takes over and returns "cats" without the sign.
    if (const QRegularExpressionMatch match = hashtag.match(text); match.hasMatch() && match.captured(1).size() >= 2)
        return u'#' + match.captured(1);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Strips punctuation from both ends only: "(don't!)" becomes "don't". A word with no ASCII
    // word characters becomes empty and fails the length test.
    static const QRegularExpression edges(QStringLiteral("^[^A-Za-z0-9_]+|[^A-Za-z0-9_]+$"));
    for (const QString &raw : text.split(blanks, Qt::SkipEmptyParts)) {
        // Mentions are skipped before stripping, which would remove the @ that marks them.
        if (raw.startsWith(u'@'))
            continue;
        QString word = raw;
        word.remove(edges);
        if (word.size() >= 3 && word.size() <= 48)
            return word;
    }
    return std::nullopt;
}

QString shareText(const QVariantMap &post, const QString &link)
{
    const QString name = creatorName(post, QStringLiteral("Someone"));
    const QString text = caption(post);
    // A blank caption counts as none, but one with text is inserted untrimmed.
    if (!text.trimmed().isEmpty())
        return name + QStringLiteral(": ") + text + QStringLiteral("\n\n") + link;
    return QStringLiteral("Check out this post by ") + name + QStringLiteral("\n\n") + link;
}

void applyLikeToggle(QVariantMap &post)
{
    const bool liked = !isLiked(post);
    post.insert(QStringLiteral("is_liked"), liked);
    // The floor keeps an unlike at 0 from going negative. A post without either key becomes liked
    // with a count of 1, and a second toggle takes it back to 0.
    post.insert(QStringLiteral("likes_count"), std::max<qint64>(0, likesCount(post) + (liked ? 1 : -1)));
}

} // namespace WorldPost
