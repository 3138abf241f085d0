#include "stand_livekit.h"

#include "livekit_signal.pb.h"
#include "platform/media_room/livekit/gst_runtime.h"
#include "stand_media_forwarder.h"
#include "stand_server.h"

#include <QDateTime>
#include <QSet>
#include <QUrlQuery>
#include <QWebSocket>

#include <vector>

namespace lk = corvessa::livekit;

namespace {

// The stand-in's own key pair for media tokens, like the realtime app key and secret.
const QString kStandLiveKitKey = QStringLiteral("corvessa-stand-media");
// The same pair signs the tokens handed out by token() and checks those that arrive, so a token
// signed with another secret does not pass.
const QString kStandLiveKitSecret = QStringLiteral("corvessa-stand-media-secret");

// Fully decoded, because the token is percent-encoded in the URL and has to be compared as it was
// issued.
QString liveKitTokenOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
}

// These names are what unpublishTrack compares its source argument with and what the `add_track`
// entries of the request log end in.
QString trackSourceName(lk::TrackSource source)
{
    switch (source) {
    case lk::CAMERA: return QStringLiteral("camera");
    case lk::MICROPHONE: return QStringLiteral("microphone");
    case lk::SCREEN_SHARE: return QStringLiteral("screen_share");
    case lk::SCREEN_SHARE_AUDIO: return QStringLiteral("screen_share_audio");
    default: return QStringLiteral("unknown");
    }
}

// The track ids (the msid's second half: the client's id of the track) of the media lines of
// `sdp` that send: a line made inactive or receive-only withdrew its track.
QSet<QString> sentTrackIds(const QString &sdp)
{
    // The SDP is read line by line, and a media section is judged only when the next `m=` line or
    // the end of the text closes it. A section with `a=msid:s1 cam` and no direction line yields
    // `cam`; the same section with `a=inactive` yields nothing, whichever of the two lines comes
    // first.
    QSet<QString> sent;
    QString track;
    bool sends = true;
    // Resetting `sends` to true follows SDP, where a section without a direction attribute is
    // sendrecv.
    const auto close = [&] {
        if (sends && !track.isEmpty())
            sent.insert(track);
        track.clear();
        sends = true;
    };
    for (const QString &line : sdp.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("m=")))
            close();
        else if (line.startsWith(QStringLiteral("a=msid:")))
            track = line.section(u' ', 1, 1);
        else if (line == u"a=inactive" || line == u"a=recvonly")
            sends = false;
    }
    // The last section has no `m=` line after it, so without this call its track would be missing
    // and would look withdrawn.
    close();
    return sent;
}

} // namespace

// One connected socket and what it published. onSocket fills this by position, so a field added or
// moved here has to be matched there.
struct StandLiveKit::Participant {
    QString sid;
    QString identity;
    QString name;
    QWebSocket *socket = nullptr;
    qint64 joinedAt = 0;
    std::vector<lk::TrackInfo> tracks;
    // Offers name tracks by the client's id, while the signalling messages use the sid;
    // withdrawUnsent needs this map to go from one to the other.
    QHash<QString, QString> trackCids; // track sid → the client's id of it
    // Tells a track that was sent and then stopped from one that was announced but has not
    // appeared in an offer yet.
    QSet<QString> offeredTracks;       // the track sids an offer has sent
};

// Made by the first join and kept when the last participant leaves, so a later join finds the same
// sid and forwarder.
struct StandLiveKit::Room {
    QString sid;
    QString name;
    std::vector<Participant> participants; // in the order they joined
    // Null only until the first join has finished, which is why the frame handlers use it
    // unchecked and the calls by room name test it.
    std::shared_ptr<StandMediaForwarder> media;
};

// Admission happens in two steps: admits decides during the upgrade, and onSocket takes over once
// the server reports the socket as accepted. The signal carries the path, so that sockets accepted
// for other paths are passed by.
StandLiveKit::StandLiveKit(StandServer &server) : StandMediaRooms(server), _server(server), _tokens(kStandLiveKitKey, kStandLiveKitSecret)
{
    server.acceptWebSockets(QStringLiteral("/rtc"), [this](const QUrl &url) { return admits(liveKitTokenOf(url)); });
    connect(&server, &StandServer::webSocketAccepted, this, [this](QWebSocket *socket, const QString &path) {
        if (path == u"/rtc")
            onSocket(socket);
    });
    // The media server's GStreamer starts with it, aside: built on the first join instead, its
    // plugin registry (seconds on a new machine) held up every socket of the stand-in meanwhile.
    GstRuntime::startInBackground();
}

