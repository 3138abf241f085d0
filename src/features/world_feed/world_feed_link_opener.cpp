/*
 * Turns a link into a move to the world feed: tryOpenUrl recognises the link, and open selects the
 * section, then the screen, then the post.
 */
#include "features/world_feed/world_feed_link_opener.h"

#include <QUrl>

bool WorldFeedLinkOpener::tryOpenUrl(const RouteNavigator &router, const QString &text) const
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("www.")))
        trimmed.prepend(QLatin1String("https://"));
    // Strict parsing makes a malformed address invalid instead of repairing it, so such text is
    // left to the caller.
    const QUrl uri(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !uri.isValid())
        return false;
    const std::optional<WorldFeedTarget> target = parseWorldFeedTargetFromUri(uri, _d.webHosts);
    if (!target)
        return false;
    open(router, target->postId, target->slug);
    return true;
}

void WorldFeedLinkOpener::open(const RouteNavigator &router, std::optional<qint64> postId, std::optional<QString> slug) const
{
    if (slug && slug->isEmpty())
        slug.reset();
    if (!postId && !slug)
        return;
    _d.section.setSection(QStringLiteral("/world"));
    // The world feed is a section of the main screen: bring that screen up first.
    const QString chats = QStringLiteral("/chats");
    if (router.path() != chats)
        router.go(chats);
    if (postId) {
        // One cell is filled and the other cleared, so a request left from an earlier link cannot
        // compete with this one; an id wins over a slug.
        _d.navigateToPost.set(postId);
        _d.navigateToPostSlug.set(std::nullopt);
    } else {
        _d.navigateToPostSlug.set(slug);
        _d.navigateToPost.set(std::nullopt);
    }
}
