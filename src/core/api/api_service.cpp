#include "core/api/api_service.h"

#include "core/config/env_config.h"

#include <QNetworkAccessManager>

QString ApiException::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ConnectionTimeout: return QStringLiteral("connectionTimeout");
    case Kind::SendTimeout: return QStringLiteral("sendTimeout");
    case Kind::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::BadCertificate: return QStringLiteral("badCertificate");
    case Kind::BadResponse: return QStringLiteral("badResponse");
    case Kind::Cancelled: return QStringLiteral("cancel");
    case Kind::ConnectionError: return QStringLiteral("connectionError");
    case Kind::Other: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

ApiService::ApiService(QObject *parent) : QObject(parent), _network(new QNetworkAccessManager(this))
{
    const QString configured = EnvConfig::instance().value(QStringLiteral("API_BASE_URL")).trimmed();
    if (configured.isEmpty())
        throw ConfigException(QStringLiteral("API_BASE_URL is not defined in .env"));
    _baseUrl = normalizeBaseUrl(configured);
}

ApiService::~ApiService() = default;

QString ApiService::normalizeBaseUrl(const QString &configured)
{
    return configured;
}
