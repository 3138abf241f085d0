/*
 * Assembles the world-feed link opener from the container's web hosts, current section and two
 * navigation cells, one for post ids and one for slugs.
 */
#include "app/composition/world_feed_links.h"

#include "features/world_feed/world_feed_navigation.h"

WorldFeedLinkOpener worldFeedLinkOpenerFrom(ProviderContainer &container)
{
    return WorldFeedLinkOpener({
        .webHosts = container.read(corvessaWebHostsProvider),
        .section = container.read(currentSectionProvider),
        .navigateToPost = container.read(worldFeedNavigateToPostProvider),
        .navigateToPostSlug = container.read(worldFeedNavigateToPostSlugProvider),
    });
}
