#pragma once

#include <thread>

// Fontconfig reads its configuration files and font caches the first time anything asks for a
// font, which on a desktop is the first screen's first text: several milliseconds of XML on the UI
// thread just before the first frame. Made before the application object, this reads them on a
// thread of its own while Qt connects to the display. Call wait() before the first font is asked
// for: a question asked while the reading is still going on would read everything a second time.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    void wait();

private:
    std::thread _reading;
};
