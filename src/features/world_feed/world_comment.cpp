/*
 * Reads the service's loosely typed comment data into values the comments dialog can show.
 * worldCommentsFromAnswer unwraps the page and checks its shape, fromMap then reads one of the
 * maps it returns, and worldCommentTime words the time read there. A page or comment of the wrong
 * type throws, while a missing field inside a comment gets a fallback.
 */
#include "features/world_feed/world_comment.h"

#include "core/json/json_reader.h"

#include <QLocale>

namespace {

// typeName() is null for an invalid QVariant, so the error text says "null" there.
QString worldCommentKind(const QVariant &value)
{
    return QString::fromLatin1(value.typeName() ? value.typeName() : "null");
}

} // namespace

WorldComment WorldComment::fromMap(const QVariantMap &comment)
{
    WorldComment read;
    const QVariant user = comment.value(QStringLiteral("user"));
    const QVariantMap userMap = user.typeId() == QMetaType::QVariantMap ? user.toMap() : QVariantMap();
    const QVariant name = userMap.value(QStringLiteral("name"));
    read.name = name.isValid() && !name.isNull() ? name.toString() : QStringLiteral("Unknown");
    // The order is the preference: "avatar_url" is read only when "avatar_path" is absent or
    // empty.
    for (const QString &key : {QStringLiteral("avatar_path"), QStringLiteral("avatar_url")}) {
        const QString url = userMap.value(key).toString();
        if (!url.isEmpty()) {
            read.avatarUrl = url;
            break;
        }
    }
    const QVariant text = comment.value(QStringLiteral("comment"));
    // Only an absent or null "comment" falls back to "body"; an empty string is kept as the text.
    read.text = text.isValid() && !text.isNull() ? text.toString() : comment.value(QStringLiteral("body")).toString();
    read.at = QDateTime::fromString(comment.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
    return read;
}

QString WorldComment::initial() const
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QList<QVariantMap> worldCommentsFromAnswer(const QVariantMap &answer)
{
    const QVariant page = answer.value(QStringLiteral("data"));
    if (!page.isValid() || page.isNull())
        return {};
    if (page.typeId() != QMetaType::QVariantMap)
        throw JsonFormatException(QStringLiteral("\"data\" is a %1, not an object").arg(worldCommentKind(page)));
    const QVariant list = page.toMap().value(QStringLiteral("data"));
    if (!list.isValid() || list.isNull())
        return {};
    QList<QVariantMap> comments;
    for (const QVariant &entry : list.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            throw JsonFormatException(QStringLiteral("a comment is a %1, not an object").arg(worldCommentKind(entry)));
        comments.append(entry.toMap());
    }
    return comments;
}

QString worldCommentTime(const QDateTime &at, const QDateTime &now)
{
    if (!at.isValid())
        return QStringLiteral("now");
    const qint64 seconds = at.secsTo(now);
    // Integer division drops the remainder: 7 days and 23 hours give "7d", 8 days give the date,
    // and 90 seconds give "1m". A time ahead of `now` gives negative seconds, passes every test
    // below and reads "now".
    const qint64 days = seconds / 86400;
    if (days > 7)
        return QLocale().toString(at.toLocalTime(), QStringLiteral("MMM d"));
    if (days >= 1)
        return QString::number(days) + u'd';
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + u'h';
    if (seconds >= 60)
        return QString::number(seconds / 60) + u'm';
    return QStringLiteral("now");
}
