#pragma once

#include "platform/media_room/media_room.h"

#include <QRect>

#include <optional>

// What a screen share of this desktop can capture through X11 (ximagesrc): the screens Qt knows
// ("screen:<n>", as systemScreenSources() lists them) and the windows the window manager lists in
// _NET_CLIENT_LIST ("window:0x<id>"). A Wayland session hands out neither: its desktop shares only
// through its own screen-cast portal. UI thread only; each call asks the X server afresh.
namespace X11ScreenCapture {

// Why nothing can be shared here, in words for a person (a Wayland session, no X display, no
// ximagesrc); nothing when the X server can be captured.
[[nodiscard]] std::optional<QString> unavailable();

// The screens, then the windows with a title; empty where unavailable().
[[nodiscard]] QList<MediaScreenSource> sources();

// The part of the X server a source id captures: a window, or an area of the root window (a null
// area is the whole root), and its size in pixels.
struct Area {
    quint32 window = 0; // 0: the root window
    QRect crop;
    QSize size;
};
// The area of `sourceId`; throws MediaRoomException when it names nothing (a window that closed).
[[nodiscard]] Area areaOf(const QString &sourceId);

} // namespace X11ScreenCapture
