// Live broadcasts: a user starts one and hosts it in a media room of its own (a fake:// room the
// client's fake media room opens, or a real one with `--media real`); others list the live ones, join them as viewers, chat, and are
// counted; the host sets up an encoder ingress, a restream or a recording and ends it. The room's
// social events go out on the public "live-broadcast.<id>" channel, an end on "live-broadcasts".
// The commands live-gift, live-like and live-join play viewers on other devices.
#include "realtime_server.h"
#include "stand_chat_access.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_media_rooms.h"
#include "stand_server.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace {

using namespace StandJson;
using StandChatAccess::withCaller;
using Broadcast = StandLive::Broadcast;

// The one place that forms the room name: the media pass and the WHIP address both use it, so they
// must keep agreeing. Broadcast 7 gives "live-7".
QString liveRoomName(qint64 broadcastId)
{
    return QStringLiteral("live-%1").arg(broadcastId);
}

// The realtime channel is named apart from the media room: broadcast 7 has the room "live-7" but
// the channel "live-broadcast.7".
QString liveRoomChannel(qint64 broadcastId)
{
    return QStringLiteral("live-broadcast.%1").arg(broadcastId);
}

// An id with no known user still gets an object with the same three keys, its name and username
// null. A known user with an empty username gets null there as well, so a reader has one case for
// "no username".
QJsonObject livePerson(StandServer &s, qint64 userId)
{
    const auto user = s.world().userById(userId);
    if (!user)
        return QJsonObject{{"id", userId}, {"name", QJsonValue()}, {"username", QJsonValue()}};
    return QJsonObject{{"id", user->id}, {"name", user->name}, {"username", user->username.isEmpty() ? QJsonValue() : QJsonValue(user->username)}};
}

// Gives a text in either case: an unknown user 12 becomes "User 12". Chat lines and media passes
// can therefore use the result without a check of their own.
QString liveNameOf(StandServer &s, qint64 userId)
{
    const auto user = s.world().userById(userId);
    return user ? user->name : QStringLiteral("User %1").arg(userId);
}

// What a user's media room answer carries: the room, its address and a token naming the user
// (as the calls' token route issues them).
QJsonObject liveRoomAccess(StandServer &s, const Broadcast &b, qint64 user)
{
    // Neither the broadcast's status nor the user's role is looked at here. The start route calls
    // this for a broadcast it has just made, and the join route tests that the live is running
    // first; a new caller has to do its own check.
    const StandMediaRoomPass pass = StandMediaRooms::passFor(s, liveRoomName(b.id), user, liveNameOf(s, user));
    return QJsonObject{{"room_name", liveRoomName(b.id)}, {"websocket_url", pass.url}, {"token", pass.token}};
}

// Start, join and stats share these three keys. The viewer count is the number watching at the
// moment, not the total of views.
QJsonObject liveCounters(const Broadcast &b)
{
    return QJsonObject{{"viewers_count", b.viewers.size()}, {"likes_count", b.likes}, {"recording", b.recording}};
}

// A key present in both objects takes the value from `from`, so the order of the arguments decides
// which one wins.
void liveMergeInto(QJsonObject &into, const QJsonObject &from)
{
    for (auto it = from.constBegin(); it != from.constEnd(); ++it)
        into.insert(it.key(), it.value());
}

// Measures up to the end time once there is one, else up to now, so the figure grows while the
// live runs and then stands still. Integer division drops the rest: 150 seconds give 2 minutes,
// and 59 seconds give 0.
qint64 liveDurationMinutes(const Broadcast &b)
{
    const QDateTime end = b.endedAt.isValid() ? b.endedAt : QDateTime::currentDateTimeUtc();
    return b.startedAt.secsTo(end) / 60;
}

// One row of the list of running lives. An empty title is answered as null here, while the
// creator's analytics below pass it on as an empty text.
QJsonObject liveListing(StandServer &s, const Broadcast &b)
{
    return QJsonObject{{"id", b.id},
                       {"title", b.title.isEmpty() ? QJsonValue() : QJsonValue(b.title)},
                       {"status", b.status},
                       {"viewers_count", b.viewers.size()},
                       {"started_at", b.startedAt.toString(Qt::ISODate)},
                       {"broadcaster", livePerson(s, b.host)}};
}

