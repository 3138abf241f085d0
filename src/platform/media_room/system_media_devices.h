#pragma once

#include "platform/media_room/media_room.h"

// What this machine offers a media room: its audio outputs (the system's default first) and what
// can be shared of its desktop. Asked when a room is made, not at start-up: listing the audio
// devices asks the sound server. UI thread only (the screens are the GUI's).

[[nodiscard]] QList<MediaAudioOutput> systemAudioOutputs();

// The screens, by their names and sizes. Windows of other programs are not listed: on Linux the
// desktop hands out windows only through its own screen-cast portal, which makes its own choice.
[[nodiscard]] QList<MediaScreenSource> systemScreenSources();

// The id under which a media room offers the window `windowId` (a QWidget's winId()) of this
// display for sharing.
[[nodiscard]] QString windowScreenSourceId(quintptr windowId);
