/*
 * Recognises links to posts and reads the post id or slug out of them. Both public functions share
 * the scheme and host checks, but the first tests just the start of the path while the second
 * needs its parts, so "/wf/" with nothing after it passes the first and gives none in the second.
 */
#include "utils/world_feed_link_navigation.h"

#include "core/config/env_config.h"

namespace {

bool isWebScheme(const QUrl &uri)
{
    return uri.scheme() == QLatin1String("https") || uri.scheme() == QLatin1String("http");
}

bool onChatWebHost(const QUrl &uri, const CorvessaWebHosts &hosts)
{
    // An unset host must match nothing; without the check it would equal the empty host of a link
    // that has none.
    return isWebScheme(uri) && !hosts.chatWeb.isEmpty() && uri.host() == hosts.chatWeb;
}

bool isAppWorldFeedPost(const QUrl &uri)
{
    return uri.scheme() == QLatin1String("corvessa") && uri.host() == QLatin1String("world-feed")
           && uri.path().startsWith(QLatin1String("/post/"));
}

WorldFeedTarget postTarget(const QString &part)
{
    bool ok = false;
    const qint64 id = part.toLongLong(&ok, 10);
    // "12" gives the id 12; "12a", or a number too large for 64 bits, becomes a slug.
    return ok ? WorldFeedTarget{.postId = id} : WorldFeedTarget{.slug = part};
}

} // namespace

bool looksLikeCorvessaWorldFeedNavigationUrl(const QString &text, const CorvessaWebHosts &hosts)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl uri(trimmed, QUrl::StrictMode);
    if (!uri.isValid())
        return false;
    if (uri.scheme() == QLatin1String("corvessa"))
        return isAppWorldFeedPost(uri);
    return onChatWebHost(uri, hosts)
           && (uri.path().startsWith(QLatin1String("/wf/")) || uri.path().startsWith(QLatin1String("/world-feed/post/")));
}

std::optional<WorldFeedTarget> parseWorldFeedTargetFromUri(const QUrl &uri, const CorvessaWebHosts &hosts)
{
    const QString path = uri.path();
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (isAppWorldFeedPost(uri)) {
        // The last part counts here, so "/post/a/12" gives 12, whereas the web form below takes
        // the part right after "post".
        if (parts.size() >= 2 && parts.first() == QLatin1String("post"))
            return postTarget(parts.last());
        return std::nullopt;
    }
    if (!onChatWebHost(uri, hosts))
        return std::nullopt;
    if (path.startsWith(QLatin1String("/wf/"))) {
        // Short links always carry the share slug, digits or not.
        if (parts.size() >= 2 && parts.first() == QLatin1String("wf"))
            return WorldFeedTarget{.slug = parts.at(1)};
        return std::nullopt;
    }
    if (path.startsWith(QLatin1String("/world-feed/post/")) && parts.size() >= 3 && parts.at(0) == QLatin1String("world-feed")
        && parts.at(1) == QLatin1String("post"))
        return postTarget(parts.at(2));
    return std::nullopt;
}