void liveEnd(StandServer &s, Broadcast &b)
{
    // Ending twice does nothing the second time: the first end time stays and no second event goes
    // out. The start and end routes rely on this and call in without checking the status.
    if (!StandLive::isLive(b))
        return;
    b.status = QStringLiteral("ended");
    b.endedAt = QDateTime::currentDateTimeUtc();
    // Only the running state is emptied: viewers, recording and restream. Total views, peak,
    // likes, comments and gifts stay, so the stats route can still answer them afterwards.
    b.viewers.clear();
    b.recording = false;
    b.rtmpOut.clear();
    // Pushed after the fields are set, because the event takes its status from the broadcast. It
    // goes to the shared channel for all lives, not to the room's own.
    StandRealtime::of(s).push(QStringLiteral("live-broadcasts"), QStringLiteral("LiveBroadcastEnded"),
                              QJsonObject{{"id", b.id}, {"broadcast_id", b.id}, {"status", b.status}});
}

// A viewer comes in: counted once while watching, pushed to the room.
void liveViewerJoins(StandServer &s, Broadcast &b, qint64 viewer)
{
    // The host never counts as a viewer, and a repeated join changes no number and sends no event.
    if (viewer == b.host || b.viewers.contains(viewer))
        return;
    // The insert has to come before the peak is worked out, so that the newcomer is part of the
    // size. With three watching and a peak of 3, a fourth viewer makes both 4.
    b.viewers.insert(viewer);
    ++b.totalViews;
    b.peakViewers = std::max<qint64>(b.peakViewers, b.viewers.size());
    // The count sent along already includes the viewer who has just come in.
    StandRealtime::of(s).push(liveRoomChannel(b.id), QStringLiteral("viewer.joined"),
                              QJsonObject{{"viewer", livePerson(s, viewer)}, {"viewers_count", b.viewers.size()}});
}

// Runs `act` on the broadcast of the route's id: 404 for one that never was.
StandResponse withBroadcast(StandServer &s, const StandRequest &r, const std::function<StandResponse(qint64 user, Broadcast &b)> &act)
{
    // The caller is settled before the broadcast is looked up. `act` then receives a reference to
    // the stored broadcast, so what a route changes on it stays for later requests.
    return withCaller(s, r, [&](qint64 user) {
        auto it = s.world().live.broadcasts.find(id(r));
        if (it == s.world().live.broadcasts.end())
            return StandResponse::json(QJsonObject{{"message", "Broadcast not found."}, {"error_code", "BROADCAST_NOT_FOUND"}}, 404);
        return act(user, *it);
    });
}

// As withBroadcast, for what only the host of a live broadcast may do.
StandResponse withHostedLive(StandServer &s, const StandRequest &r, const std::function<StandResponse(Broadcast &b)> &act)
{
    // The host test comes before the live test: someone else asking about an ended broadcast gets
    // 403, and only the host learns through 410 that it is over. `act` needs neither check again.
    return withBroadcast(s, r, [&](qint64 user, Broadcast &b) {
        if (b.host != user)
            return StandResponse::error(403, QStringLiteral("Only the broadcaster can do this."));
        if (!StandLive::isLive(b))
            return StandResponse::json(QJsonObject{{"message", "This live has ended."}, {"error_code", "BROADCAST_ENDED"}}, 410);
        return act(b);
    });
}

// Makes "sk_" and 24 random characters, 27 in all. The bound 36 is the length of the alphabet, 26
// letters and 10 digits, giving indexes 0 to 35; a change to the alphabet must change the bound
// with it.
QString liveStreamKey()
{
    QString key = QStringLiteral("sk_");
    for (int i = 0; i < 24; ++i)
        key.append(QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::system()->bounded(36)]));
    return key;
}

void installLiveRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");

    s.api(post, "/live/start", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // Taken by reference, as both the ending of older lives and the new entry must reach
            // the shared world. The loop passes the host's ended broadcasts to liveEnd too, which
            // leaves them as they are.
            StandLive &live = s.world().live;
            // One live per host: a new start ends the one left running.
            for (Broadcast &b : live.broadcasts)
                if (b.host == user)
                    liveEnd(s, b);
            Broadcast b;
            // Ids are handed out in rising order, and the listing and the analytics depend on that
            // to show the newest first.
            b.id = live.nextId++;
            b.host = user;
            b.title = r.json().value("title").toString();
            b.startedAt = QDateTime::currentDateTimeUtc();
            // The map stores a copy. The local `b` is only read from here on; a field set on it
            // after this line would appear in the answer but not in the stored broadcast.
            live.broadcasts.insert(b.id, b);
            QJsonObject answer = liveRoomAccess(s, b, user);
            answer.insert("success", true);
            answer.insert("broadcast_id", b.id);
            // Merged in last, so the counters would win over an equal key set before. For a new
            // live they hold no viewers yet.
            liveMergeInto(answer, liveCounters(b));
            return StandResponse::json(answer, 201);
        });
    });
    s.api(get, "/live/active", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            QJsonArray rows;
            const StandLive &live = s.world().live;
            // The map is ordered by id, so walking it backwards gives the newest live first. Ended
            // broadcasts remain in the map and are skipped here.
            for (auto it = std::make_reverse_iterator(live.broadcasts.cend()); it != std::make_reverse_iterator(live.broadcasts.cbegin()); ++it)
                if (StandLive::isLive(*it))
                    rows.append(liveListing(s, *it));
            return data(rows);
        });
    });
    s.api(post, "/live/{id}/join", [&s](const StandRequest &r) {
        return withBroadcast(s, r, [&](qint64 user, Broadcast &b) {
            // Tested before the join, so an ended live gains no viewer and hands out no room
            // token.
            if (!StandLive::isLive(b))
                return StandResponse::json(QJsonObject{{"message", "This live has ended."}, {"error_code", "BROADCAST_ENDED"}}, 410);
            // Joining comes before the counters are read, so the caller finds themselves in
            // viewers_count. The host may use this route too and gets a token, but isn't counted.
            liveViewerJoins(s, b, user);
            QJsonObject answer = liveRoomAccess(s, b, user);
            answer.insert("success", true);
            answer.insert("broadcast_id", b.id);
            answer.insert("is_broadcaster", b.host == user);
            liveMergeInto(answer, liveCounters(b));
            return StandResponse::json(answer);
        });
    });
    s.api(post, "/live/{id}/end", [&s](const StandRequest &r) {
        return withBroadcast(s, r, [&](qint64 user, Broadcast &b) {
            // Built on withBroadcast and not on withHostedLive, which would answer 410 for an
            // ended live. This way the host can end the same live again and still get success with
            // the status "ended".
            if (b.host != user)
                return StandResponse::error(403, QStringLiteral("Only the broadcaster can end this live."));
            liveEnd(s, b);
            return StandResponse::json(QJsonObject{{"success", true}, {"status", b.status}});
        });
    });
    s.api(get, "/live/{id}/stats", [&s](const StandRequest &r) {
        return withBroadcast(s, r, [&](qint64, Broadcast &b) {
            // Open to callers other than the host, and to ended lives as well. After the end
            // viewers_count is 0, while peak_viewers and total_views keep their last values.
            QJsonObject stats = liveCounters(b);
            stats.insert("broadcast_id", b.id);
            stats.insert("status", b.status);
            stats.insert("peak_viewers", b.peakViewers);
            stats.insert("total_views", b.totalViews);
            stats.insert("comments_count", b.comments.size());
            stats.insert("gifts_count", b.gifts.size());
            stats.insert("duration_minutes", liveDurationMinutes(b));
            return data(stats);
        });
    });
    s.api(post, "/live/{id}/chat", [&s](const StandRequest &r) {
        return withBroadcast(s, r, [&](qint64 user, Broadcast &b) {
            if (!StandLive::isLive(b))
                return StandResponse::json(QJsonObject{{"message", "This live has ended."}, {"error_code", "BROADCAST_ENDED"}}, 410);
            // A missing or non-text message becomes an empty string and is refused below with the
            // blank ones. An accepted message is kept as sent, with its outer spaces.
            const QString message = r.json().value("message").toString();
            if (message.trimmed().isEmpty())
                return StandResponse::error(422, QStringLiteral("The message field is required."));
            // The same object is stored, pushed to the room and returned to the sender, so all
            // three carry one identical time and name. The name is fixed at sending: a later
            // rename doesn't alter old lines.
            const QJsonObject line{{"user_id", user}, {"user_name", liveNameOf(s, user)}, {"message", message},
                                   {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
            b.comments.append(line);
            StandRealtime::of(s).push(liveRoomChannel(b.id), QStringLiteral("chat.sent"), line);
            return data(line, 201);
        });
    });
    s.api(get, "/live/creator/analytics", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            qint64 broadcasts = 0, views = 0, minutes = 0;
            QJsonArray recent;
            const StandLive &live = s.world().live;
            // Going backwards through the ids makes the ten rows kept below the host's newest
            // ones.
            for (auto it = std::make_reverse_iterator(live.broadcasts.cend()); it != std::make_reverse_iterator(live.broadcasts.cbegin()); ++it) {
                if (it->host != user)
                    continue;
                ++broadcasts;
                views += it->totalViews;
                // Minutes are weighted by views: a 30-minute live with 4 views adds 120. The lower
                // bound of 1 lets a live without views still add its own 30 minutes instead of
                // nothing.
                minutes += liveDurationMinutes(*it) * std::max<qint64>(1, it->totalViews);
                // The limit of ten applies to the rows alone; the totals above take in all of the
                // host's broadcasts. In these rows viewers_count carries the total views, unlike
                // in the list of running lives, where it is the number watching now.
                if (recent.size() < 10)
                    recent.append(QJsonObject{{"id", it->id},
                                              {"title", it->title},
                                              {"status", it->status},
                                              {"viewers_count", it->totalViews},
                                              {"started_at", it->startedAt.toString(Qt::ISODate)},
                                              {"duration_minutes", liveDurationMinutes(*it)}});
            }
            return data(QJsonObject{{"total_broadcasts", broadcasts}, {"total_views", views}, {"total_minutes", minutes}, {"recent_broadcasts", recent}});
        });
    });
    s.api(post, "/live/{id}/ingress", [&s](const StandRequest &r) {
        return withHostedLive(s, r, [&](Broadcast &b) {
            // One key per live: asking again hands out the same ingress.
            if (b.streamKey.isEmpty())
                b.streamKey = liveStreamKey();
            // The WHIP address follows the port this server listens on and ends in the media
            // room's name, while the RTMP address is fixed.
            return StandResponse::json(QJsonObject{{"success", true},
                                                   {"rtmp_url", QStringLiteral("rtmp://127.0.0.1:1935/live")},
                                                   {"stream_key", b.streamKey},
                                                   {"whip_url", QStringLiteral("http://127.0.0.1:%1/whip/%2").arg(s.port()).arg(liveRoomName(b.id))}});
        });
    });
    s.api(post, "/live/{id}/egress/rtmp", [&s](const StandRequest &r) {
        return withHostedLive(s, r, [&](Broadcast &b) {
            const QString address = r.json().value("rtmp_url").toString().trimmed();
            if (!address.startsWith(QLatin1String("rtmp://")) && !address.startsWith(QLatin1String("rtmps://")))
                return StandResponse::error(422, QStringLiteral("The rtmp url must be an rtmp:// or rtmps:// address."));
            // There is one restream per live: a second request replaces the address, and the
            // egress id, built from the broadcast id, stays the same.
            b.rtmpOut = address;
            return StandResponse::json(QJsonObject{{"success", true}, {"egress_id", QStringLiteral("eg-rtmp-%1").arg(b.id)}});
        });
    });
    s.api(post, "/live/{id}/egress/record", [&s](const StandRequest &r) {
        return withHostedLive(s, r, [&](Broadcast &b) {
            // Sets the flag that liveCounters reports, so join and stats show it from now on.
            // Asking again changes nothing and answers the same id.
            b.recording = true;
            return StandResponse::json(QJsonObject{{"success", true}, {"egress_id", QStringLiteral("eg-rec-%1").arg(b.id)}});
        });
    });
    s.api(post, "/live/{id}/egress/stop", [&s](const StandRequest &r) {
        return withHostedLive(s, r, [&](Broadcast &b) {
            // Stops the recording and the restream together and reads no egress id from the
            // request. It answers success even if neither was running.
            b.recording = false;
            b.rtmpOut.clear();
            return StandResponse::json(QJsonObject{{"success", true}});
        });
    });
}

