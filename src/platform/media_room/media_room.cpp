/*
 * Gives room states and disconnect reasons their text names, and finds a participant's publication
 * by its source.
 */
#include "platform/media_room/media_room.h"

QString mediaRoomStateName(MediaRoomState state)
{
    switch (state) {
    case MediaRoomState::Disconnected:
        return QStringLiteral("disconnected");
    case MediaRoomState::Connecting:
        return QStringLiteral("connecting");
    case MediaRoomState::Connected:
        return QStringLiteral("connected");
    case MediaRoomState::Reconnecting:
        return QStringLiteral("reconnecting");
    }
    // The switch has no default, so a compiler can warn about a new enumerator without a name. A
    // value outside the enum ends here with a null string.
    return {};
}

QString mediaDisconnectReasonName(MediaDisconnectReason reason)
{
    switch (reason) {
    case MediaDisconnectReason::ClientInitiated:
        return QStringLiteral("client_initiated");
    case MediaDisconnectReason::ServerShutdown:
        return QStringLiteral("server_shutdown");
    case MediaDisconnectReason::ParticipantRemoved:
        return QStringLiteral("participant_removed");
    case MediaDisconnectReason::RoomDeleted:
        return QStringLiteral("room_deleted");
    case MediaDisconnectReason::ConnectionLost:
        return QStringLiteral("connection_lost");
    case MediaDisconnectReason::JoinFailure:
        return QStringLiteral("join_failure");
    case MediaDisconnectReason::Unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

std::optional<MediaTrackPublication> MediaParticipant::publication(MediaTrackSource source) const
{
    // The first match in list order wins, and the caller gets a copy that does not follow later
    // changes. With a microphone and a camera published, asking for ScreenShare gives none.
    for (const MediaTrackPublication &p : publications)
        if (p.source == source)
            return p;
    return std::nullopt;
}
