/*
 * Reads group names out of a loosely shaped answer and merges a fetched profile with the known
 * peer. Both functions only compute a result; storing it is left to the caller.
 */
#include "features/chats/peer_profile.h"

#include "features/chats/peer_presence.h"

#include <QJsonArray>
#include <QJsonObject>

namespace PeerProfile {

QStringList commonGroupNames(const QJsonValue &body)
{
    QJsonValue list = body;
    // Any other body is kept as it is, and toArray() turns a non-list into an empty one, so a null
    // body yields no names.
    if (body.isObject() && body.toObject().value(QStringLiteral("data")).isArray())
        list = body.toObject().value(QStringLiteral("data"));
    QStringList names;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            continue;
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

User refreshedPeer(const User &known, const User &profile, const QDateTime &now)
{
    // Starts from an empty User: a field not assigned below is not carried over from `known`.
    User peer;
    peer.id = profile.id;
    const bool placeholder = known.name.isEmpty() || known.name == u"Unknown" || known.name.startsWith(QLatin1String("DM #"));
    peer.name = placeholder ? profile.name : known.name;
    peer.phone = profile.phone && !profile.phone->isEmpty() ? profile.phone : known.phone;
    peer.avatarUrl = profile.avatarUrl && !profile.avatarUrl->isEmpty() ? profile.avatarUrl : known.avatarUrl;
    const std::optional<QDateTime> seen = profile.lastSeenAt ? profile.lastSeenAt : known.lastSeenAt;
    if (seen)
        peer.lastSeenAt = seen->toLocalTime();
    // Seen 299 seconds ago counts as active, 300 does not; a time ahead of `now` is negative and
    // counts too.
    const bool recentlyActive = seen && seen->secsTo(now) < PeerPresence::kRecentlyActiveSecs;
    peer.isOnline = profile.isOnline.value_or(false) || recentlyActive;
    return peer;
}

} // namespace PeerProfile
