#pragma once

#include "stand_world.h"

#include <QDateTime>

// Issues the token of a completed sign-in (code, QR or account switch) of `userId` on the client
// device `deviceId`, which then holds that account and shows up among the user's devices.
inline QString signInOnDevice(StandWorld &world, qint64 userId, const QString &deviceId, const QString &deviceType)
{
    const QString token = world.issueToken(userId);
    world.devices.signedIn(userId, deviceId, deviceType, token, QDateTime::currentDateTimeUtc(),
                           [&world, userId] { return world.issueToken(userId); });
    return token;
}
