#pragma once

#include "core/providers/provider_container.h"
#include "utils/corvessa_chat_link_parser.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where the program's router is and how to send it elsewhere. The router lives with the
// screens, above this layer; they hand in their own.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;
    virtual void go(const QString &location) const = 0;
    [[nodiscard]] virtual QString path() const = 0;
};

// The post a world-feed link points to: exactly one of the two is set.
struct WorldFeedTarget {
    std::optional<qint64> postId{};
    std::optional<QString> slug{};
    friend bool operator==(const WorldFeedTarget &, const WorldFeedTarget &) = default;
};

// The web hosts of the deployment, read from the configuration.
extern const Provider<CorvessaWebHosts> corvessaWebHostsProvider;

// "corvessa://world-feed/post/…", or an http(s) link on the chat web host under "/wf/" or
// "/world-feed/post/".
[[nodiscard]] bool looksLikeCorvessaWorldFeedNavigationUrl(const QString &text, const CorvessaWebHosts &hosts);

// The post of a world-feed link: "/wf/<x>" always names a slug; the other forms give a post id
// when the last part is an integer, else a slug. None for any other link.
[[nodiscard]] std::optional<WorldFeedTarget> parseWorldFeedTargetFromUri(const QUrl &uri, const CorvessaWebHosts &hosts);
