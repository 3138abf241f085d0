/*
 * Sorts picture sources into those fetched at once, those that wait for a click and those never
 * read. The configuration yields a list of origins, and a web address is compared with that list
 * by origin, so path and query play no part. With an empty list no web address is fetched by
 * itself.
 */
#include "core/media/media_origin_policy.h"

#include "core/api/redirect_policy.h"
#include "core/config/env_config.h"
#include "core/logging/log_categories.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

MediaOriginPolicy::MediaOriginPolicy(QList<QUrl> trustedOrigins) : _trusted(std::move(trustedOrigins)) {}

MediaOriginPolicy MediaOriginPolicy::fromConfig(const EnvConfig &env)
{
    QList<QUrl> origins;
    // Without a loaded configuration the list stays empty, so web addresses wait for a click.
    if (!env.isLoaded())
        return MediaOriginPolicy(origins);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Runs of commas and blanks count as one separator, so "a, ,b" gives two entries.
    QStringList texts = env.value(QStringLiteral("MEDIA_ORIGINS")).split(separators, Qt::SkipEmptyParts);
    texts.prepend(env.value(QStringLiteral("API_BASE_URL")));
    for (const QString &text : std::as_const(texts)) {
        const QUrl url(text.trimmed());
        if (isWebUrl(url))
            origins.append(url);
        else if (!text.trimmed().isEmpty())
            qCDebug(lcConfig).noquote() << QStringLiteral("Ignoring a media origin that is not an http or https address: ") + text;
    }
    return MediaOriginPolicy(origins);
}

// "pics/a.png" has no scheme but is not absolute, so it ends as Never, as does an empty source.
MediaOriginPolicy::Verdict MediaOriginPolicy::judge(const QString &source) const
{
    const QUrl url(source);
    if (isWebUrl(url))
        return trusts(url) ? Verdict::Automatic : Verdict::OnClick;
    // Only a plain absolute path is a file of ours; "file:" and every other scheme are what a
    // message may name, and a message never makes the program read a local file.
    if (url.scheme().isEmpty() && source.startsWith(QLatin1Char('/')) && QFileInfo(source).isAbsolute())
        return Verdict::Automatic;
    return Verdict::Never;
}

// Checks the scheme and host itself, since it is also called directly with a URL that judge() has
// not seen.
bool MediaOriginPolicy::trusts(const QUrl &url) const
{
    return isWebUrl(url) && std::any_of(_trusted.cbegin(), _trusted.cend(), [&url](const QUrl &origin) { return sameOrigin(origin, url); });
}

QString MediaOriginPolicy::hostOf(const QString &source)
{
    const QUrl url(source);
    return isWebUrl(url) ? url.host() : QString();
}
