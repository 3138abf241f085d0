#pragma once

#include "core/providers/core_providers.h"
#include "utils/world_feed_link_navigation.h"

#include <QString>

#include <functional>

// How a tapped toast moves the program to a screen: the route, the section and the chat picked
// there. The router lives with the screens, above this layer, so the shell installs the two
// router operations once it exists; before that, opening anything throws and the tap is only
// logged. What the group and world-feed screens do with a tap is theirs: the composition hands
// their openers in. UI thread only.
class NotificationNavigator final : public RouteNavigator {
public:
    using Go = std::function<void(const QString &location)>;
    using Path = std::function<QString()>;

    struct Deps {
        CurrentSectionNotifier &section;
        SelectedConversationNotifier &selectedConversation;
        // Leaves a jump to the group's message (0: its latest) for the group screens.
        std::function<void(qint64 groupId, qint64 messageId)> pendGroupMessage;
        // Opens the world feed at the post, through this navigator's router.
        std::function<void(const RouteNavigator &router, qint64 postId)> openWorldFeedPost;
    };

    explicit NotificationNavigator(Deps deps) : _deps(std::move(deps)) {}

    void install(Go go, Path path)
    {
        _go = std::move(go);
        _path = std::move(path);
    }

    // Sends the router to `location`. Throws when no router was installed.
    void go(const QString &location) const override;
    // The router's current path; empty when no router was installed.
    [[nodiscard]] QString path() const override { return _path ? _path() : QString(); }

    // The live section.
    void openLiveBroadcasts() const;
    // The world feed section of the main screen, at this post.
    void openWorldFeedPost(qint64 postId) const;
    // The chats section, with a pending jump to the group's message (0: its latest).
    void openGroupMessage(qint64 groupId, qint64 messageId) const;
    // The chats section, with the conversation selected.
    void openConversation(qint64 conversationId) const;

private:
    Deps _deps;
    Go _go;
    Path _path;
};
