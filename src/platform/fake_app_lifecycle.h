#pragma once

#include "platform/app_lifecycle.h"

// A lifecycle driven by the test.
class FakeAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    void resume() { Q_EMIT resumed(); }
    void pause() { Q_EMIT paused(); }
};
