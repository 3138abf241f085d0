#pragma once

#include "core/providers/provider_container.h"

#include <QObject>

#include <functional>
#include <memory>

class FakeMediaHub;
class PusherService;

// Hears the stand-in play the other members of fake-room calls: "FakeMediaScript" events on the
// user's own channel ("user.<id>", which the incoming-call ringer subscribes) are steps for this
// process's fake media hub (platform/media_room/fake_media_script.h). Real rooms are untouched:
// the hub only holds fake ones. The hub is asked for at the first step, so listening costs
// nothing until a script comes. UI thread only.
class FakeMediaScriptListener : public QObject {
    Q_OBJECT
public:
    FakeMediaScriptListener(std::function<FakeMediaHub &()> hub, std::function<PusherService &()> pusher, QObject *parent = nullptr);
    ~FakeMediaScriptListener() override;

    // Listens for `userId` (bound anew each time: a sign-out drops the realtime listeners).
    void start(qint64 userId);
    // Sign-out: stops listening.
    void reset();

private:
    std::function<FakeMediaHub &()> _hub;
    std::function<PusherService &()> _pusher;
    std::unique_ptr<QObject> _listening; // owns the listener of the current user
};

extern const Provider<FakeMediaScriptListener> fakeMediaScriptListenerProvider;
