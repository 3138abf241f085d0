#pragma once

#include "core/providers/core_providers.h"
#include "utils/world_feed_link_navigation.h"

#include <QString>

#include <optional>

// Opens the world-feed section of the main screen on the post a link points to. The cells it
// sets must outlive it.
class WorldFeedLinkOpener {
public:
    struct Deps {
        CorvessaWebHosts webHosts;                           // the hosts whose links are world-feed links
        CurrentSectionNotifier &section;                      // the main screen's section
        StateCell<std::optional<qint64>> &navigateToPost;     // the post the section shows next, by id
        StateCell<std::optional<QString>> &navigateToPostSlug; // … or by slug
    };

    explicit WorldFeedLinkOpener(Deps deps) : _d(std::move(deps)) {}

    // Opens the post the link points to ("www." links get "https://"). False, with nothing
    // changed, when the text is no world-feed link: the caller then treats it as an ordinary web
    // link.
    bool tryOpenUrl(const RouteNavigator &router, const QString &text) const;

    // Selects the world-feed section, brings the router to the main screen ("/chats") when it is
    // elsewhere, and hands the post id (or else the slug) to the section. Nothing happens without
    // either (an empty slug counts as none).
    void open(const RouteNavigator &router, std::optional<qint64> postId, std::optional<QString> slug = std::nullopt) const;

private:
    Deps _d;
};
