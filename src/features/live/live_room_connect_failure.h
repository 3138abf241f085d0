#pragma once

#include <QString>

#include <optional>

// What a viewer's media room is opened with, read from the service's join answer ("room_name",
// "token", "websocket_url"; an absent value is the empty text).
struct LiveRoomAccess {
    QString roomName;
    QString token;
    QString url;

    // The log line of an attempt: the token only as "present" or "missing", never itself.
    [[nodiscard]] QString logLine() const;
    // Why no attempt can be made with these values ("Exception: " and the reason), none when
    // they are usable: a missing token or room, no url, or a url no media room speaks.
    [[nodiscard]] std::optional<QString> fault() const;
};

// The words the viewer reads for a failed attempt whose failure text is `failure`: a missing
// server (its text cut at 300 characters), a time-out, a refused connection, or the failure as it
// came. The tests on `failure` are case-sensitive.
[[nodiscard]] QString liveViewerConnectErrorText(const QString &failure, const QString &url);
