#include "core/api/api_service.h"

#include "core/async/exceptions.h"
#include "core/config/env_config.h"

ApiService::ApiService(QObject *parent) : QObject(parent)
{
    _baseUrl = EnvConfig::instance().value(QStringLiteral("API_BASE_URL")).trimmed();
    if (_baseUrl.isEmpty())
        throw ConfigException(QStringLiteral("API_BASE_URL is not defined in .env"));
}
