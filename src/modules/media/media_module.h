#pragma once

class MediaRoom;
struct MediaDeviceStandIns;

// The media module's entry point (libcorvessa_media.so, loaded by makeRealMediaRoom the first time
// a call joins a real room): the room over GStreamer's WebRTC stack and its signalling protocol,
// which start-up never maps.

// A new real media room on the system's clock, capturing and playing `standIns` in place of the
// devices they stand for; the caller owns it. UI thread only.
extern "C" MediaRoom *corvessa_media_open_room(const MediaDeviceStandIns *standIns);
using MediaOpenRoom = decltype(corvessa_media_open_room);
