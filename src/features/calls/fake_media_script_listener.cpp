/*
 * Feeds scripted steps from the user's realtime channel into the fake media hub. The object made
 * by start owns the listener, so replacing or dropping it ends the listening.
 */
#include "features/calls/fake_media_script_listener.h"

#include "platform/media_room/fake_media_script.h"
#include "realtime/pusher_service.h"

#include <QJsonDocument>

FakeMediaScriptListener::FakeMediaScriptListener(std::function<FakeMediaHub &()> hub, std::function<PusherService &()> pusher, QObject *parent)
    : QObject(parent), _hub(std::move(hub)), _pusher(std::move(pusher))
{
}

FakeMediaScriptListener::~FakeMediaScriptListener() = default;

void FakeMediaScriptListener::start(qint64 userId)
{
    // Replacing the owner before binding keeps an earlier listener from applying the same step
    // twice.
    _listening = std::make_unique<QObject>();
    _pusher().listen(QStringLiteral("user.%1").arg(userId), QStringLiteral("FakeMediaScript"),
                     pusherCallback(_listening.get(), [this](const QJsonValue &data) {
                         // Text that does not parse to a JSON object becomes an empty map.
                         const QJsonValue step = data.isString() ? QJsonDocument::fromJson(data.toString().toUtf8()).object() : data;
                         if (step.isObject())
                             applyFakeMediaScript(_hub(), step.toObject());
                     }));
}

void FakeMediaScriptListener::reset()
{
    _listening.reset();
}
