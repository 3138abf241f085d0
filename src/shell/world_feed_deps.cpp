#include "shell/world_feed_deps.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/world_feed/world_feed_navigation.h"
#include "features/world_feed/world_feed_repository.h"
#include "utils/platform_media_providers.h"

WorldFeedScreen::Deps worldFeedScreenDeps(ProviderContainer &c)
{
    WorldFeedScreen::Deps deps;
    deps.pager.repository = &c.read(worldFeedRepositoryProvider);
    deps.pager.videos = &c.read(videoPlaybackFactoryProvider);
    deps.pager.baseUrl = c.read(apiServiceProvider).baseUrl();
    deps.pager.refreshNonce = &c.read(worldFeedRefreshNonceProvider);
    deps.pager.navigateToPost = &c.read(worldFeedNavigateToPostProvider);
    deps.pager.navigateToPostSlug = &c.read(worldFeedNavigateToPostSlugProvider);
    deps.pager.initialPost = &c.read(worldFeedInitialPostProvider);
    deps.images = &c.read(imageLoaderProvider);
    deps.clock = &c.read(clockProvider);
    deps.uploading = &c.read(worldPostPendingProvider);
    deps.openSearch = [&c](QWidget *) { c.read(notificationNavigatorProvider).go(QStringLiteral("/search")); };
    return deps;
}
