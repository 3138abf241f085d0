/*
 * Explains in words why a viewer cannot get into a media room. fault() judges the join values
 * before an attempt, and liveViewerConnectErrorText() sorts the failure text of an attempt that
 * was made. Both are chains of tests in which the first match decides, so the order of the tests
 * is part of the result.
 */
#include "features/live/live_room_connect_failure.h"

namespace {

// Longer failure texts (a whole HTML error page) would bury the advice above them.
constexpr qsizetype kLiveFailureExcerpt = 300;

QString liveOrNotProvided(const QString &url, const QString &fallback)
{
    return url.isEmpty() ? fallback : url;
}

} // namespace

QString LiveRoomAccess::logLine() const
{
    return QStringLiteral("🔍 LiveKit Join Data: room_name=") + roomName + QStringLiteral(", token=") +
           (token.isEmpty() ? QStringLiteral("missing") : QStringLiteral("present")) + QStringLiteral(", websocket_url=") + url;
}

std::optional<QString> LiveRoomAccess::fault() const
{
    const QString prefix = QStringLiteral("Exception: ");
    // Tested before the url, so an answer lacking everything is reported as this. The room name is
    // shown but the token is not: an empty token with room "r1" ends in "Token: missing, Room:
    // r1".
    if (token.isEmpty() || roomName.isEmpty())
        return prefix + QStringLiteral("Missing token or room name. Token: ") + (token.isEmpty() ? QStringLiteral("missing") : QStringLiteral("present")) +
               QStringLiteral(", Room: ") + (roomName.isEmpty() ? QStringLiteral("missing") : roomName);
    if (url.isEmpty())
        return prefix + QStringLiteral("LiveKit server URL is not configured. Please check server settings.\n\n"
                                       "The backend did not provide a websocket_url. Please ensure:\n"
                                       "• LIVEKIT_URL is set in server .env file\n"
                                       "• LiveKitService is properly configured\n"
                                       "• The /live/{id}/join endpoint returns websocket_url");
    // "fake://" is the media hub's own room, which the stand-in hands out in place of a server.
    if (!url.startsWith(QLatin1String("ws://")) && !url.startsWith(QLatin1String("wss://")) && !url.startsWith(QLatin1String("fake://")))
        return prefix + QStringLiteral("Invalid LiveKit WebSocket URL format. Expected ws:// or wss://");
    return std::nullopt;
}

QString liveViewerConnectErrorText(const QString &failure, const QString &url)
{
    // "404" counts anywhere in the text, and this test runs first, so a failure that mentions both
    // 404 and a timeout is reported as a missing server.
    if (failure.contains(QLatin1String("Page Not Found")) || failure.contains(QLatin1String("404")) || failure.contains(QLatin1String("<!doctype html>"))) {
        // A text of exactly 300 characters stays whole; one of 500 becomes its first 300 and
        // "...". The other branches quote the failure uncut.
        const QString excerpt = failure.size() > kLiveFailureExcerpt ? failure.left(kLiveFailureExcerpt) + QStringLiteral("...") : failure;
        return QStringLiteral("LiveKit server not found. Please check server configuration.\n\n"
                              "The LiveKit server may not be running or the URL is incorrect.\n"
                              "Please verify:\n"
                              "• LIVEKIT_URL is configured in server .env file\n"
                              "• LiveKit server is running and accessible\n"
                              "• The WebSocket URL format is correct (ws:// or wss://)\n\n"
                              "Attempted URL: ") +
               liveOrNotProvided(url, QStringLiteral("Not provided")) + QStringLiteral("\n\nError: ") + excerpt;
    }
    // Must come before the "Connection" test, since "Connection timeout" matches both. "Connection
    // timed out" holds neither spelling and goes to the next branch.
    if (failure.contains(QLatin1String("timeout")) || failure.contains(QLatin1String("Timeout")))
        return QStringLiteral("Connection timeout. LiveKit server may be unreachable.\n\nThe server at ") +
               liveOrNotProvided(url, QStringLiteral("unknown URL")) + QStringLiteral(" did not respond.\n\nError: ") + failure;
    // Both words are needed, as "ConnectException" does not contain "Connection". A lower-case
    // "connection refused" matches neither and ends in the general text below.
    if (failure.contains(QLatin1String("ConnectException")) || failure.contains(QLatin1String("Connection")))
        return QStringLiteral("Cannot connect to LiveKit server. Please verify the server is running and the URL is correct.\n\n"
                              "Attempted to connect to: ") +
               liveOrNotProvided(url, QStringLiteral("Not provided")) + QStringLiteral("\n\nError: ") + failure;
    return QStringLiteral("Failed to connect: ") + failure;
}
