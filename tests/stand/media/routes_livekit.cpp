// The media rooms' signalling of `corvessa-stand --media real`: the websocket at /rtc
// (StandLiveKit), the explanation of a refused token at /rtc/validate, and the commands that
// play the network and hand out tokens.
#include "stand_control.h"
#include "stand_livekit.h"
#include "stand_server.h"

namespace {

// Without `--media real` no StandLiveKit is created, so StandLiveKit::of finds none and both
// commands below have to check for null.
void installLiveKitRoutes(StandServer &s)
{
    if (s.options().media != u"real")
        return;
    // Not deleted here: the route keeps the raw pointer, and the commands find the object again as
    // a direct child of the server.
    auto *livekit = new StandLiveKit(s);
    // What a client asks when its websocket was refused: why, in one line of text.
    s.route("GET", "/rtc/validate", [livekit](const StandRequest &r) {
        // Asking uses up the stored reason of a one-time refusal, so a second request with the
        // same token can answer `success`.
        const QString refusal = livekit->explainRefusal(r.query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded));
        StandResponse response;
        response.contentType = "text/plain";
        if (!refusal.isEmpty()) {
            response.status = 401;
            response.body = refusal.toUtf8();
        } else {
            response.body = "success";
        }
        return response;
    });
}

StandRouteModule liveKitRoutes(installLiveKitRoutes);

// The socket is aborted, and its disconnected signal then takes the user out of the room.
StandControlAnswer liveKitCmdDropSocket(StandServer &s, const QStringList &args)
{
    StandLiveKit *livekit = StandLiveKit::of(s);
    if (!livekit)
        return StandControlAnswer::refused(QStringLiteral("no real media rooms here (start with --media real)"));
    if (args.size() != 2)
        return StandControlAnswer::refused(QStringLiteral("usage: drop-socket <room> <user>"));
    if (!livekit->dropSocket(args.at(0), args.at(1)))
        return StandControlAnswer::refused(QStringLiteral("user %1 is not connected to room %2").arg(args.at(1), args.at(0)));
    return StandControlAnswer::done(QStringLiteral("dropped the signalling socket of user %1 in room %2").arg(args.at(1), args.at(0)));
}

// The room need not exist yet: it is made when the first socket joins with such a token.
StandControlAnswer liveKitCmdToken(StandServer &s, const QStringList &args)
{
    StandLiveKit *livekit = StandLiveKit::of(s);
    if (!livekit)
        return StandControlAnswer::refused(QStringLiteral("no real media rooms here (start with --media real)"));
    if (args.size() < 2)
        return StandControlAnswer::refused(QStringLiteral("usage: media-token <room> <user> [name]"));
    // Words after the user are joined back into one name: `media-token r1 5 Test User` gives `Test
    // User`, while `media-token r1 5` falls back to `5`.
    const QString name = args.size() > 2 ? args.mid(2).join(u' ') : args.at(1);
    return StandControlAnswer::done(livekit->token(args.at(0), args.at(1), name));
}

const StandControlCommand dropSocketCommand("drop-socket", "<room> <user>", "closes that user's media signalling socket without a word, as a network drop would",
                                            liveKitCmdDropSocket);
const StandControlCommand mediaTokenCommand("media-token", "<room> <user> [name]", "prints a token that joins the media room at ws://127.0.0.1:<port>",
                                            liveKitCmdToken);

} // namespace
