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
// `person` answers the call `sessionId` of `client` as a person would: joins the call and its
// media room, microphone and camera on, with a tone and a picture of their own colour. In fake
// rooms the client's hub plays them (a steady audio level, a flat picture); in real rooms
// (`--media real`) a corvessa-stand-peer process joins for them. Empty when they joined the
// room, else why they could not.
QString answerCall(StandServer &s, qint64 sessionId, qint64 client, qint64 person);
// The people the stand-in played in the room of the ended `session` leave it.
void leaveCall(StandServer &s, const QJsonObject &session);
} // namespace StandCallMedia