StandRouteModule liveRoutes(installLiveRoutes);

// The live broadcast of the command's first argument, or why there is none.
Broadcast *liveOfCommand(StandServer &s, const QStringList &args, StandControlAnswer &refusal)
{
    // A missing argument reads as an empty text, which fails the conversion and is refused like an
    // unknown id. `refusal` is written only on the paths that return null, so the commands below
    // must test the pointer before they use either one.
    bool ok = false;
    const qint64 broadcastId = args.value(0).toLongLong(&ok);
    auto it = s.world().live.broadcasts.find(broadcastId);
    if (!ok || it == s.world().live.broadcasts.end()) {
        refusal = StandControlAnswer::refused(QStringLiteral("no broadcast %1").arg(args.value(0)));
        return nullptr;
    }
    if (!StandLive::isLive(*it)) {
        refusal = StandControlAnswer::refused(QStringLiteral("broadcast %1 has ended").arg(broadcastId));
        return nullptr;
    }
    // Points into the world's own map, so the commands' changes to gifts, likes and viewers are
    // kept.
    return &*it;
}

// Someone other than the host, to play a viewer: the one named, else the first watching, else the
// first seeded user who is not the host.
qint64 liveGuestOf(StandServer &s, const Broadcast &b, const QString &named)
{
    // A positive number is taken as it is, without looking the user up; livePerson then gives an
    // unknown one a null name. An empty text, a word or zero falls through to the next choice.
    bool ok = false;
    const qint64 userId = named.toLongLong(&ok);
    if (ok && userId > 0)
        return userId;
    // "First" means the lowest id, not the earliest to join: with 9 and 4 watching, 4 is picked.
    // Taking the minimum keeps the choice repeatable, whatever order the viewers are iterated in.
    if (!b.viewers.isEmpty())
        return *std::min_element(b.viewers.cbegin(), b.viewers.cend());
    for (const StandWorld::User &user : s.world().users())
        if (user.id != b.host)
            return user.id;
    return 0;
}

