/*
 * Judges each redirect hop by comparing where a request was with where it is sent.
 * askBeforeEachRedirect() makes Qt wait, and judgeRedirect() supplies the verdict, using
 * sameOrigin() for requests with a token.
 */
#include "core/api/redirect_policy.h"

#include <QNetworkRequest>

namespace {

int defaultPort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || scheme == u"wss" ? 443 : scheme == u"http" || scheme == u"ws" ? 80 : -1;
}

} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // An https URL without a port matches the same host with port 443 written out.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

RedirectVerdict judgeRedirect(const QUrl &from, const QUrl &to, bool carriesToken)
{
    // Checked first, so leaving https is refused with or without a token.
    if (from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0
        && to.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
        return RedirectVerdict::RefuseInsecure;
    if (carriesToken && !sameOrigin(from, to))
        return RedirectVerdict::LeavesOrigin;
    return RedirectVerdict::Follow;
}

void askBeforeEachRedirect(QNetworkRequest &request, int maxRedirects)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
}
