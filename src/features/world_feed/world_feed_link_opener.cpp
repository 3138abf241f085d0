#include "features/world_feed/world_feed_link_opener.h"

#include "core/providers/core_providers.h"
#include "features/world_feed/world_feed_navigation.h"

#include <QUrl>

bool tryOpenWorldFeedUrlInApp(ProviderContainer &container, const RouteNavigator &router, const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("www.")))
        trimmed.prepend(QLatin1String("https://"));
    const QUrl uri(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !uri.isValid())
        return false;
    const std::optional<WorldFeedTarget> target = parseWorldFeedTargetFromUri(uri, container.read(corvessaWebHostsProvider));
    if (!target)
        return false;
    openWorldFeedInAppWithRouter(container, router, target->postId, target->slug);
    return true;
}

void openWorldFeedInAppWithRouter(ProviderContainer &container, const RouteNavigator &router, std::optional<qint64> postId,
                                  std::optional<QString> slug)
{
    if (slug && slug->isEmpty())
        slug.reset();
    if (!postId && !slug)
        return;
    container.read(currentSectionProvider).setSection(QStringLiteral("/world"));
    // The world feed is a section of the main screen: bring that screen up first.
    const QString chats = QStringLiteral("/chats");
    if (router.path() != chats)
        router.go(chats);
    if (postId) {
        container.read(worldFeedNavigateToPostProvider).set(postId);
        container.read(worldFeedNavigateToPostSlugProvider).set(std::nullopt);
    } else {
        container.read(worldFeedNavigateToPostSlugProvider).set(slug);
        container.read(worldFeedNavigateToPostProvider).set(std::nullopt);
    }
}