StandLiveKit::~StandLiveKit() = default;

// Looks among direct children only and returns null when no media rooms were installed.
StandLiveKit *StandLiveKit::of(StandServer &server)
{
    return server.findChild<StandLiveKit *>(QString(), Qt::FindDirectChildrenOnly);
}

QString StandLiveKit::token(const QString &room, const QString &identity, const QString &name, qint64 validForSeconds) const
{
    return _tokens.issue({identity, name, room}, validForSeconds);
}

StandMediaRoomPass StandLiveKit::pass(const QString &room, const QString &identity, const QString &name) const
{
    return {QStringLiteral("ws://127.0.0.1:%1").arg(_server.port()), token(room, identity, name)};
}

// In the order they joined; an unknown room gives an empty list, the same as an empty one.
QStringList StandLiveKit::participants(const QString &room) const
{
    QStringList identities;
    const auto found = _rooms.constFind(room);
    if (found != _rooms.cend())
        for (const Participant &p : found->participants)
            identities.append(p.identity);
    return identities;
}

// Nothing stops two sockets from sharing an identity; the one that joined first is returned then.
QWebSocket *StandLiveKit::socketOf(const QString &room, const QString &identity) const
{
    const auto found = _rooms.constFind(room);
    if (found != _rooms.cend())
        for (const Participant &p : found->participants)
            if (p.identity == identity)
                return p.socket;
    return nullptr;
}

bool StandLiveKit::dropSocket(const QString &room, const QString &identity)
{
    QWebSocket *socket = socketOf(room, identity);
    // abort() ends the connection without a closing handshake or a leave message. The participant
    // is removed by the disconnected handler, not here.
    if (socket)
        socket->abort();
    return socket != nullptr;
}

// Sends the bytes as they are, so a test can deliver frames that send() would not build, such as
// ones that do not parse.
bool StandLiveKit::sendFrame(const QString &room, const QString &identity, const QByteArray &frame)
{
    QWebSocket *socket = socketOf(room, identity);
    if (socket)
        socket->sendBinaryMessage(frame);
    return socket != nullptr;
}

// Applies to joins from now on; participants already in the room stay. An empty reason refuses
// nothing, because an empty text means admitted in refusalOf.
void StandLiveKit::refuseJoins(const QString &room, const QString &reason, bool once)
{
    _refusedRooms.insert(room, {reason, once});
}

void StandLiveKit::allowJoins(const QString &room)
{
    _refusedRooms.remove(room);
}

// An invalid token is reported before a refused room is looked at. The result is empty when
// nothing stands against the join, as value() gives an empty reason for a room not listed.
QString StandLiveKit::refusalOf(const QString &token) const
{
    const auto checked = _tokens.check(token);
    if (const QString *refusal = std::get_if<QString>(&checked))
        return *refusal;
    return _refusedRooms.value(std::get<StandLiveKitGrant>(checked).room).reason;
}

// Not a plain query: a refusal set with `once` is used up here. The first token is turned away and
// the room opens again, so the next attempt succeeds.
bool StandLiveKit::admits(const QString &token)
{
    const QString refusal = refusalOf(token);
    if (refusal.isEmpty())
        return true;
    const auto checked = _tokens.check(token);
    // An invalid token holds no grant, so it leaves a one-time refusal in place for the next valid
    // one.
    if (const auto *grant = std::get_if<StandLiveKitGrant>(&checked); grant && _refusedRooms.value(grant->room).once) {
        _refusedRooms.remove(grant->room);
        // The client asks for the reason after the failed upgrade, when the room's entry is
        // already gone, so the reason is kept under the token.
        _spentRefusals.insert(token, refusal);
    }
    return false;
}

QString StandLiveKit::explainRefusal(const QString &token)
{
    const QString refusal = refusalOf(token);
    // A refusal still in force is repeated on each call, while a spent one is taken out and told
    // once.
    return refusal.isEmpty() ? _spentRefusals.take(token) : refusal;
}

// `reason` has to be the name of a DisconnectReason value, such as `UNKNOWN_REASON`. Another text,
// an unknown room or an empty one returns false and closes nothing.
bool StandLiveKit::closeRoom(const QString &room, const QString &reason)
{
    lk::DisconnectReason wireReason = lk::UNKNOWN_REASON;
    const auto found = _rooms.find(room);
    if (found == _rooms.end() || found->participants.empty() || !lk::DisconnectReason_Parse(reason.toStdString(), &wireReason))
        return false;
    lk::SignalResponse leave;
    leave.mutable_leave()->set_can_reconnect(false);
    leave.mutable_leave()->set_reason(wireReason);
    // depart erases from the participants vector, so the sockets are copied first rather than
    // looping over a list that shrinks.
    std::vector<QWebSocket *> sockets;
    for (const Participant &p : found->participants)
        sockets.push_back(p.socket);
    for (QWebSocket *socket : sockets) {
        send(socket, leave);
        // Leaving the room before the close makes the later disconnected signal find no
        // participant, so the departure is announced once.
        depart(socket);
        socket->close();
    }
    return true;
}

