/*
 * Turns a requested location into the one to show and builds its page from the route table. The
 * constructor and go() both use resolve(), which tries the sign-in rule before the route's own
 * redirect and repeats until neither applies or the step limit is reached. A change of the sign-in
 * state sends the current location through go() again, so signing out on "/chats" leads to
 * "/login".
 */
#include "app/router/app_router.h"

#include "app/router/placeholder_page.h"
#include "core/logging/log_categories.h"

#include <QDebug>

namespace {
// Redirect chains in the table are one step long; this only stops a faulty table from looping.
constexpr int kMaxRedirects = 8;
} // namespace

AppRouter::AppRouter(QList<AppRoute> routes, RouterRefreshNotifier &refresh, QObject *parent)
    : QObject(parent), _routes(std::move(routes)), _refresh(refresh)
{
    _location = resolve(QUrl(initialLocation(_refresh.isSignedIn())));
    connect(&_refresh, &StateCellBase::changed, this, [this] { go(_location.toString()); });
}

QString AppRouter::initialLocation(bool signedIn)
{
    return signedIn ? QStringLiteral("/chats") : QStringLiteral("/login");
}

std::optional<QString> AppRouter::redirect(bool signedIn, const QString &path)
{
    // Open in both states, so a sign-in that completes here does not leave the page through this
    // rule; a call to go() has to do that.
    if (path == QLatin1String("/verify"))
        return std::nullopt;
    if (!signedIn && path != QLatin1String("/login"))
        return QStringLiteral("/login");
    if (signedIn && path == QLatin1String("/login"))
        return QStringLiteral("/chats");
    return std::nullopt;
}

const AppRoute *AppRouter::match(const QString &path) const
{
    for (const AppRoute &route : _routes)
        if (route.path == path)
            return &route;
    return nullptr;
}

QUrl AppRouter::resolve(QUrl location) const
{
    for (int step = 0; step < kMaxRedirects; ++step) {
        if (auto to = redirect(_refresh.isSignedIn(), location.path())) {
            // The whole location is replaced, query included: "/search?q=a" while signed out
            // becomes plain "/login".
            location = QUrl(*to);
            continue;
        }
        const AppRoute *route = match(location.path());
        // An unknown path is a valid result; buildPage() answers it with the "Page not found"
        // page.
        if (!route || route->redirectTo.isEmpty())
            return location;
        location = QUrl(route->redirectTo);
    }
    qCDebug(lcShell).noquote() << QStringLiteral("Router: redirect loop at ") + location.path();
    return location;
}

void AppRouter::go(const QString &location)
{
    const QUrl target = resolve(QUrl(location));
    // Many sign-in changes leave the location as it is. Without this return _previous would become
    // the current page, and a back arrow would lead nowhere.
    if (target == _location)
        return;
    _previous = _location;
    _location = target;
    Q_EMIT locationChanged(_location);
}

QWidget *AppRouter::buildPage(QWidget *parent) const
{
    if (const AppRoute *route = match(_location.path()); route && route->builder)
        return route->builder(_location, parent);
    return new PlaceholderPage(QStringLiteral("Page not found"), _location.path(), parent);
}
