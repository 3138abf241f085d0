#pragma once

#include <QJsonObject>

class FakeMediaHub;

// One script step for the fake media hub that comes from outside this process: the stand-in plays
// the other members of its calls this way. A step is {"op", "room", "identity", ...}:
//   "join" (with "name"), "leave";
//   "publish" and "unpublish" a "source" ("microphone", "camera", "screen_share"), "mute" one
//   ("muted": true or false);
//   "level" (audio "level", 0..1), "frame" (a flat "colour", "#rrggbb", of a "source"),
//   "data" (the text "data", sent as a data message from that member).
// Anything else, a step without a room or identity, or an unknown source is ignored: the hub holds
// only fake rooms, so a step can do no more than what a test could script. UI thread only.
void applyFakeMediaScript(FakeMediaHub &hub, const QJsonObject &step);
