/*
 * Words a peer's reachability for the chat header. subtitle() tries its rules in order; when no
 * live flag applies it takes a time from lastSeenForSubtitle() and has formatLastSeen() phrase it
 * against the caller's `now`. No state is kept between calls.
 */
#include "features/chats/peer_presence.h"

#include <QLocale>

namespace PeerPresence {

namespace {

QString timeOfDay(const QTime &time)
{
    // Hours 0 and 12 both leave remainder 0 and show as 12: 00:05 is "12:05 AM", 13:05 is "1:05
    // PM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

} // namespace

QString formatLastSeen(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    // Whole minutes, cut toward zero: 59 seconds give 0, and a time ahead of `now` gives 0 or
    // less, so both read "just now".
    const qint64 minutes = local.secsTo(localNow) / 60;
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute ago") : QStringLiteral(" minutes ago"));
    // Counts midnights, not 24-hour spans: seen at 23:00 and read at 01:00 is 120 minutes but one
    // day, hence "yesterday at 11:00 PM".
    const qint64 days = local.date().daysTo(localNow.date());
    if (days == 0)
        return QStringLiteral("today at ") + timeOfDay(local.time());
    if (days == 1)
        return QStringLiteral("yesterday at ") + timeOfDay(local.time());
    // Stops at six because seven days back has the same weekday name as today.
    if (days >= 2 && days <= 6)
        return QLocale(QLocale::English).dayName(local.date().dayOfWeek()) + QStringLiteral(" at ") + timeOfDay(local.time());
    return QStringLiteral("%1/%2/%3").arg(local.date().day()).arg(local.date().month()).arg(local.date().year());
}

std::optional<QDateTime> lastSeenForSubtitle(const std::optional<User> &peer, const QList<Message> &messages)
{
    std::optional<QDateTime> candidate;
    if (peer && peer->lastSeenAt && peer->lastSeenAt->isValid())
        candidate = peer->lastSeenAt->toLocalTime();
    // Without a positive id no message can be matched to the peer, so the profile's time stands
    // alone.
    if (!peer || peer->id <= 0)
        return candidate;
    std::optional<QDateTime> newest;
    for (const Message &m : messages) {
        if (m.isSystem || m.senderId != peer->id || !m.createdAt.isValid())
            continue;
        if (!newest || m.createdAt.dateTime > *newest)
            newest = m.createdAt.dateTime;
    }
    if (newest)
        newest = newest->toLocalTime();
    if (!candidate)
        return newest;
    if (!newest)
        return candidate;
    return *newest > *candidate ? newest : candidate;
}

Subtitle subtitle(const SubtitleInputs &in)
{
    if (in.savedMessages || in.bot)
        return {};
    if (in.recording)
        return {Subtitle::Kind::Recording, QStringLiteral("recording audio...")};
    if (in.typing)
        return {Subtitle::Kind::Typing, QStringLiteral("typing...")};
    if (!in.programOffline && in.peer && in.peer->isOnline.value_or(false))
        return {Subtitle::Kind::Online, QStringLiteral("online")};
    // "offline" is reached only when neither a profile time nor a message of the peer gives a
    // time.
    if (const auto seen = lastSeenForSubtitle(in.peer, in.messages))
        return {Subtitle::Kind::LastSeen, QStringLiteral("last seen ") + formatLastSeen(*seen, in.now)};
    if (in.peer)
        return {Subtitle::Kind::Offline, QStringLiteral("offline")};
    return {};
}

} // namespace PeerPresence