const StandControlCommand liveGiftCommand(
    QStringLiteral("live-gift"), QStringLiteral("<broadcast id> [emoji] [label] [user id]"),
    QStringLiteral("a viewer sends the live a gift (\"gift.sent\" on its room channel)"), [](StandServer &s, const QStringList &args) {
        StandControlAnswer refusal;
        Broadcast *b = liveOfCommand(s, args, refusal);
        if (!b)
            return refusal;
        // The arguments go by position, so naming a sender means giving an emoji and a label
        // before the id.
        const qint64 sender = liveGuestOf(s, *b, args.value(3));
        QJsonObject gift{{"sender", livePerson(s, sender)}};
        // A key appears only if its argument was given, which lets the command also play a gift
        // without an emoji or label.
        if (args.size() > 1)
            gift.insert("emoji", args.at(1));
        if (args.size() > 2)
            gift.insert("label", args.at(2));
        // Stored as well as pushed, since the stats route takes gifts_count from this list.
        b->gifts.append(gift);
        StandRealtime::of(s).push(liveRoomChannel(b->id), QStringLiteral("gift.sent"), gift);
        return StandControlAnswer::done(QStringLiteral("user %1 sent a gift to live %2").arg(sender).arg(b->id));
    });

const StandControlCommand liveLikeCommand(
    QStringLiteral("live-like"), QStringLiteral("<broadcast id> [nocount] [user id]"),
    QStringLiteral("a viewer likes the live (\"like.sent\"; \"nocount\" leaves out \"likes_count\")"), [](StandServer &s, const QStringList &args) {
        StandControlAnswer refusal;
        Broadcast *b = liveOfCommand(s, args, refusal);
        if (!b)
            return refusal;
        const qint64 sender = liveGuestOf(s, *b, args.value(2));
        // The like is counted with "nocount" too; that word only keeps the number out of the
        // event, so the stats and the command's answer still show the rise.
        ++b->likes;
        QJsonObject like{{"sender", livePerson(s, sender)}};
        // Any second argument other than "nocount" leaves the number in, so a filler word there
        // allows a user id to follow as the third.
        if (args.value(1) != u"nocount")
            like.insert("likes_count", b->likes);
        StandRealtime::of(s).push(liveRoomChannel(b->id), QStringLiteral("like.sent"), like);
        return StandControlAnswer::done(QStringLiteral("live %1 has %2 likes").arg(b->id).arg(b->likes));
    });

const StandControlCommand liveJoinCommand(
    QStringLiteral("live-join"), QStringLiteral("<broadcast id> [user id]"),
    QStringLiteral("a viewer joins the live (\"viewer.joined\" on its room channel)"), [](StandServer &s, const QStringList &args) {
        StandControlAnswer refusal;
        Broadcast *b = liveOfCommand(s, args, refusal);
        if (!b)
            return refusal;
        const qint64 viewer = liveGuestOf(s, *b, args.value(1).isEmpty() ? QString() : args.value(1));
        // Without a named user, the next seeded user not yet watching comes in.
        qint64 joining = viewer;
        // An unnamed join looks for somebody new, where liveGuestOf would pick a current viewer.
        // With host 1 and viewer 2, the next seeded user, say 3, comes in. If all are watching
        // already, the earlier choice stands and the join below changes nothing.
        if (args.value(1).isEmpty())
            for (const StandWorld::User &user : s.world().users())
                if (user.id != b->host && !b->viewers.contains(user.id)) {
                    joining = user.id;
                    break;
                }
        liveViewerJoins(s, *b, joining);
        // The count is read after the join, so it shows whether the viewer was added.
        return StandControlAnswer::done(QStringLiteral("live %1 has %2 viewers").arg(b->id).arg(b->viewers.size()));
    });

} // namespace
