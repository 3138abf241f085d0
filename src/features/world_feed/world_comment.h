#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// One comment of a world post as the comments dialog shows it, read from the service's comment
// map ("user" with "name" and "avatar_path" or "avatar_url", "comment" or "body", "created_at").
struct WorldComment {
    QString name;      // "Unknown" without a user or a name
    QString text;      // empty without either text
    QString avatarUrl; // as sent; empty without one
    QDateTime at;      // invalid without a readable time: shown as "now"

    [[nodiscard]] static WorldComment fromMap(const QVariantMap &comment);
    // The avatar's letter: the name's first character upper-cased, "?" for an empty name.
    [[nodiscard]] QString initial() const;
};

// The comments of a comments answer ({"data": {"data": [...]}}): none when the page or its list
// is absent. Throws JsonFormatException when "data" or an element is not an object.
[[nodiscard]] QList<QVariantMap> worldCommentsFromAnswer(const QVariantMap &answer);

// How long ago `at` was, in whole units: "now", "5m", "3h", "7d", then the date ("MMM d").
[[nodiscard]] QString worldCommentTime(const QDateTime &at, const QDateTime &now);
