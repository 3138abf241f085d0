#pragma once

#include <QUrl>

class QNetworkRequest;

// The one redirect policy of every request that carries the bearer token (REST calls, channel
// authorisation). Qt's own policies re-send a request's headers to whatever origin a 302 or 307
// names; requests made here wait for this verdict at each hop instead.
enum class RedirectVerdict {
    Follow,
    RefuseInsecure, // from https to anything else
    LeavesOrigin,   // would carry the token to another scheme, host or port
};

// Same scheme, host and port (the scheme's default port when none is written).
[[nodiscard]] bool sameOrigin(const QUrl &a, const QUrl &b);

// A request never follows https to an insecure address; one that carries the token follows
// only within the origin it was sent to.
[[nodiscard]] RedirectVerdict judgeRedirect(const QUrl &from, const QUrl &to, bool carriesToken);

// Makes `request` stop at each redirect until its reply is told redirectAllowed(), at most
// `maxRedirects` times.
void askBeforeEachRedirect(QNetworkRequest &request, int maxRedirects);
