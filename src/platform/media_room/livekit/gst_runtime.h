#pragma once

#include <QCoroTask>

using GMainContext = struct _GMainContext;

// GStreamer for the real media room: initialised once, with a GLib main loop on a thread of its
// own that serves the pipelines' buses, so nothing of GStreamer's waits on (or blocks) the UI
// thread. Results travel to the UI thread by queued calls.
namespace GstRuntime {

// Initialises GStreamer and starts the loop's thread, once; true when the elements a WebRTC
// room needs (webrtcbin, nice, dtls, srtp, sctp, opus, vp8) are installed. The first start may
// have to build GStreamer's plugin registry (a new user, a GStreamer update), and makes the
// process's DTLS certificate, which take seconds: a thread that must stay responsive meanwhile
// awaits started() instead.
bool ensureStarted();
// Begins ensureStarted() on a thread of its own, once, and returns at once.
void startInBackground();
// Completes with ensureStarted()'s answer, which was worked out on a thread of its own.
[[nodiscard]] QCoro::Task<bool> started();
// The context the loop runs; attach bus watches and timeouts to it.
[[nodiscard]] GMainContext *context();
// The names of the missing elements, empty when all are there.
[[nodiscard]] const char *missingElements();

} // namespace GstRuntime
