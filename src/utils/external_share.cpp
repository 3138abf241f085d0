/*
 * Builds share links for several services and for mail, and hands each to the URL opener through
 * one function that checks it first. The sharing functions join a fixed address with encoded
 * values and pass that function's result on unchanged.
 */
#include "utils/external_share.h"

#include "platform/files/url_opener.h"

#include <QUrl>

namespace {

// Encodes reserved characters too, so "a&b" becomes "a%26b" and can't begin another query field.
// The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
QString component(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

bool launchExternalShareUrl(UrlOpener &opener, const QString &url)
{
    // Strict mode rejects a malformed URL instead of repairing it. A relative text such as
    // "example" parses as valid, which is why the scheme is checked separately.
    const QUrl parsed = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    return parsed.isValid() && !parsed.scheme().isEmpty() && opener.openUrl(parsed);
}

bool shareViaWhatsApp(UrlOpener &opener, const QString &shareText)
{
    return launchExternalShareUrl(opener, QStringLiteral("https://wa.me/?text=") + component(shareText));
}

bool shareViaTelegram(UrlOpener &opener, const QString &shareText, const QString &shareLink)
{
    return launchExternalShareUrl(opener, QStringLiteral("https://t.me/share/url?url=") + component(shareLink) + QStringLiteral("&text=")
                                              + component(shareText));
}

bool shareViaTwitter(UrlOpener &opener, const QString &shareText)
{
    return launchExternalShareUrl(opener, QStringLiteral("https://twitter.com/intent/tweet?text=") + component(shareText));
}

bool shareViaFacebook(UrlOpener &opener, const QString &shareLink)
{
    return launchExternalShareUrl(opener, QStringLiteral("https://www.facebook.com/sharer/sharer.php?u=") + component(shareLink));
}

bool shareViaEmail(UrlOpener &opener, const QString &shareText)
{
    return shareMailWithSubject(opener, QStringLiteral("Check out this Corvessa post"), shareText);
}

bool shareMailWithSubject(UrlOpener &opener, const QString &subject, const QString &body)
{
    return launchExternalShareUrl(opener, QStringLiteral("mailto:?subject=") + component(subject) + QStringLiteral("&body=") + component(body));
}
