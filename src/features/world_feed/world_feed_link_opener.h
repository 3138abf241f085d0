#pragma once

#include "core/providers/provider_container.h"
#include "utils/world_feed_link_navigation.h"

#include <QString>

#include <optional>

// Opens the world-feed section on the post the link points to ("www." links get "https://").
// False, with nothing changed, when the text is no world-feed link: the caller then treats it as
// an ordinary web link.
bool tryOpenWorldFeedUrlInApp(ProviderContainer &container, const RouteNavigator &router, const QString &text);

// Selects the world-feed section, brings the router to the main screen ("/chats") when it is
// elsewhere, and hands the post id (or else the slug) to the section. Nothing happens without
// either (an empty slug counts as none).
void openWorldFeedInAppWithRouter(ProviderContainer &container, const RouteNavigator &router, std::optional<qint64> postId,
                                  std::optional<QString> slug = std::nullopt);
