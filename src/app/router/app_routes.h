#pragma once

#include "app/router/app_router.h"

// The program's 26 routes in table order. Screens whose feature is not part of the program yet
// are titled placeholder pages; every page's object name is the screen it stands for. The
// screens reach their services, and the sign-in screens the router, through `container`, which
// must outlive the routes.
[[nodiscard]] QList<AppRoute> appRoutes(ProviderContainer &container);

// The pages of dialogs and toasts opened where no screen is at hand: the widget that hosts the
// router's pages (set by the root view), or none before it exists.
struct RootNavigatorKey {
    QPointer<QWidget> host;
};
[[nodiscard]] RootNavigatorKey &rootNavigatorKey();

class SignInNavigator;
// How screens below the app move the router ("/chats" after a switch of account, the sign-in
// screens' steps).
extern const Provider<SignInNavigator> signInNavigatorProvider;

// Built once per container from the sign-in state; both live as long as the container.
extern const Provider<RouterRefreshNotifier> routerRefreshNotifierProvider;
extern const Provider<AppRouter> routerProvider;
