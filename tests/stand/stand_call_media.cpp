// Commands and steps that play the media of the other side of a call: group members with video and
// voice, the other party muting, and the other party asking to switch to video.
#include "realtime_server.h"
#include "stand_call_media.h"
#include "stand_call_peers.h"
#include "stand_calls.h"
#include "stand_control.h"
#include "stand_media_rooms.h"
#include "stand_server.h"

#include <QColor>
#include <QJsonArray>

namespace {

// The fake steps and the pass for a real room both take the name from here, so session 501 is
// "call_501" in either mode. The reply of the answer command spells out the same pattern and has
// to change with it.
QString mediaRoomOf(qint64 sessionId)
{
    return QStringLiteral("call_%1").arg(sessionId);
}

// Distinct, steady colours for the members' pictures.
QString mediaMemberColour(int index)
{
    // Steps of 47 degrees keep neighbours apart: indexes 0, 1, 2 give hues 0, 47, 94, and index 8
    // wraps from 376 to 16. As 47 and 360 share no factor, a hue comes back only after 360
    // indexes.
    return QColor::fromHsv((index * 47) % 360, 150, 200).name();
}

StandControlAnswer callMediaMute(StandServer &s, const QStringList &args)
{
    const std::optional<StandCallWorld::ClientCall> call = StandCallWorld::clientCall(s);
    if (!call)
        return StandControlAnswer::refused(QStringLiteral("the signed-in user is in no call"));
    // Anything but "off" mutes, a missing argument included.
    const bool muted = args.value(0) != u"off";
    StandCallMedia::step(s, call->client,
                         QJsonObject{{"op", "mute"}, {"room", mediaRoomOf(call->sessionId)}, {"identity", QString::number(call->other)}, {"source", "microphone"}, {"muted", muted}});
    return StandControlAnswer::done(QStringLiteral("user %1 %2 the microphone (session %3)").arg(call->other).arg(muted ? "muted" : "unmuted").arg(call->sessionId));
}

// Both copies, as a peer sends them: the call signal and the room's data message. The client
// takes the first and drops the other.
StandControlAnswer callMediaVideoRequest(StandServer &s, const QStringList &args)
{
    const std::optional<StandCallWorld::ClientCall> call = StandCallWorld::clientCall(s);
    if (!call)
        return StandControlAnswer::refused(QStringLiteral("the signed-in user is in no call"));
    const auto other = s.world().userById(call->other);
    // The words are joined with spaces, so a name of several words needs no quoting. Without
    // arguments the stored name is used, or an empty one if the user is unknown.
    const QString name = args.isEmpty() ? (other ? other->name : QString()) : args.join(u' ');
    const QJsonObject &session = s.world().calls.sessions[call->sessionId];
    // The session id goes out as a string here, whereas the signals of the call commands carry a
    // number. The same name is put into both copies.
    StandCallWorld::relay(s, session, call->other,
                          QJsonObject{{"type", "video-upgrade-request"}, {"session_id", QString::number(call->sessionId)}, {"requester_name", name}});
    StandCallMedia::step(s, call->client,
                         QJsonObject{{"op", "data"}, {"room", mediaRoomOf(call->sessionId)}, {"identity", QString::number(call->other)},
                                     {"data", QStringLiteral("VIDEO_UPGRADE_REQUEST:") + name}});
    return StandControlAnswer::done(QStringLiteral("user %1 asks to switch to video as \"%2\" (session %3)").arg(call->other).arg(name).arg(call->sessionId));
}

const StandControlCommand muteCommand("mute", "[off]", "the other side of the user's call mutes (or unmutes) the microphone", callMediaMute);
const StandControlCommand videoRequestCommand("video-request", "[name]", "the other side asks to switch the call to video (signal and data message)",
                                              callMediaVideoRequest);

} // namespace

// All fake media actions in this file leave through here as an event to one client. Nothing is
// recorded, so code that brings people in has to note them itself, as enterCallMedia does.
void StandCallMedia::step(StandServer &s, qint64 client, const QJsonObject &step)
{
    StandRealtime::of(s).push(QStringLiteral("private-user.%1").arg(client), QStringLiteral("FakeMediaScript"), step);
}

