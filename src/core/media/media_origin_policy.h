#pragma once

#include "core/providers/provider_container.h"

#include <QList>
#include <QString>
#include <QUrl>

class EnvConfig;

// Where pictures may come from without the user asking. A picture is fetched by itself only from
// the service's own origins: the API's, and the storage and CDN origins the configuration names
// (MEDIA_ORIGINS, separated by commas or blanks). A picture a message names on any other host
// waits for a click, since fetching it would tell that host that the message was read, when, and
// from which address. Addresses of any other scheme (file:, data:, ftp:…) are never fetched; a
// plain absolute path is one of the user's own files on this machine.
class MediaOriginPolicy {
public:
    enum class Verdict {
        Automatic, // one of the service's origins, or a local file of our own
        OnClick,   // an http or https address elsewhere
        Never,     // any other scheme, a relative path, an address without a host
    };

    // Trusts no origin: every web address waits for a click.
    MediaOriginPolicy() = default;
    explicit MediaOriginPolicy(QList<QUrl> trustedOrigins);
    // The API's origin and MEDIA_ORIGINS of `env`; a value that is no http(s) origin is skipped
    // with one log line.
    [[nodiscard]] static MediaOriginPolicy fromConfig(const EnvConfig &env);

    [[nodiscard]] Verdict judge(const QString &source) const;
    // Whether `url` lies on one of the trusted origins (a redirect is followed only there).
    [[nodiscard]] bool trusts(const QUrl &url) const;
    // The host a web address names, as a placeholder shows it; empty for anything else.
    [[nodiscard]] static QString hostOf(const QString &source);

private:
    QList<QUrl> _trusted;
};

extern const Provider<MediaOriginPolicy> mediaOriginPolicyProvider;
