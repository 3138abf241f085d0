#pragma once

#include "utils/world_feed_link_navigation.h"

#include <QString>

#include <functional>

// How a tapped toast moves the program to a screen. The router lives with the screens, above
// this layer, so the shell installs the two operations once it exists; before that, going
// anywhere throws and the tap is only logged.
class NotificationNavigator final : public RouteNavigator {
public:
    using Go = std::function<void(const QString &location)>;
    using Path = std::function<QString()>;

    void install(Go go, Path path)
    {
        _go = std::move(go);
        _path = std::move(path);
    }

    // Sends the router to `location`. Throws when no router was installed.
    void go(const QString &location) const override;
    // The router's current path; empty when no router was installed.
    [[nodiscard]] QString path() const override { return _path ? _path() : QString(); }

private:
    Go _go;
    Path _path;
};
