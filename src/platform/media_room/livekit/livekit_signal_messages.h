#pragma once

#include "platform/media_room/media_room.h"

#include <QList>
#include <QString>

#include <variant>

// The signalling messages of a LiveKit media room as this client reads and writes them, in the
// media room's own types; LiveKitSignalCodec turns them into the protocol's bytes and back.

// The protocol version this client announces. It handles what versions up to 7 ask of a client
// (protobuf frames, data packets, the subscriber connection as the primary one, unpublished
// tracks) and nothing later; a server adds features for higher numbers, so it names no more.
inline constexpr int kLiveKitProtocolVersion = 7;

// Which of the two peer connections an offer, answer or ICE candidate belongs to.
enum class LiveKitSignalTarget { Publisher, Subscriber };

struct LiveKitSessionDescription {
    QString type; // "offer" or "answer"
    QString sdp;
    friend bool operator==(const LiveKitSessionDescription &, const LiveKitSessionDescription &) = default;
};

struct LiveKitTrickle {
    QString candidateInit; // the candidate as JSON text: candidate, sdpMid, sdpMLineIndex
    LiveKitSignalTarget target = LiveKitSignalTarget::Publisher;
    friend bool operator==(const LiveKitTrickle &, const LiveKitTrickle &) = default;
};

// Asks the server to take a track this side is about to publish; `cid` comes back in the answer.
struct LiveKitAddTrack {
    QString cid;
    QString name;
    MediaTrackKind kind = MediaTrackKind::Audio;
    MediaTrackSource source = MediaTrackSource::Unknown;
    quint32 width = 0;
    quint32 height = 0;
    bool muted = false;
    bool disableDtx = false;
};

struct LiveKitJoin {
    QString roomSid;
    QString roomName;
    MediaParticipant participant; // this side, as the server sees it
    QList<MediaParticipant> otherParticipants;
    QList<MediaIceServer> iceServers;
    bool subscriberPrimary = false;
    int pingIntervalS = 0; // 0: the server wants no pings
    int pingTimeoutS = 0;
    QString serverVersion;
};

// Who joined or changed (present) and who left (departed) since the last update.
struct LiveKitParticipantUpdate {
    QList<MediaParticipant> present;
    QList<MediaParticipant> departed;
};

struct LiveKitTrackPublished {
    QString cid;
    MediaTrackPublication track;
    QString name;
};

struct LiveKitLeave {
    bool canReconnect = false;
    MediaDisconnectReason reason = MediaDisconnectReason::Unknown;
};

struct LiveKitMute {
    QString trackSid;
    bool muted = false;
};

// One decoded server frame. `kind` names the payload: a token for RefreshToken, a track sid for
// TrackUnpublished, the pong's time for Pong; nothing for Unknown (a message this client does
// not handle, skipped).
struct LiveKitSignalResponse {
    enum class Kind { Join, Answer, Offer, Trickle, Update, TrackPublished, TrackUnpublished, Leave, Mute, RefreshToken, Pong, Unknown };
    Kind kind = Kind::Unknown;
    std::variant<std::monostate, LiveKitJoin, LiveKitSessionDescription, LiveKitTrickle, LiveKitParticipantUpdate, LiveKitTrackPublished, LiveKitLeave,
                 LiveKitMute, QString, qint64>
        payload;
};
