#pragma once

#include <thread>

// The first widget given a text or shown asks Qt's accessibility bridge whether a screen reader
// listens, and the bridge connects to the session bus to find out, on the UI thread and before the
// first frame: a socket, its authentication and a round trip on a desktop, and where no bus
// address is set, libdbus starting dbus-launch to look for one (a fork of the whole process).
// Made right after the application object, this connects on a thread of its own while the first
// screen is composed; the bridge then takes the connection made, or waits for the rest of it.
class SessionBusWarmUp {
public:
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp &) = delete;
    SessionBusWarmUp &operator=(const SessionBusWarmUp &) = delete;

private:
    std::thread _connecting;
};
