/*
 * Asks for the camera and microphone one after the other, then turns the first unusable answer
 * into an exception carrying the text for the user.
 */
#include "features/live/live_devices.h"

#include "core/async/exceptions.h"
#include "platform/media_room/media_permissions.h"

namespace {

using Access = MediaPermissions::Access;

// Returns quietly for an access that is neither missing nor refused.
void requireAccess(Access access, const QString &missing, const QString &refused)
{
    if (access == Access::missing)
        throw CorvessaException(missing);
    if (access == Access::refused)
        throw CorvessaException(refused);
}

} // namespace

QCoro::Task<> requireLiveDevices(MediaPermissions &permissions)
{
    // Neither answer is judged until both are in, so a refused camera does not keep the microphone
    // from being asked for.
    const Access camera = co_await permissions.request(MediaPermissions::Device::camera);
    const Access microphone = co_await permissions.request(MediaPermissions::Device::microphone);
    requireAccess(camera, QStringLiteral("No camera found"), QStringLiteral("Camera permission is required to start broadcasting"));
    requireAccess(microphone, QStringLiteral("No microphone found"), QStringLiteral("Microphone permission is required to start broadcasting"));
}