// Takes the first track of that source from the first participant with that identity, and tells
// both its owner and the others.
bool StandLiveKit::unpublishTrack(const QString &room, const QString &identity, const QString &source)
{
    const auto found = _rooms.find(room);
    if (found == _rooms.end())
        return false;
    for (Participant &p : found->participants) {
        if (p.identity != identity)
            continue;
        const auto track = std::find_if(p.tracks.begin(), p.tracks.end(), [&source](const lk::TrackInfo &t) { return trackSourceName(t.source()) == source; });
        if (track == p.tracks.end())
            return false;
        lk::SignalResponse unpublished;
        // The sid is read before the erase, which invalidates `track`.
        unpublished.mutable_track_unpublished()->set_track_sid(track->sid());
        p.tracks.erase(track);
        send(p.socket, unpublished);
        tellOthers(*found, p);
        return true;
    }
    return false;
}

bool StandLiveKit::losePackets(const QString &room, const QString &identity, int count)
{
    const auto found = _rooms.constFind(room);
    if (found == _rooms.cend() || !found->media)
        return false;
    // The forwarder counts by participant sid, so the identity is translated first.
    for (const Participant &p : found->participants)
        if (p.identity == identity)
            return found->media->losePackets(p.sid, count);
    return false;
}

// Zero stands for no requests as well as for an unknown room or participant.
int StandLiveKit::keyframeRequestsFrom(const QString &room, const QString &identity) const
{
    const auto found = _rooms.constFind(room);
    if (found == _rooms.cend() || !found->media)
        return 0;
    for (const Participant &p : found->participants)
        if (p.identity == identity)
            return found->media->keyframeRequestsFrom(p.sid);
    return 0;
}

// The order matters: the join answer goes out first and is filled before the newcomer enters the
// list, so `other_participants` does not contain the newcomer itself. Only then do the others hear
// of it and does the forwarder start, which may send frames over this socket.
void StandLiveKit::onSocket(QWebSocket *socket)
{
    const auto checked = _tokens.check(liveKitTokenOf(socket->requestUrl()));
    if (!std::holds_alternative<StandLiveKitGrant>(checked)) { // the token expired since the upgrade
        socket->abort();
        // The disconnected handler that normally deletes the socket is not connected yet, so it is
        // done here.
        socket->deleteLater();
        return;
    }
    const auto grant = std::get<StandLiveKitGrant>(checked);
    Room &room = _rooms[grant.room];
    // An empty sid marks a room that operator[] has just created. Rooms, participants and tracks
    // draw from one counter: if it stands at 1, the first join makes RM_1 and PA_2, and its first
    // track is TR_3.
    if (room.sid.isEmpty()) {
        room.sid = QStringLiteral("RM_%1").arg(_nextSid++);
        room.name = grant.room;
    }
    Participant joining{QStringLiteral("PA_%1").arg(_nextSid++), grant.identity, grant.name, socket, QDateTime::currentSecsSinceEpoch(), {}, {}, {}};

    lk::SignalResponse answer;
    lk::JoinResponse *join = answer.mutable_join();
    join->mutable_room()->set_sid(room.sid.toStdString());
    join->mutable_room()->set_name(room.name.toStdString());
    fillInfo(join->mutable_participant(), joining);
    // Overrides the ACTIVE that fillInfo sets; the others see the newcomer as ACTIVE through
    // tellOthers.
    join->mutable_participant()->set_state(lk::ParticipantInfo::JOINED);
    for (const Participant &other : room.participants)
        fillInfo(join->add_other_participants(), other);
    // Nothing listens at these: media will flow over host candidates on 127.0.0.1. They show
    // the client both kinds, a TURN server with its credentials.
    join->add_ice_servers()->add_urls("stun:127.0.0.1:3478");
    lk::ICEServer *turn = join->add_ice_servers();
    turn->add_urls("turn:127.0.0.1:3478?transport=udp");
    turn->set_username(grant.identity.toStdString());
    turn->set_credential("stand-turn");
    join->set_subscriber_primary(true);
    join->set_server_version("corvessa-stand");
    join->set_ping_interval(_pingIntervalS);
    join->set_ping_timeout(_pingTimeoutS);
    send(socket, answer);

    lk::SignalResponse refresh;
    refresh.set_refresh_token(token(grant.room, grant.identity, grant.name).toStdString());
    send(socket, refresh);

    room.participants.push_back(joining);
    tellOthers(room, joining);
    if (!room.media)
        room.media = std::make_shared<StandMediaForwarder>();
    // The callback holds the raw socket, so depart has to remove the participant from the
    // forwarder before the socket is deleted.
    room.media->addParticipant(joining.sid, joining.identity, [socket](const QByteArray &frame) { socket->sendBinaryMessage(frame); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &frame) { onFrame(socket, frame); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        depart(socket);
        socket->deleteLater();
    });
}

