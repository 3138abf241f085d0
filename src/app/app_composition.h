#pragma once

#include "app/shell_hooks.h"
#include "core/providers/provider_container.h"
#include "platform/local_socket_single_instance.h"
#include "services/deep_link_service.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>

class MyApp;
class RootWindow;

// The program's composition root: builds the graph the running program lives in (the container,
// the window, the Linux platform pieces under the shell services, the configuration, the root
// view) and installs every hook that the layers below leave open: the post-sign-in bootstrap and
// its steps, the session's outbox and background-sync hooks, the sync worker's steps, where
// usage actions go, the notification navigator, the search integration's open handler, the
// toasts' root window, the root view's hooks and the deep-link handler. Nothing else installs a hook. One per process, made by main.
class AppComposition {
public:
    explicit AppComposition(QStringList arguments);
    ~AppComposition();
    AppComposition(const AppComposition &) = delete;
    AppComposition &operator=(const AppComposition &) = delete;

    // False when an instance already runs and took this command line over: build nothing then.
    [[nodiscard]] bool claimInstance();
    // Builds the program on the event loop, from the window's first colour to the root view.
    void start();

    // Installs the hooks that need no window over `container`. The program calls it once at
    // start; tests call it to run the program's own wiring.
    static void installHooks(ProviderContainer &container);
    // The root view's hooks, reading the services from `container`.
    [[nodiscard]] static ShellHooks shellHooks(ProviderContainer &container);
    // Makes `root` carry out the links `links` receives, a waiting one at once, for as long as
    // `root` lives.
    static void followDeepLinks(DeepLinkService &links, MyApp &root);
    // Ends a running analytics session as the program quits: the service is disposed and the
    // event loop runs until its end request has answered, `waitMs` at most, so the service hears
    // of the end before the REST client goes down with the container.
    static void endAnalyticsSession(ProviderContainer &container, int waitMs = kQuitWaitMs);

    static constexpr int kQuitWaitMs = 3000;

private:
    [[nodiscard]] QCoro::Task<> startUp();
    void installPlatform(RootWindow &window);
    void scheduleScreenshot();
    void scheduleStartupProbe();

    QStringList _arguments;
    ProviderContainer _container;
    DeepLinkService _deepLinks;
    LocalSocketSingleInstance _singleInstance;
    std::unique_ptr<RootWindow> _window;
    std::unique_ptr<MyApp> _root;
};
