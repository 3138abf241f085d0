#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class EnvConfig;
class Preferences;
class UrlOpener;

// The web applications of the service's maker that a chat can open in the browser.
enum class EmbeddedAppType { tarnvik };

// "EmbeddedAppType.tarnvik".
[[nodiscard]] QString toString(EmbeddedAppType type);

// What the program knows about one such web application.
struct EmbeddedAppConfig {
    QString displayName;
    QString defaultBaseUrl;
    QString settingKey;   // the ".env" key that overrides the base URL
    QString ssoPath;      // the path used when the user's phone goes along

    [[nodiscard]] static const EmbeddedAppConfig &of(EmbeddedAppType type);
    // The configured base URL when `env` is loaded and holds a non-empty value, else the default.
    [[nodiscard]] QString getUrl(const EnvConfig &env) const;
};

// Opens a web application in the user's browser for the chat at hand. The link carries the
// signed-in user's phone number, so it is never logged. UI thread only; the configuration,
// preferences and URL opener must outlive it.
class EmbeddedAppLauncher {
public:
    EmbeddedAppLauncher(const EnvConfig &env, Preferences &prefs, UrlOpener &opener) : _env(env), _prefs(prefs), _opener(opener) {}

    // The link: the base's scheme, host and port; the SSO path when the phone is known, else the
    // base's own path; the query source, auto_login, phone (when stored), recipient_id (when
    // given) and recipient_name (when not empty), in that order.
    [[nodiscard]] QUrl tarnvikLink(const QString &recipientName, std::optional<qint64> recipientUserId) const;
    // Throws CorvessaException "Could not open Tarnvik" when the browser cannot be opened.
    [[nodiscard]] QCoro::Task<> openTarnvik(QString recipientName, std::optional<qint64> recipientUserId = std::nullopt);

private:
    const EnvConfig &_env;
    Preferences &_prefs;
    UrlOpener &_opener;
};

extern const Provider<EmbeddedAppLauncher> embeddedAppLauncherProvider;
