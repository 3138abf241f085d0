#pragma once

// How the host page came to its live. `started`: the user started it just now from this program,
// so the page owns it, and a live the page cannot get going (or leaves before it does) is ended at
// the service rather than left listed without its host. `rejoined`: one of the user's lives
// already running, which may be hosted from elsewhere, so the page never ends it on a failure.
enum class LiveHostEntry { started, rejoined };
