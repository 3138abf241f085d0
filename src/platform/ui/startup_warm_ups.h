#pragma once

#include <functional>
#include <thread>
#include <utility>

// Work the first screen would otherwise do on the UI thread, started early on a thread of its own.
// Waited for by wait(), or at the latest when it goes.
class WarmUpThread {
public:
    explicit WarmUpThread(std::function<void()> work) : _working(std::move(work)) {}
    ~WarmUpThread() { wait(); }
    WarmUpThread(const WarmUpThread &) = delete;
    WarmUpThread &operator=(const WarmUpThread &) = delete;

    void wait()
    {
        if (_working.joinable())
            _working.join();
    }

private:
    std::thread _working;
};

// Fontconfig reads its configuration files and font caches the first time anything asks for a
// font, which on a desktop is the first screen's first text: several milliseconds of XML on the UI
// thread just before the first frame. Started before the application object, this reads them while
// Qt connects to the display. Wait for it before the first font is asked for: a question asked
// while the reading is still going on would read everything a second time.
[[nodiscard]] WarmUpThread warmUpFontConfig();

// The first widget given a text or shown asks Qt's accessibility bridge whether a screen reader
// listens, and the bridge connects to the session bus to find out, on the UI thread and before the
// first frame: a socket, its authentication and a round trip on a desktop, and where no bus
// address is set, libdbus starting dbus-launch to look for one (a fork of the whole process).
// Started right after the application object, this connects while the first screen is composed;
// Qt makes one session connection per process, under a lock, so the bridge takes the connection
// made, or waits for the rest of it.
[[nodiscard]] WarmUpThread warmUpSessionBus();
