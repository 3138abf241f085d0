#pragma once

#include "core/providers/state_cell.h"
#include "features/auth/auth_state.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QWidget;

// The sign-in state as the router sees it. Signed in means a token that is present and not
// empty, or a saved session still being read back (AuthState::showsSignedIn). Every change of the
// sign-in state sets a new value here, which makes the router run its redirect again for the
// current location.
class RouterRefreshNotifier : public StateCell<AuthState> {
public:
    using StateCell::StateCell;
    [[nodiscard]] bool isSignedIn() const { return value().showsSignedIn(); }
};

// One entry of the route table: a screen builder, or a redirect to another path.
struct AppRoute {
    QString path;
    // Builds the page for a location (its query carries the screen's parameters) as a child of
    // `parent`, the widget that shows it: a styled page moved to another parent after it was
    // made is polished a second time, every widget of it.
    std::function<QWidget *(const QUrl &location, QWidget *parent)> builder;
    QString redirectTo;
};

// Maps paths to screens. Every navigation passes the sign-in redirect, then the route's own
// redirect; the resulting location and its page are published through locationChanged().
class AppRouter : public QObject {
    Q_OBJECT
public:
    AppRouter(QList<AppRoute> routes, RouterRefreshNotifier &refresh, QObject *parent = nullptr);

    // "/chats" when signed in, else "/login".
    [[nodiscard]] static QString initialLocation(bool signedIn);
    // The sign-in rule: the path to go to instead of `path`, or none.
    [[nodiscard]] static std::optional<QString> redirect(bool signedIn, const QString &path);

    // Goes to `location` (a path, optionally with a query).
    void go(const QString &location);
    [[nodiscard]] const QUrl &location() const { return _location; }
    [[nodiscard]] QString path() const { return _location.path(); }
    // The location shown before the current one (where a page's back arrow leads); empty
    // before the first change.
    [[nodiscard]] const QUrl &previousLocation() const { return _previous; }
    // A fresh page for the current location, made as a child of `parent`: the route's screen, or
    // the "no route" page.
    [[nodiscard]] QWidget *buildPage(QWidget *parent = nullptr) const;
    [[nodiscard]] const QList<AppRoute> &routes() const { return _routes; }

Q_SIGNALS:
    void locationChanged(const QUrl &location);

private:
    [[nodiscard]] const AppRoute *match(const QString &path) const;
    // Applies both redirect levels until the location settles.
    [[nodiscard]] QUrl resolve(QUrl location) const;

    QList<AppRoute> _routes;
    RouterRefreshNotifier &_refresh;
    QUrl _location;
    QUrl _previous;
};
