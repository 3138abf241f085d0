#include "utils/invitation.h"

#include "core/config/env_config.h"

const Provider<QString> publicWebUrlProvider("publicWebUrlProvider", [](ProviderContainer &c) {
    const EnvConfig &config = c.read(envConfigProvider);
    const QString configured = config.isLoaded() ? config.find(QStringLiteral("PUBLIC_WEB_URL")).value_or(QString()).trimmed() : QString();
    return std::make_unique<QString>(configured.isEmpty() ? QStringLiteral("https://corvessa.com") : configured);
});

QString Invitation::text(const QString &publicWebUrl)
{
    return QStringLiteral("Join me on Corvessa! Download the app and start chatting. Visit ") + publicWebUrl + QStringLiteral(" for more info.");
}
