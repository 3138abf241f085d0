#pragma once

class MediaRoom;

// The media module's entry point (libcorvessa_media.so, loaded by makeRealMediaRoom the first time
// a call joins a real room): the room over GStreamer's WebRTC stack and its signalling protocol,
// which start-up never maps.

// A new real media room on the system's clock; the caller owns it. UI thread only.
extern "C" MediaRoom *corvessa_media_open_room();
using MediaOpenRoom = decltype(corvessa_media_open_room);
