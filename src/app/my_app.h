#pragma once

#include "app/shell_hooks.h"
#include "core/async/clock.h"

#include <QObject>
#include <QPointer>

#include <optional>

class ProviderContainer;
class RootWindow;
class ThemeBinding;

// The root view. Lives as long as the process: it starts the stored-login check and the realtime
// health loop (every 45 s), the tray after the first frame, and once a session exists after that
// frame the call bar, the once-per-process notification set-up, the badge loop (every 30 s) and
// the background sync worker (a signed-out start leaves them until a sign-in); it follows deep
// links, answers the window's focus and close, and keeps the routed page, the title bar and the
// call overlay in the window. UI thread only.
class MyApp : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBadgePeriodMs = 30'000;
    static constexpr qint64 kHealthPeriodMs = 45'000;

    MyApp(ProviderContainer &container, RootWindow &window, ShellHooks hooks, QObject *parent = nullptr);
    ~MyApp() override;

    void initState();
    // Puts the router's page, the title bar and the overlay into the window; first call only
    // builds, later calls are no-ops.
    void build();
    void dispose();

    void onWindowFocus();
    void onWindowClose();

    [[nodiscard]] bool isAttached() const { return _attached; }

    // Carries out a "corvessa://" link or a world-feed link: the section or route, then the chat
    // selected there. Other texts, and any link once the view is disposed, are ignored.
    void handleDeepLink(const QString &link);

    // The once-per-process flags, for tests that start several root views.
    static void resetProcessFlags();

private:
    void _initializeBadgeService();
    void _startRealtimeHealthCheck();
    [[nodiscard]] QCoro::Task<> _retryPendingCallServerActions();

    // The tray once the first frame is on screen, and what belongs to an account once a session
    // exists too.
    void startDesktopIntegration();
    // The call bar (once the view is built), the notification server, the badge and the
    // background sync worker; once.
    void startAccountServices();
    void showCallBar();
    [[nodiscard]] bool hasSession() const;
    [[nodiscard]] QCoro::Task<> notificationSetUp();
    [[nodiscard]] QCoro::Task<> loginCheck();
    [[nodiscard]] QCoro::Task<> updateBadge(QString failureText);
    void checkRealtimeHealth();
    [[nodiscard]] bool signedIn() const;
    void showRoutedPage();
    void applyTheme();
    // Runs `fn` right after the current event, in the order queued.
    void queue(std::function<void()> fn);

    ProviderContainer &_container;
    QPointer<RootWindow> _window;
    ShellHooks _hooks;
    bool _attached = false;
    bool _built = false;
    bool _accountServicesStarted = false;
    QMetaObject::Connection _signInWatch;
    std::unique_ptr<ThemeBinding> _themeBinding;
    std::optional<int> _lastUnreadTotal;
    std::unique_ptr<Clock::Timer> _badgeTimer;
    std::unique_ptr<Clock::Timer> _healthTimer;
};
