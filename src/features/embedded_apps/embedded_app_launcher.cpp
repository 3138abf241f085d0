/*
 * Describes the web applications a chat can open and builds the link that opens one in the
 * browser. The base address comes from the loaded configuration or the built-in default, and the
 * user's phone from the stored preferences. A stored phone decides both the path and the query of
 * the link, which is then handed to the URL opener.
 */
#include "features/embedded_apps/embedded_app_launcher.h"

#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "platform/files/url_opener.h"

#include <QUrlQuery>

QString toString(EmbeddedAppType type)
{
    switch (type) {
    case EmbeddedAppType::tarnvik:
        return QStringLiteral("EmbeddedAppType.tarnvik");
    }
    return {};
}

const EmbeddedAppConfig &EmbeddedAppConfig::of(EmbeddedAppType type)
{
    static const EmbeddedAppConfig tarnvik{QStringLiteral("Tarnvik"), QStringLiteral("https://tarnvik.corvessa.app"), QStringLiteral("TARNVIK_URL"),
                                           QStringLiteral("/auth/corvessa-sso")};
    switch (type) {
    case EmbeddedAppType::tarnvik:
        return tarnvik;
    }
    return tarnvik;
}

QString EmbeddedAppConfig::getUrl(const EnvConfig &env) const
{
    if (!env.isLoaded())
        return defaultBaseUrl;
    // Trimmed first, so a setting of only blanks counts as unset and the default applies.
    const QString configured = env.find(settingKey).value_or(QString()).trimmed();
    return configured.isEmpty() ? defaultBaseUrl : configured;
}

QUrl EmbeddedAppLauncher::tarnvikLink(const QString &recipientName, std::optional<qint64> recipientUserId) const
{
    const EmbeddedAppConfig &app = EmbeddedAppConfig::of(EmbeddedAppType::tarnvik);
    const QString phone = _prefs.getString(SessionKeys::userPhone).value_or(QString());
    const QUrl base(app.getUrl(_env));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("source"), QStringLiteral("corvessa"));
    query.addQueryItem(QStringLiteral("auto_login"), QStringLiteral("true"));
    // Encoded beforehand because QUrlQuery leaves a bare "+" as it is, which many servers read as
    // a space: "+47" goes out as "%2B47".
    if (!phone.isEmpty())
        query.addQueryItem(QStringLiteral("phone"), QString::fromLatin1(QUrl::toPercentEncoding(phone)));
    if (recipientUserId)
        query.addQueryItem(QStringLiteral("recipient_id"), QString::number(*recipientUserId));
    if (!recipientName.isEmpty())
        query.addQueryItem(QStringLiteral("recipient_name"), QString::fromLatin1(QUrl::toPercentEncoding(recipientName)));
    // Only scheme, host and port are taken over, so a query in the configured address is dropped.
    // Without an explicit port, `port()` is -1, which leaves the port unset.
    QUrl link;
    link.setScheme(base.scheme());
    link.setHost(base.host());
    link.setPort(base.port());
    link.setPath(phone.isEmpty() ? base.path() : app.ssoPath);
    link.setQuery(query);
    return link;
}

QCoro::Task<> EmbeddedAppLauncher::openTarnvik(QString recipientName, std::optional<qint64> recipientUserId)
{
    if (!_opener.openUrl(tarnvikLink(recipientName, recipientUserId)))
        throw CorvessaException(QStringLiteral("Could not open ") + EmbeddedAppConfig::of(EmbeddedAppType::tarnvik).displayName);
    // Makes the function a coroutine, so the exception above reaches the caller when the task is
    // awaited.
    co_return;
}
