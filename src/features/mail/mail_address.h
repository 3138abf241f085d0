#pragma once

#include <QString>

class EnvConfig;

// The domain of the service's mail: the ".env" key MAIL_DOMAIN when set, else the host of
// API_BASE_URL; empty when neither is configured or the configuration was never loaded.
[[nodiscard]] QString mailDomain(const EnvConfig &env);

// "mail+" + the username + "@" + the domain.
[[nodiscard]] QString mailAddress(const QString &username, const QString &domain);
