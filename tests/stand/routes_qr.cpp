// QR-code sign-in: the desktop creates a session and polls it; a signed-in phone approves it
// (a test through StandWorld::approveQrSession, a person through the "approve-qr" command).
#include "stand_control.h"
#include "stand_server.h"
#include "stand_sign_in.h"

namespace {

// Signs a device in by way of a session that someone else approves. A session starts as pending
// and its token is polled; approval, here by a control command, ties it to a user, and the next
// poll trades it for a sign-in token and removes it. This function looks for the newest pending
// session and refuses when the user is unknown or nothing is waiting.
StandControlAnswer approveNewestQrSession(StandServer &s, const QStringList &args)
{
    bool numeric = true;
    // Without an argument `numeric` stays true and user 1 is taken; a word that is not a number
    // sets it to false and is refused below.
    const qint64 userId = args.isEmpty() ? 1 : args.first().toLongLong(&numeric);
    if (!numeric || !s.world().userById(userId))
        return StandControlAnswer::refused(QStringLiteral("no user ") + args.value(0));
    // The walk goes from the back, where the newest session is expected, and skips sessions
    // already approved.
    const auto &sessions = s.world().qrSessions();
    for (auto it = sessions.crbegin(); it != sessions.crend(); ++it) {
        if (it->status == QStringLiteral("pending")) {
            // The approval goes through the world by token, since the list is read-only here. The
            // function returns straight after it, so the iterator is not used on a list that may
            // have changed.
            s.world().approveQrSession(it->token, userId);
            return StandControlAnswer::done(QStringLiteral("QR sign-in approved for user %1").arg(userId));
        }
    }
    return StandControlAnswer::refused(QStringLiteral("no QR sign-in is waiting"));
}

StandControlCommand approveQr(QStringLiteral("approve-qr"), QStringLiteral("[user id]"),
                              QStringLiteral("approve the newest waiting QR sign-in as that user (user 1 by default)"), approveNewestQrSession);

void installQrRoutes(StandServer &s)
{
    s.api(QStringLiteral("GET"), QStringLiteral("/auth/qr-session"), [&s](const StandRequest &) {
        // No caller is checked: a device asking for a session is not signed in yet.
        const StandWorld::QrSession session = s.world().createQrSession();
        return StandResponse::json(QJsonObject{{"qr_url", session.url}, {"session_token", session.token}, {"expires_in", 300}});
    });

    s.api(QStringLiteral("GET"), QStringLiteral("/auth/qr-session/{token}"), [&s](const StandRequest &r) {
        const QString token = r.params.value(QStringLiteral("token"));
        const auto session = s.world().qrSession(token);
        if (!session)
            return StandResponse::error(404, QStringLiteral("QR session not found."));
        // Until approval the poll gets the status alone, with no user or token. The session stays,
        // so the device can ask again.
        if (session->status != QStringLiteral("approved"))
            return StandResponse::json(QJsonObject{{"status", session->status}});
        // The user id is read only after the status check, because it takes an approval to set it.
        const auto user = s.world().userById(session->userId);
        if (!user)
            return StandResponse::error(404, QStringLiteral("QR session not found."));
        // An approved session signs in one device once.
        s.world().removeQrSession(token);
        // The session is gone by now, so a second poll with the same token ends in the 404 above.
        // The device id is fully decoded because it may hold characters that were percent-encoded
        // in the query.
        return StandResponse::json(QJsonObject{{"status", "authenticated"},
                                               {"token", signInOnDevice(s.world(), user->id, r.query.queryItemValue(QStringLiteral("device_id"), QUrl::FullyDecoded),
                                                                         r.query.queryItemValue(QStringLiteral("device_type")))},
                                               {"user", StandWorld::toJson(*user)},
                                               {"account_id", user->id}});
    });
}

StandRouteModule qrRoutes(installQrRoutes);

} // namespace
