#pragma once

#include <QJsonObject>
#include <QString>

class StandServer;

// The media side of the stand-in's calls: the other members of a call join the client's fake
// media room, publish, speak, mute and send data there. The client's fake media hub plays each
// step, told as a "FakeMediaScript" event on the client's user channel.
namespace StandCallMedia {
// One step ({"op", "room", "identity", ...}; see src/platform/media_room/fake_media_script.h).
void step(StandServer &s, qint64 client, const QJsonObject &step);
// `count` people join the group call `sessionId` with camera and microphone on, a picture of
// their own colour and an audio level each: the group's members first (not `client`), then
// guests. They count as the session's participants. Says who joined.
QString joinGroupCall(StandServer &s, qint64 sessionId, qint64 client, int count);
} // namespace StandCallMedia
