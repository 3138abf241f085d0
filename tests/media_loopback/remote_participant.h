#pragma once

#include "platform/media_room/media_room.h"

#include <QString>

#include <optional>

// The participant `identity` as `room` sees them, if they are in it.
inline std::optional<MediaParticipant> remoteParticipant(const MediaRoom &room, const QString &identity)
{
    for (const MediaParticipant &p : room.remoteParticipants())
        if (p.identity == identity)
            return p;
    return std::nullopt;
}