// The pointers lead into the room's vector and hold only until a participant is added or removed.
std::pair<StandLiveKit::Room *, StandLiveKit::Participant *> StandLiveKit::find(QWebSocket *socket)
{
    for (Room &room : _rooms)
        for (Participant &p : room.participants)
            if (p.socket == socket)
                return {&room, &p};
    return {nullptr, nullptr};
}

void StandLiveKit::onFrame(QWebSocket *socket, const QByteArray &frame)
{
    // No participant is found for a frame that arrives after depart, and it is dropped without a
    // record.
    const auto [room, participant] = find(socket);
    if (!participant)
        return;
    lk::SignalRequest request;
    if (!request.ParseFromArray(frame.constData(), static_cast<int>(frame.size()))) {
        record(participant->identity, QStringLiteral("unreadable"));
        return; // a server skips what it cannot read and keeps the connection
    }
    handle(*room, *participant, request);
}

// `participant` is a reference into the room's vector, so a case that removes it must not touch it
// afterwards.
void StandLiveKit::handle(Room &room, Participant &participant, const lk::SignalRequest &request)
{
    switch (request.message_case()) {
    case lk::SignalRequest::kOffer: {
        record(participant.identity, QStringLiteral("offer"));
        const QString sdp = QString::fromStdString(request.offer().sdp());
        // Done before the offer is forwarded, so the forwarder already knows which tracks ended
        // when it reads the new SDP.
        withdrawUnsent(room, participant, sdp);
        room.media->clientOffer(participant.sid, sdp);
        return;
    }
    case lk::SignalRequest::kAnswer:
        record(participant.identity, QStringLiteral("answer"));
        room.media->clientAnswer(participant.sid, QString::fromStdString(request.answer().sdp()));
        return;
    case lk::SignalRequest::kTrickle: {
        const bool subscriber = request.trickle().target() == lk::SUBSCRIBER;
        record(participant.identity, subscriber ? QStringLiteral("trickle subscriber") : QStringLiteral("trickle publisher"));
        room.media->clientCandidate(participant.sid, QString::fromStdString(request.trickle().candidateinit()), subscriber);
        return;
    }
    case lk::SignalRequest::kAddTrack: publishTrack(room, participant, request); return;
    case lk::SignalRequest::kMute: setMuted(room, participant, QString::fromStdString(request.mute().sid()), request.mute().muted()); return;
    case lk::SignalRequest::kPing: {
        record(participant.identity, QStringLiteral("ping"));
        // The ping is recorded even when unanswered, which lets a test see the client's pings
        // while it waits in vain for a pong.
        if (!_answersPings)
            return;
        lk::SignalResponse pong;
        pong.set_pong(request.ping());
        send(participant.socket, pong);
        return;
    }
    case lk::SignalRequest::kLeave: {
        record(participant.identity, QStringLiteral("leave"));
        // Copied because depart destroys the participant that holds the pointer.
        QWebSocket *socket = participant.socket;
        depart(socket); // the participant is gone from here on
        socket->close();
        return;
    }
    case lk::SignalRequest::MESSAGE_NOT_SET: record(participant.identity, QStringLiteral("unknown")); return;
    }
}

// Announces a track before its media exists: the sid is given out now, and the forwarder learns
// which client id it belongs to, so that the track can be recognised when an offer brings it.
void StandLiveKit::publishTrack(Room &room, Participant &participant, const lk::SignalRequest &request)
{
    const lk::AddTrackRequest &add = request.add_track();
    record(participant.identity, QStringLiteral("add_track ") + trackSourceName(add.source()));
    lk::TrackInfo track;
    track.set_sid(QStringLiteral("TR_%1").arg(_nextSid++).toStdString());
    track.set_type(add.type());
    track.set_name(add.name());
    track.set_muted(add.muted());
    track.set_width(add.width());
    track.set_height(add.height());
    track.set_disable_dtx(add.disable_dtx());
    track.set_source(add.source());
    track.set_mime_type(add.type() == lk::VIDEO ? "video/VP8" : "audio/opus");
    participant.tracks.push_back(track);
    participant.trackCids.insert(QString::fromStdString(track.sid()), QString::fromStdString(add.cid()));
    room.media->nameTrack(participant.sid, QString::fromStdString(add.cid()), QString::fromStdString(track.sid()));

    lk::SignalResponse published;
    published.mutable_track_published()->set_cid(add.cid());
    *published.mutable_track_published()->mutable_track() = track;
    send(participant.socket, published);
    tellOthers(room, participant);
}

