#include "platform/media_room/livekit/livekit_signal_codec.h"

#include "livekit_signal.pb.h"

namespace lk = corvessa::livekit;

namespace {

std::string toWire(const QString &text)
{
    return text.toStdString();
}

QString fromWire(const std::string &text)
{
    return QString::fromStdString(text);
}

QByteArray frameOf(const google::protobuf::MessageLite &message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

lk::TrackType wireTrackType(MediaTrackKind kind)
{
    switch (kind) {
    case MediaTrackKind::Audio: return lk::AUDIO;
    case MediaTrackKind::Video: return lk::VIDEO;
    case MediaTrackKind::Data: return lk::DATA;
    }
    return lk::AUDIO;
}

MediaTrackKind trackKindOf(lk::TrackType type)
{
    switch (type) {
    case lk::VIDEO: return MediaTrackKind::Video;
    case lk::DATA: return MediaTrackKind::Data;
    default: return MediaTrackKind::Audio;
    }
}

lk::TrackSource wireTrackSource(MediaTrackSource source)
{
    switch (source) {
    case MediaTrackSource::Camera: return lk::CAMERA;
    case MediaTrackSource::Microphone: return lk::MICROPHONE;
    case MediaTrackSource::ScreenShare: return lk::SCREEN_SHARE;
    case MediaTrackSource::ScreenShareAudio: return lk::SCREEN_SHARE_AUDIO;
    case MediaTrackSource::Unknown: return lk::UNKNOWN;
    }
    return lk::UNKNOWN;
}

MediaTrackSource trackSourceOf(lk::TrackSource source)
{
    switch (source) {
    case lk::CAMERA: return MediaTrackSource::Camera;
    case lk::MICROPHONE: return MediaTrackSource::Microphone;
    case lk::SCREEN_SHARE: return MediaTrackSource::ScreenShare;
    case lk::SCREEN_SHARE_AUDIO: return MediaTrackSource::ScreenShareAudio;
    default: return MediaTrackSource::Unknown;
    }
}

lk::DisconnectReason wireDisconnectReason(MediaDisconnectReason reason)
{
    switch (reason) {
    case MediaDisconnectReason::ClientInitiated: return lk::CLIENT_INITIATED;
    case MediaDisconnectReason::ServerShutdown: return lk::SERVER_SHUTDOWN;
    case MediaDisconnectReason::ParticipantRemoved: return lk::PARTICIPANT_REMOVED;
    case MediaDisconnectReason::RoomDeleted: return lk::ROOM_DELETED;
    case MediaDisconnectReason::JoinFailure: return lk::JOIN_FAILURE;
    case MediaDisconnectReason::ConnectionLost:
    case MediaDisconnectReason::Unknown: return lk::UNKNOWN_REASON;
    }
    return lk::UNKNOWN_REASON;
}

MediaDisconnectReason disconnectReasonOf(lk::DisconnectReason reason)
{
    switch (reason) {
    case lk::CLIENT_INITIATED: return MediaDisconnectReason::ClientInitiated;
    case lk::SERVER_SHUTDOWN: return MediaDisconnectReason::ServerShutdown;
    // Another connection took this identity: to this side, it was removed.
    case lk::DUPLICATE_IDENTITY:
    case lk::PARTICIPANT_REMOVED: return MediaDisconnectReason::ParticipantRemoved;
    case lk::ROOM_DELETED: return MediaDisconnectReason::RoomDeleted;
    case lk::JOIN_FAILURE: return MediaDisconnectReason::JoinFailure;
    default: return MediaDisconnectReason::Unknown;
    }
}

LiveKitSignalTarget targetOf(lk::SignalTarget target)
{
    return target == lk::SUBSCRIBER ? LiveKitSignalTarget::Subscriber : LiveKitSignalTarget::Publisher;
}

MediaTrackPublication publicationOf(const lk::TrackInfo &track)
{
    MediaTrackPublication publication;
    publication.sid = fromWire(track.sid());
    publication.kind = trackKindOf(track.type());
    publication.source = trackSourceOf(track.source());
    publication.muted = track.muted();
    return publication;
}

MediaParticipant participantOf(const lk::ParticipantInfo &info)
{
    MediaParticipant participant;
    participant.sid = fromWire(info.sid());
    participant.identity = fromWire(info.identity());
    participant.name = fromWire(info.name());
    for (const lk::TrackInfo &track : info.tracks())
        participant.publications.append(publicationOf(track));
    return participant;
}

MediaIceServer iceServerOf(const lk::ICEServer &server)
{
    MediaIceServer ice;
    for (const std::string &url : server.urls())
        ice.urls.append(fromWire(url));
    if (!server.username().empty())
        ice.username = fromWire(server.username());
    if (!server.credential().empty())
        ice.credential = fromWire(server.credential());
    return ice;
}

LiveKitJoin joinOf(const lk::JoinResponse &join)
{
    LiveKitJoin out;
    out.roomSid = fromWire(join.room().sid());
    out.roomName = fromWire(join.room().name());
    out.participant = participantOf(join.participant());
    for (const lk::ParticipantInfo &other : join.other_participants())
        out.otherParticipants.append(participantOf(other));
    for (const lk::ICEServer &server : join.ice_servers())
        out.iceServers.append(iceServerOf(server));
    out.subscriberPrimary = join.subscriber_primary();
    out.pingIntervalS = join.ping_interval();
    out.pingTimeoutS = join.ping_timeout();
    out.serverVersion = fromWire(join.server_version());
    return out;
}

LiveKitParticipantUpdate updateOf(const lk::ParticipantUpdate &update)
{
    LiveKitParticipantUpdate out;
    for (const lk::ParticipantInfo &info : update.participants())
        (info.state() == lk::ParticipantInfo::DISCONNECTED ? out.departed : out.present).append(participantOf(info));
    return out;
}

LiveKitSessionDescription descriptionOf(const lk::SessionDescription &description)
{
    return {fromWire(description.type()), fromWire(description.sdp())};
}

void fillDescription(lk::SessionDescription *wire, const LiveKitSessionDescription &description)
{
    wire->set_type(toWire(description.type));
    wire->set_sdp(toWire(description.sdp));
}

} // namespace

namespace LiveKitSignalCodec {

QByteArray offer(const LiveKitSessionDescription &description)
{
    lk::SignalRequest request;
    fillDescription(request.mutable_offer(), description);
    return frameOf(request);
}

QByteArray answer(const LiveKitSessionDescription &description)
{
    lk::SignalRequest request;
    fillDescription(request.mutable_answer(), description);
    return frameOf(request);
}

QByteArray trickle(const LiveKitTrickle &candidate)
{
    lk::SignalRequest request;
    lk::TrickleRequest *wire = request.mutable_trickle();
    wire->set_candidateinit(toWire(candidate.candidateInit));
    wire->set_target(candidate.target == LiveKitSignalTarget::Subscriber ? lk::SUBSCRIBER : lk::PUBLISHER);
    return frameOf(request);
}

QByteArray addTrack(const LiveKitAddTrack &track)
{
    lk::SignalRequest request;
    lk::AddTrackRequest *wire = request.mutable_add_track();
    wire->set_cid(toWire(track.cid));
    wire->set_name(toWire(track.name));
    wire->set_type(wireTrackType(track.kind));
    wire->set_source(wireTrackSource(track.source));
    wire->set_width(track.width);
    wire->set_height(track.height);
    wire->set_muted(track.muted);
    wire->set_disable_dtx(track.disableDtx);
    return frameOf(request);
}

QByteArray mute(const QString &trackSid, bool muted)
{
    lk::SignalRequest request;
    request.mutable_mute()->set_sid(toWire(trackSid));
    request.mutable_mute()->set_muted(muted);
    return frameOf(request);
}

QByteArray leave(MediaDisconnectReason reason)
{
    lk::SignalRequest request;
    request.mutable_leave()->set_reason(wireDisconnectReason(reason));
    return frameOf(request);
}

QByteArray ping(qint64 timestampMs)
{
    lk::SignalRequest request;
    request.set_ping(timestampMs);
    return frameOf(request);
}

std::optional<LiveKitSignalResponse> decodeResponse(const QByteArray &frame)
{
    lk::SignalResponse wire;
    if (!wire.ParseFromArray(frame.constData(), static_cast<int>(frame.size())))
        return std::nullopt;
    using Kind = LiveKitSignalResponse::Kind;
    LiveKitSignalResponse out;
    switch (wire.message_case()) {
    case lk::SignalResponse::kJoin: out = {Kind::Join, joinOf(wire.join())}; break;
    case lk::SignalResponse::kAnswer: out = {Kind::Answer, descriptionOf(wire.answer())}; break;
    case lk::SignalResponse::kOffer: out = {Kind::Offer, descriptionOf(wire.offer())}; break;
    case lk::SignalResponse::kTrickle:
        out = {Kind::Trickle, LiveKitTrickle{fromWire(wire.trickle().candidateinit()), targetOf(wire.trickle().target())}};
        break;
    case lk::SignalResponse::kUpdate: out = {Kind::Update, updateOf(wire.update())}; break;
    case lk::SignalResponse::kTrackPublished:
        out = {Kind::TrackPublished, LiveKitTrackPublished{fromWire(wire.track_published().cid()), publicationOf(wire.track_published().track()),
                                                           fromWire(wire.track_published().track().name())}};
        break;
    case lk::SignalResponse::kTrackUnpublished: out = {Kind::TrackUnpublished, fromWire(wire.track_unpublished().track_sid())}; break;
    case lk::SignalResponse::kLeave: out = {Kind::Leave, LiveKitLeave{wire.leave().can_reconnect(), disconnectReasonOf(wire.leave().reason())}}; break;
    case lk::SignalResponse::kMute: out = {Kind::Mute, LiveKitMute{fromWire(wire.mute().sid()), wire.mute().muted()}}; break;
    case lk::SignalResponse::kRefreshToken: out = {Kind::RefreshToken, fromWire(wire.refresh_token())}; break;
    case lk::SignalResponse::kPong: out = {Kind::Pong, qint64(wire.pong())}; break;
    case lk::SignalResponse::MESSAGE_NOT_SET: break;
    }
    return out;
}

QByteArray userDataPacket(const QByteArray &payload, const QString &identity)
{
    lk::DataPacket packet;
    packet.set_kind(lk::DataPacket::RELIABLE);
    packet.set_participant_identity(toWire(identity));
    lk::UserPacket *user = packet.mutable_user();
    user->set_payload(payload.constData(), static_cast<size_t>(payload.size()));
    user->set_participant_identity(toWire(identity));
    return frameOf(packet);
}

std::optional<UserData> decodeUserData(const QByteArray &packet)
{
    lk::DataPacket wire;
    if (!wire.ParseFromArray(packet.constData(), static_cast<int>(packet.size())) || !wire.has_user())
        return std::nullopt;
    const std::string &payload = wire.user().payload();
    QString sender = fromWire(wire.participant_identity());
    if (sender.isEmpty())
        sender = fromWire(wire.user().participant_identity());
    return UserData{QByteArray(payload.data(), static_cast<qsizetype>(payload.size())), sender};
}

} // namespace LiveKitSignalCodec
