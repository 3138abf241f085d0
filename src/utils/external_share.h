#pragma once

#include <QString>

class UrlOpener;

// Sharing a world-feed post through another service or the mail program. Every value put into
// a URL is percent-encoded as a URI component. Each returns whether a handler took the URL;
// when none does, nothing is opened.
[[nodiscard]] bool launchExternalShareUrl(UrlOpener &opener, const QString &url);
[[nodiscard]] bool shareViaWhatsApp(UrlOpener &opener, const QString &shareText);
[[nodiscard]] bool shareViaTelegram(UrlOpener &opener, const QString &shareText, const QString &shareLink);
[[nodiscard]] bool shareViaTwitter(UrlOpener &opener, const QString &shareText);
[[nodiscard]] bool shareViaFacebook(UrlOpener &opener, const QString &shareLink);
// A new mail with the subject "Check out this Corvessa post" and the share text as its body.
[[nodiscard]] bool shareViaEmail(UrlOpener &opener, const QString &shareText);
// A new mail with `subject` and `body`.
[[nodiscard]] bool shareMailWithSubject(UrlOpener &opener, const QString &subject, const QString &body);
