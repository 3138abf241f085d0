#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

// How the sign-in screens move the program: the router implements it ("/login", "/verify?phone=…",
// "/chats"). `go` replaces the current location. UI thread only.
class SignInNavigator {
public:
    virtual ~SignInNavigator() = default;
    virtual void go(const QString &location) = 0;
};

// Goes to `location` once the current event has been handled. The router replaces (deletes) the
// page that asks, so that page must not be on the stack when it happens; dropped when `page`
// dies first.
inline void goAfterEvent(SignInNavigator &navigator, QObject *page, const QString &location)
{
    QMetaObject::invokeMethod(page, [&navigator, location] { navigator.go(location); }, Qt::QueuedConnection);
}