void StandLiveKit::setMuted(Room &room, Participant &participant, const QString &trackSid, bool muted)
{
    record(participant.identity, QStringLiteral("mute %1 %2").arg(trackSid, muted ? QStringLiteral("on") : QStringLiteral("off")));
    // An unknown sid changes nothing and tells nobody, though the request is still recorded.
    for (lk::TrackInfo &track : participant.tracks) {
        if (QString::fromStdString(track.sid()) == trackSid) {
            track.set_muted(muted);
            tellOthers(room, participant);
            return;
        }
    }
}

// Compares the offer with the announced tracks. If TR_3 was in an earlier offer and this one sends
// only TR_4, TR_3 is withdrawn; a TR_5 that no offer has sent yet stays.
void StandLiveKit::withdrawUnsent(Room &room, Participant &participant, const QString &sdp)
{
    const QSet<QString> sent = sentTrackIds(sdp);
    // Collected first, since erasing inside the loop over `tracks` would invalidate it.
    std::vector<QString> withdrawn;
    for (const lk::TrackInfo &track : participant.tracks) {
        const QString sid = QString::fromStdString(track.sid());
        // A track asked for whose offer is still to come is not withdrawn.
        if (sent.contains(participant.trackCids.value(sid)))
            participant.offeredTracks.insert(sid);
        else if (participant.offeredTracks.contains(sid))
            withdrawn.push_back(sid);
    }
    if (withdrawn.empty())
        return;
    for (const QString &sid : withdrawn) {
        std::erase_if(participant.tracks, [&sid](const lk::TrackInfo &track) { return QString::fromStdString(track.sid()) == sid; });
        participant.trackCids.remove(sid);
        participant.offeredTracks.remove(sid);
        room.media->withdrawTrack(participant.sid, sid);
        lk::SignalResponse unpublished;
        unpublished.mutable_track_unpublished()->set_track_sid(sid.toStdString());
        send(participant.socket, unpublished);
    }
    // One update for all withdrawn tracks is enough, because it carries the full list of those
    // left.
    tellOthers(room, participant);
}

// Safe to repeat for the same socket: the second call finds no participant and returns.
void StandLiveKit::depart(QWebSocket *socket)
{
    const auto [room, participant] = find(socket);
    if (!participant)
        return;
    // A copy, because the erase below destroys the original while the others still have to be told
    // who left.
    const Participant gone = *participant;
    room->media->removeParticipant(gone.sid);
    std::erase_if(room->participants, [socket](const Participant &p) { return p.socket == socket; });
    tellOthers(*room, gone, true);
}

// Sends the participant's whole state rather than a change, and skips its own socket.
void StandLiveKit::tellOthers(const Room &room, const Participant &participant, bool departed) const
{
    lk::SignalResponse update;
    lk::ParticipantInfo *info = update.mutable_update()->add_participants();
    fillInfo(info, participant);
    if (departed)
        info->set_state(lk::ParticipantInfo::DISCONNECTED);
    for (const Participant &other : room.participants)
        if (other.socket != participant.socket)
            send(other.socket, update);
}

void StandLiveKit::fillInfo(lk::ParticipantInfo *info, const Participant &participant)
{
    info->set_sid(participant.sid.toStdString());
    info->set_identity(participant.identity.toStdString());
    info->set_name(participant.name.toStdString());
    info->set_state(lk::ParticipantInfo::ACTIVE);
    info->set_joined_at(participant.joinedAt);
    for (const lk::TrackInfo &track : participant.tracks)
        *info->add_tracks() = track;
}

void StandLiveKit::send(QWebSocket *socket, const lk::SignalResponse &response)
{
    socket->sendBinaryMessage(QByteArray::fromStdString(response.SerializeAsString()));
}

void StandLiveKit::record(const QString &identity, const QString &request)
{
    _requests[identity].append(request);
    // Emitted after the append, so a slot that reads the log finds this request in it.
    Q_EMIT requestReceived(identity, request);
}
