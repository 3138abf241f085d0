#pragma once

#include <QString>

// How the sign-in screens move the program: the router implements it ("/login", "/verify?phone=…",
// "/chats"). `go` replaces the current location. UI thread only.
class SignInNavigator {
public:
    virtual ~SignInNavigator() = default;
    virtual void go(const QString &location) = 0;
};
