// Two-step verification of the signed-in user. Failures answer 422 with {"error": …}, as the
// service does.
#include "stand_json.h"
#include "stand_server.h"

#include <QDateTime>

namespace {

using namespace StandJson;

StandResponse refused(const QString &error)
{
    return StandResponse::json(QJsonObject{{"error", error}}, 422);
}

// The handlers outlive this call and keep a reference to the world, so the server behind it has to
// outlive them.
void installTwoFactorRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");
    StandWorld &w = s.world();
    // Runs before any handler is registered; withPassword below later compares against the
    // password handed over here, one value for all users.
    w.twoFactor.configure(s.options().twoFactorCode, s.options().demoPassword);

    s.api(get, "/two-factor/status", [&w](const StandRequest &r) {
        const auto user = w.userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        const StandTwoFactor::State state = w.twoFactor.state(user->id);
        // The count is forced to 0 while the feature is off, whatever codes the state still holds.
        return data(QJsonObject{{"enabled", state.enabled}, {"recovery_codes_count", state.enabled ? state.recoveryCodes.size() : 0}});
    });

    s.api(get, "/two-factor/setup", [&w](const StandRequest &r) {
        const auto user = w.userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        // Checked before setup() is called, so a user who is already enabled never gets a new
        // secret or codes from this route.
        if (w.twoFactor.state(user->id).enabled)
            return refused(QStringLiteral("Two-step verification is already enabled."));
        const StandTwoFactor::Setup setup = w.twoFactor.setup(user->id, user->phone);
        return StandResponse::json(QJsonObject{{"secret", setup.secret}, {"qr_code_url", setup.otpauthUrl},
                                               {"recovery_codes", QJsonArray::fromStringList(setup.recoveryCodes)}});
    });

    s.api(post, "/two-factor/enable", [&w](const StandRequest &r) {
        const auto user = w.userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        // A missing or non-string code reads as an empty string and goes through the same check.
        // The current time is passed in UTC, and an empty result means the code was not accepted.
        const auto codes = w.twoFactor.enable(user->id, r.json().value("code").toString(), QDateTime::currentDateTimeUtc());
        if (!codes)
            return refused(QStringLiteral("The verification code is invalid."));
        return StandResponse::json(QJsonObject{{"message", "Two-step verification enabled"}, {"recovery_codes", QJsonArray::fromStringList(*codes)}});
    });

    // Both ask for the password before they touch an enabled setting.
    const auto withPassword = [&w](const StandRequest &r, const std::function<StandResponse(qint64)> &act) {
        // The order decides which message a client sees: token first, then password, then state. A
        // wrong password on a disabled account therefore answers with the password error, and act
        // runs only once all three have passed.
        const auto user = w.userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        if (r.json().value("password").toString() != w.twoFactor.password())
            return refused(QStringLiteral("The password is incorrect."));
        if (!w.twoFactor.state(user->id).enabled)
            return refused(QStringLiteral("Two-step verification is not enabled."));
        return act(user->id);
    };
    // withPassword is copied into the handler because the local closure is gone once the installer
    // returns; a reference to it would dangle at the first request.
    s.api(post, "/two-factor/disable", [&w, withPassword](const StandRequest &r) {
        return withPassword(r, [&w](qint64 userId) {
            w.twoFactor.disable(userId);
            return done("Two-step verification disabled");
        });
    });
    s.api(post, "/two-factor/regenerate-recovery-codes", [&w, withPassword](const StandRequest &r) {
        return withPassword(r, [&w](qint64 userId) {
            return StandResponse::json(QJsonObject{{"recovery_codes", QJsonArray::fromStringList(w.twoFactor.regenerate(userId))}});
        });
    });
}

StandRouteModule twoFactorRoutes(installTwoFactorRoutes);

} // namespace
