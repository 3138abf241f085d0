/*
 * Turns stored file paths into full URLs in stages: blank input gives none, an absolute URL is
 * returned trimmed, and the rest is joined to the origin of the configured base. The base is read
 * again on each such call, so nothing is cached here.
 */
#include "utils/storage_url.h"

#include "core/config/env_config.h"

namespace {

bool isAbsoluteHttp(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

void chopSuffix(QString &text, QLatin1String suffix, Qt::CaseSensitivity cs)
{
    if (text.endsWith(suffix, cs))
        text.chop(suffix.size());
}

} // namespace

QString storageOriginOf(const QString &apiBaseUrl)
{
    QString base = apiBaseUrl.trimmed();
    // The slash goes first: a base written ".../api/v1/" must not keep "/api/v1" in file URLs.
    chopSuffix(base, QLatin1String("/"), Qt::CaseSensitive);
    chopSuffix(base, QLatin1String("/api/v1"), Qt::CaseInsensitive);
    chopSuffix(base, QLatin1String("/api"), Qt::CaseInsensitive);
    chopSuffix(base, QLatin1String("/"), Qt::CaseSensitive);
    return base;
}

QString StorageUrlResolver::configuredBase() const
{
    // A configuration that was never loaded counts as no base URL: the path is then kept as is.
    if (!_config || !_config->isLoaded())
        return {};
    return _config->find(QStringLiteral("API_BASE_URL")).value_or(QString());
}

std::optional<QString> StorageUrlResolver::resolve(const std::optional<QString> &path) const
{
    if (!path || path->trimmed().isEmpty())
        return std::nullopt;
    QString p = path->trimmed();
    if (isAbsoluteHttp(p))
        return p;
    QString base = configuredBase();
    // Returned before the folder is added, so an unresolved path keeps its stored form.
    if (base.isEmpty())
        return p;
    base = storageOriginOf(base);
    if (p.startsWith(u'/'))
        p.remove(0, 1);
    if (!p.startsWith(QLatin1String("storage/")))
        p.prepend(QLatin1String("storage/"));
    return base + u'/' + p;
}

std::optional<QString> StorageUrlResolver::resolveAvatar(const std::optional<QString> &url) const
{
    if (!url || url->trimmed().isEmpty())
        return std::nullopt;
    const QString trimmed = url->trimmed();
    if (isAbsoluteHttp(trimmed))
        return trimmed;
    return resolve(trimmed);
}
