// The accounts each client device holds and the user's signed-in devices. A sign-in adds the
// account to the device it came from (routes_auth, routes_qr); removing an account or a device
// revokes the token that device was given.
#include "stand_json.h"
#include "stand_server.h"
#include "stand_sign_in.h"

namespace {

using namespace StandJson;

QString deviceIdOf(const StandRequest &r)
{
    return r.query.queryItemValue(QStringLiteral("device_id"), QUrl::FullyDecoded);
}

StandResponse unauthenticated()
{
    return StandResponse::error(401, QStringLiteral("Unauthenticated."));
}

void installDevicesRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), del = QStringLiteral("DELETE");
    StandWorld &w = s.world();

    s.api(get, "/auth/accounts", [&w](const StandRequest &r) {
        const auto caller = w.userForToken(r.bearerToken());
        if (!caller)
            return unauthenticated();
        QJsonArray accounts;
        // Ids whose user record is gone are skipped, so the list can be shorter than what the
        // device holds.
        for (const qint64 id : w.devices.accountsOn(deviceIdOf(r))) {
            const auto user = w.userById(id);
            if (!user)
                continue;
            QJsonObject profile = StandWorld::toJson(*user);
            profile.insert("avatar_url", QJsonValue::Null);
            // The active account is the one the bearer token belongs to; nothing stored on the
            // device decides it.
            accounts.append(QJsonObject{{"account_id", id}, {"user", profile}, {"is_active", id == caller->id}, {"account_label", user->phone}});
        }
        return data(accounts);
    });

    s.api(post, "/auth/switch-account", [&w](const StandRequest &r) {
        const auto caller = w.userForToken(r.bearerToken());
        if (!caller)
            return unauthenticated();
        const QJsonObject body = r.json();
        const QString deviceId = body.value("device_id").toString();
        const qint64 accountId = body.value("account_id").toInteger();
        const auto user = w.userById(accountId);
        // Caller and target must both be held by this device, so a valid token alone does not open
        // another account. With 5 and 7 on the device, 5 may switch to 7 but gets 403 for 9.
        // Testing user here also makes the later *user valid.
        if (!user || !w.devices.holdsAccount(deviceId, caller->id) || !w.devices.holdsAccount(deviceId, accountId))
            return StandResponse::error(403, QStringLiteral("This account is not signed in on this device."));
        const QString token = signInOnDevice(w, accountId, deviceId, body.value("device_type").toString());
        return StandResponse::json(QJsonObject{{"token", token}, {"user", StandWorld::toJson(*user)}, {"account_id", accountId}});
    });

    s.api(del, "/auth/accounts/{id}", [&w](const StandRequest &r) {
        if (!w.userForToken(r.bearerToken()))
            return unauthenticated();
        // The result has three cases: no value means the device does not hold the account, an
        // empty hash means it was removed with no token to revoke, and any other hash is revoked
        // below.
        const std::optional<QString> tokenHash = w.devices.removeAccount(deviceIdOf(r), id(r));
        if (!tokenHash)
            return StandResponse::error(404, QStringLiteral("Account not found on this device."));
        if (!tokenHash->isEmpty())
            w.revokeTokenHash(*tokenHash);
        return done("Account removed from this device");
    });

    s.api(get, "/linked-devices", [&w](const StandRequest &r) {
        const QString token = r.bearerToken();
        const auto caller = w.userForToken(token);
        if (!caller)
            return unauthenticated();
        // Touched before the list is built, so the list is read after this request's time was
        // passed on.
        w.devices.touch(token, QDateTime::currentDateTimeUtc());
        QJsonArray devices;
        for (const StandDevices::Device &d : w.devices.devicesOf(caller->id))
            devices.append(StandDevices::toJson(d, token));
        return data(devices);
    });

    // This path also fits the {id} pattern registered below; keep the literal one first.
    s.api(del, "/linked-devices/others", [&w](const StandRequest &r) {
        const QString token = r.bearerToken();
        const auto caller = w.userForToken(token);
        if (!caller)
            return unauthenticated();
        for (const QString &revoked : w.devices.removeOtherDevices(caller->id, token))
            w.revokeTokenHash(revoked);
        return done("Other devices signed out");
    });

    s.api(del, "/linked-devices/{id}", [&w](const StandRequest &r) {
        const auto caller = w.userForToken(r.bearerToken());
        if (!caller)
            return unauthenticated();
        const std::optional<QString> tokenHash = w.devices.removeDevice(caller->id, id(r));
        if (!tokenHash)
            return StandResponse::error(404, QStringLiteral("Device not found."));
        w.revokeTokenHash(*tokenHash);
        return done("Device signed out");
    });
}

StandRouteModule devicesRoutes(installDevicesRoutes);

} // namespace
