#pragma once

#include "app/router/app_routes.h"
#include "core/config/env_config.h"
#include "core/providers/provider_container.h"
#include "platform/fake_taskbar_overlay.h"
#include "platform/fake_tray_icon.h"
#include "platform/fake_window_control.h"
#include "services/shell_providers.h"
#include "test_support.h"

// A configuration for screens that build their services but send nothing: the address answers
// nobody.
inline void loadUnreachableEnv(EnvConfig &env)
{
    env.loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1\n"));
}

// The sign-in state of an account signed in with `token`, as the router sees it.
inline AuthState signedInWith(const QString &token)
{
    return AuthState{}.copyWith({.token = token});
}

// A container whose tray, window and taskbar are fakes the test can look into.
struct ShellFixture {
    TestSandbox sandbox;
    ProviderContainer container;
    FakeWindowControl *window = nullptr;
    FakeTrayIcon *tray = nullptr;
    FakeTaskbarOverlay *overlay = nullptr;

    explicit ShellFixture(bool trayAvailable = true)
    {
        loadUnreachableEnv(sandbox.env()); // the sign-in screen builds the REST client
        sandbox.install(container);
        container.overrideWith(windowControlProvider, [this](ProviderContainer &) {
            auto w = std::make_unique<FakeWindowControl>();
            window = w.get();
            return w;
        });
        container.overrideWith(trayIconProvider, [this, trayAvailable](ProviderContainer &) {
            auto t = std::make_unique<FakeTrayIcon>();
            t->available = trayAvailable;
            tray = t.get();
            return t;
        });
        container.overrideWith(taskbarOverlayProvider, [this](ProviderContainer &) {
            auto o = std::make_unique<FakeTaskbarOverlay>();
            overlay = o.get();
            return o;
        });
        // The sign-in state is the router's only input; tests set it directly.
        container.overrideWith(routerRefreshNotifierProvider, [](ProviderContainer &) { return std::make_unique<RouterRefreshNotifier>(); });
        (void)container.read(windowControlProvider);
        (void)container.read(trayIconProvider);
        (void)container.read(taskbarOverlayProvider);
    }
};
