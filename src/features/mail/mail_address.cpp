/*
 * Derives the mail domain from the loaded configuration and joins it with a username into an
 * address.
 */
#include "features/mail/mail_address.h"

#include "core/config/env_config.h"

#include <QUrl>

QString mailDomain(const EnvConfig &env)
{
    if (!env.isLoaded())
        return {};
    // A value of blanks alone counts as not set.
    if (const QString configured = env.find(QStringLiteral("MAIL_DOMAIN")).value_or(QString()).trimmed(); !configured.isEmpty())
        return configured;
    // An address without a scheme has no host for QUrl, so the result is empty.
    return QUrl(env.find(QStringLiteral("API_BASE_URL")).value_or(QString()).trimmed()).host();
}

QString mailAddress(const QString &username, const QString &domain)
{
    return QStringLiteral("mail+") + username + u'@' + domain;
}
