#pragma once

// Names the local time zone once for the C library when the environment does not (most
// desktops leave TZ unset). Without it glibc looks at /etc/localtime again on every conversion to
// local time, and reading a page of cached messages converts each of their dates. Call before the
// first conversion; a later change of the system's zone shows after the next start.
namespace LocalTimeZone {
void pin();
}
