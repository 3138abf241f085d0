/*
 * Defines the shared cells that hand the world feed its next post, as a whole map, an id or a
 * slug, where an empty optional means no request.
 */
#include "features/world_feed/world_feed_navigation.h"

const Provider<StateCell<std::optional<QVariantMap>>> worldFeedInitialPostProvider =
    stateProvider<std::optional<QVariantMap>>("worldFeedInitialPostProvider");
const Provider<StateCell<std::optional<qint64>>> worldFeedNavigateToPostProvider =
    stateProvider<std::optional<qint64>>("worldFeedNavigateToPostProvider");
const Provider<StateCell<std::optional<QString>>> worldFeedNavigateToPostSlugProvider =
    stateProvider<std::optional<QString>>("worldFeedNavigateToPostSlugProvider");
