#pragma once

using GMainContext = struct _GMainContext;

// GStreamer for the real media room: initialised once, with a GLib main loop on a thread of its
// own that serves the pipelines' buses, so nothing of GStreamer's waits on (or blocks) the UI
// thread. Results travel to the UI thread by queued calls.
namespace GstRuntime {

// Initialises GStreamer and starts the loop's thread, once; true when the elements a WebRTC
// room needs (webrtcbin, nice, dtls, srtp, sctp, opus, vp8) are installed.
bool ensureStarted();
// The context the loop runs; attach bus watches and timeouts to it.
[[nodiscard]] GMainContext *context();
// The names of the missing elements, empty when all are there.
[[nodiscard]] const char *missingElements();

} // namespace GstRuntime
