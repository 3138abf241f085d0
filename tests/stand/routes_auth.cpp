// Sign-in and the signed-in user's profile.
#include "stand_control.h"
#include "stand_server.h"
#include "stand_sign_in.h"

#include <QJsonArray>
#include <QMap>

namespace {

// A number nobody uses is turned down unless sign-ups are open, so a typo never lands in an
// empty account.
std::optional<StandResponse> refuseUnknownPhone(StandServer &s, const QString &phone)
{
    // An empty result means the request may go on; otherwise the caller returns the held answer as
    // it is. With sign-ups open the number is not even looked up.
    if (s.world().openSignup() || s.world().userByPhone(phone))
        return std::nullopt;
    // One text fills both the general message and the entry under errors.phone, the same 422 shape
    // that the empty phone field gets.
    const QString message = QStringLiteral("User not found. Check the number or use one of the demo users.");
    return StandResponse::json(QJsonObject{{"message", message}, {"errors", QJsonObject{{"phone", QJsonArray{message}}}}}, 422);
}

// "who": the users whose tokens reached the stand-in, with how often "/me" answered them, for a
// person or a test checking whom the program is signed in as.
StandControlAnswer whoIsSignedIn(StandServer &s, const QStringList &)
{
    // The map is sorted by user id, so the lines come out in the same order from run to run.
    QMap<qint64, QPair<int, int>> seen; // user id -> (requests, "/me" answers)
    for (const StandRequest &r : s.requests()) {
        // Tokens are looked up when the command runs, not when the request came in. Requests whose
        // token maps to no user, such as those made before signing in, are left out of both
        // counts.
        if (const auto user = s.world().userForToken(r.bearerToken())) {
            ++seen[user->id].first;
            // This compares the whole path with its /api/v1 prefix, though the route itself is
            // registered below as plain /me.
            if (r.method == QStringLiteral("GET") && r.path == QStringLiteral("/api/v1/me"))
                ++seen[user->id].second;
        }
    }
    if (seen.isEmpty())
        return StandControlAnswer::done(QStringLiteral("nobody is signed in"));
    QStringList lines;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        lines.append(QStringLiteral("%1 (user %2): %3 requests, /me answered %4 time(s)")
                         .arg(s.world().userById(it.key())->name)
                         .arg(it.key())
                         .arg(it->first)
                         .arg(it->second));
    return StandControlAnswer::done(lines.join(u'\n'));
}

StandControlCommand who(QStringLiteral("who"), QString(), QStringLiteral("list the signed-in users and how often /me answered them"), whoIsSignedIn);

void installAuthRoutes(StandServer &s)
{
    s.api(QStringLiteral("GET"), QStringLiteral("/me"), [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        return StandResponse::json(s.world().profileJson(*user));
    });

    s.api(QStringLiteral("POST"), QStringLiteral("/auth/phone"), [&s](const StandRequest &r) {
        const QString phone = r.json().value(QStringLiteral("phone")).toString().trimmed();
        if (phone.isEmpty())
            return StandResponse::json(QJsonObject{{"message", "The phone field is required."},
                                                   {"errors", QJsonObject{{"phone", QJsonArray{"The phone field is required."}}}}},
                                       422);
        if (auto refused = refuseUnknownPhone(s, phone))
            return *refused;
        // No code is made or remembered here; /auth/verify compares what it is given with the
        // world's demoCode().
        return StandResponse::json(QJsonObject{{"message", "Verification code sent"}, {"phone", phone}});
    });

    s.api(QStringLiteral("POST"), QStringLiteral("/auth/verify"), [&s](const StandRequest &r) {
        const QJsonObject body = r.json();
        const QString phone = body.value(QStringLiteral("phone")).toString().trimmed();
        const QString code = body.value(QStringLiteral("code")).toString().trimmed();
        // A blank phone and a wrong code get the same answer, and both are settled before the
        // number is looked up.
        if (phone.isEmpty() || code != s.world().demoCode())
            return StandResponse::json(QJsonObject{{"message", "Invalid verification code"}}, 422);
        // Checked again because nothing ties this request to an earlier /auth/phone, so a client
        // may come here directly.
        if (auto refused = refuseUnknownPhone(s, phone))
            return *refused;
        // With sign-ups closed the check above has already proved that the user exists, so addUser
        // runs only for a new number while sign-ups are open.
        auto user = s.world().userByPhone(phone);
        if (!user)
            user = s.world().addUser(phone);
        // A missing device_id or device_type reaches signInOnDevice as an empty string; neither is
        // checked here.
        const QString token = signInOnDevice(s.world(), user->id, body.value(QStringLiteral("device_id")).toString(),
                                             body.value(QStringLiteral("device_type")).toString());
        return StandResponse::json(QJsonObject{{"token", token}, {"user", StandWorld::toJson(*user)}, {"account_id", user->id}});
    });
}

StandRouteModule authRoutes(installAuthRoutes);

} // namespace