namespace {

// One person the stand-in plays enters the call's media room: camera and microphone on, a picture
// of `colour` and an audio `level`. Noted in the session, so that the end of the call takes them
// out again.
void enterCallMedia(StandServer &s, QJsonObject &session, qint64 client, const QString &identity, const QString &name, const QString &colour, double level)
{
    const QString room = mediaRoomOf(session.value("id").toInteger());
    const auto stepFor = [&](const char *op) { return QJsonObject{{"op", op}, {"room", room}, {"identity", identity}}; };
    QJsonObject join = stepFor("join");
    join.insert("name", name);
    // The order follows that of a real participant: join the room, publish both sources, and only
    // then send a picture and a level for them.
    StandCallMedia::step(s, client, join);
    for (const char *source : {"microphone", "camera"}) {
        QJsonObject publish = stepFor("publish");
        publish.insert("source", source);
        StandCallMedia::step(s, client, publish);
    }
    QJsonObject frame = stepFor("frame");
    frame.insert("source", "camera");
    frame.insert("colour", colour);
    StandCallMedia::step(s, client, frame);
    QJsonObject audio = stepFor("level");
    audio.insert("level", level);
    StandCallMedia::step(s, client, audio);
    QJsonArray people = session.value("media_people").toArray();
    // Someone who enters twice, for instance when the answer command is repeated, is noted once,
    // so leaveCall sends a single leave for them.
    if (!people.contains(identity))
        people.append(identity);
    session.insert("media_people", people);
    // leaveCall is given nothing but the session, so the client whose hub plays these people must
    // be remembered in it.
    session.insert("media_client", client);
}

} // namespace

QString StandCallMedia::joinGroupCall(StandServer &s, qint64 sessionId, qint64 client, int count)
{
    QJsonObject &session = s.world().calls.sessions[sessionId];
    const qint64 groupId = session.value("group_id").toInteger();
    const StandChatWorld::Chat *group = s.world().chats().chat(StandChatWorld::Kind::Group, groupId);
    QList<QPair<QString, QString>> people; // identity, name
    // An unknown group gives an empty list, and guests then fill all the places. For members 2, 3,
    // 4, client 2 and a count of 5, the people are 3, 4 and guest-1 to guest-3.
    for (const qint64 member : group ? group->members : QList<qint64>{}) {
        if (member == client || people.size() >= count)
            continue;
        const auto user = s.world().userById(member);
        people.append({QString::number(member), user ? user->name : QString()});
        // Only members join the session itself; guests have no user id and exist just in the media
        // room.
        StandCallWorld::join(session, member);
    }
    for (int guest = 1; people.size() < count; ++guest)
        people.append({QStringLiteral("guest-%1").arg(guest), QStringLiteral("Guest %1").arg(guest)});
    session.insert("status", "ongoing");
    // The first person is clearly the loudest at 0.8. The rest cycle through low levels: 0.05,
    // 0.10 and 0.15 for indexes 1 to 3, silence for 4, then 0.05 again.
    for (int i = 0; i < people.size(); ++i)
        enterCallMedia(s, session, client, people.at(i).first, people.at(i).second, mediaMemberColour(i), i == 0 ? 0.8 : 0.05 * (i % 4));
    return QStringLiteral("%1 joined with video").arg(people.size());
}

QString StandCallMedia::answerCall(StandServer &s, qint64 sessionId, qint64 client, qint64 person)
{
    QJsonObject &session = s.world().calls.sessions[sessionId];
    // The person joins the session before any media is tried and in both modes, so a media failure
    // does not undo the answer.
    StandCallWorld::join(session, person);
    const auto user = s.world().userById(person);
    const QString name = user ? user->name : QString();
    // Real rooms return here without noting anyone in the session, since the peer process is
    // tracked by session id instead. leaveCall branches on the same option to match.
    if (s.options().media == u"real")
        return StandCallPeers::of(s).join(sessionId, StandMediaRooms::passFor(s, mediaRoomOf(sessionId), person, name));
    enterCallMedia(s, session, client, QString::number(person), name, mediaMemberColour(int(person)), 0.6);
    return {};
}

void StandCallMedia::leaveCall(StandServer &s, const QJsonObject &session)
{
    if (s.options().media == u"real") {
        StandCallPeers::of(s).leave(session.value("id").toInteger());
        return;
    }
    const qint64 client = session.value("media_client").toInteger();
    const QString room = mediaRoomOf(session.value("id").toInteger());
    // A call nobody entered has no such list, so the loop sends nothing.
    for (const QJsonValue &identity : session.value("media_people").toArray())
        step(s, client, QJsonObject{{"op", "leave"}, {"room", room}, {"identity", identity.toString()}});
}
