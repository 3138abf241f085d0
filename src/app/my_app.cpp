#include "app/my_app.h"

#include "app/composition/world_feed_links.h"
#include "app/root_window.h"
#include "app/router/app_routes.h"
#include "app/theme_binding.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "features/calls/ui/live_kit_call_overlay.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/notification_window_probe.h"
#include "features/shortcuts/ui/keyboard_shortcut_handler.h"
#include "features/updates/ui/app_update_checker.h"
#include "platform/window_control.h"
#include "services/deep_link_service.h"
#include "services/desktop_window_service.h"
#include "services/shell_providers.h"
#include "services/sidebar_unread_total.h"
#include "services/system_tray_service.h"
#include "services/taskbar_badge_service.h"
#include "utils/platform_file_providers.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_window_title_bar.h"

#include <QDebug>
#include <QShortcut>
#include <QUrl>

namespace {

// Tied to the process, not to a root view: a later root view repeats neither.
bool g_notificationsStarted = false;
bool g_loginCheckStarted = false;

// The sections of the main screen: a link to one selects it there.
const QStringList kSectionPaths{QStringLiteral("/chats"),    QStringLiteral("/status"), QStringLiteral("/channels"),
                                QStringLiteral("/world"),    QStringLiteral("/mail"),   QStringLiteral("/ai"),
                                QStringLiteral("/live-broadcast"), QStringLiteral("/calls"), QStringLiteral("/settings")};

// An id of a link selects a chat only when it is a decimal integer.
std::optional<qint64> decimalId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// The world-feed opener moves the program through the root view's router.
class AppRouterNavigator final : public RouteNavigator {
public:
    explicit AppRouterNavigator(AppRouter &router) : _router(router) {}
    void go(const QString &location) const override { _router.go(location); }
    [[nodiscard]] QString path() const override { return _router.path(); }

private:
    AppRouter &_router;
};

} // namespace

MyApp::MyApp(ProviderContainer &container, RootWindow &window, ShellHooks hooks, QObject *parent)
    : QObject(parent), _container(container), _window(&window), _hooks(std::move(hooks))
{
}

MyApp::~MyApp()
{
    dispose();
}

void MyApp::resetProcessFlags()
{
    g_notificationsStarted = false;
    g_loginCheckStarted = false;
}

void MyApp::queue(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void MyApp::initState()
{
    _attached = true;
    try {
        (void)_container.read(apiServiceProvider);
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("⚠️ API client unavailable: ") + describeException(std::current_exception());
    }

    WindowControl &windowControl = _container.read(windowControlProvider);
    connect(&windowControl, &WindowControl::focusGained, this, &MyApp::onWindowFocus);
    connect(&windowControl, &WindowControl::closeRequested, this, &MyApp::onWindowClose);

    // The tray, the badge and the notification server (each a round trip on the session bus, whose
    // connection is made on first use) show nothing in the first frame: they follow it.
    if (_window)
        _window->afterFirstFrame(this, [this] { startDesktopIntegration(); });
    if (!g_loginCheckStarted) {
        g_loginCheckStarted = true;
        queue([this] { launchGuarded(loginCheck(), QStringLiteral("Login check")); });
    }
    _startRealtimeHealthCheck();
}

void MyApp::startDesktopIntegration()
{
    if (!_attached)
        return;
    _container.read(systemTrayServiceProvider).initialize();
    if (hasSession()) {
        startAccountServices();
        return;
    }
    // Signed out, the chat lists behind the badge could only be refused and would open the local
    // store for nobody: they wait for a sign-in.
    if (_hooks.watchSignIn)
        _signInWatch = _hooks.watchSignIn(this, [this] {
            if (_attached && hasSession())
                startAccountServices();
        });
}

void MyApp::startAccountServices()
{
    if (_accountServicesStarted)
        return;
    _accountServicesStarted = true;
    disconnect(_signInWatch);
    if (_built)
        showCallBar();
    _initializeBadgeService();
    if (!g_notificationsStarted) {
        g_notificationsStarted = true;
        launchGuarded(notificationSetUp(), QStringLiteral("Notification set-up"));
    }
    if (_hooks.startBackgroundSyncWorker)
        _hooks.startBackgroundSyncWorker();
}

void MyApp::showCallBar()
{
    // The call bar builds the call services it follows, which only an account's calls need.
    if (_window)
        _window->setOverlay(new LiveKitCallOverlay(LiveKitCallOverlay::depsFrom(_container), _window));
}

bool MyApp::hasSession() const
{
    return !_hooks.hasSession || _hooks.hasSession();
}

void MyApp::dispose()
{
    if (!_attached)
        return;
    _attached = false;
    _badgeTimer.reset();
    _healthTimer.reset();
    disconnect(_signInWatch);
    if (_container.exists(windowControlProvider))
        disconnect(&_container.read(windowControlProvider), nullptr, this, nullptr);
}

QCoro::Task<> MyApp::notificationSetUp()
{
    try {
        if (!_hooks.ensureNotificationsReady)
            throw CorvessaException(QStringLiteral("notification manager not available"));
        co_await _hooks.ensureNotificationsReady();
        qCDebug(lcShell).noquote() << QStringLiteral("✅ Notifications initialized");
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("⚠️ Failed to initialize notifications: ") + describeException(std::current_exception());
        g_notificationsStarted = false;
    }
}

QCoro::Task<> MyApp::loginCheck()
{
    if (_hooks.checkAuthStatus)
        co_await _hooks.checkAuthStatus();
}

void MyApp::_initializeBadgeService()
{
    // The total reads the chat lists: they load (the local store, the service) after the first frame.
    StateCell<int> &unread = _container.read(sidebarUnreadTotalProvider);
    _lastUnreadTotal = unread.value();
    connect(&unread, &StateCellBase::changed, this, [this] {
        const int total = _container.read(sidebarUnreadTotalProvider).value();
        if (_lastUnreadTotal == total)
            return;
        _lastUnreadTotal = total;
        launchGuarded(_container.read(taskbarBadgeServiceProvider).updateBadge(), QStringLiteral("Badge"));
    });
    queue([this] { launchGuarded(updateBadge(QStringLiteral("Failed to initialize badge service: ")), QStringLiteral("Badge")); });
    // A repeating timer rather than a sleeping loop: it goes with the view, leaving no coroutine
    // suspended for good behind it.
    _badgeTimer = _container.read(clockProvider).repeating(kBadgePeriodMs, this, [this] {
        if (_attached)
            launchGuarded(updateBadge(QStringLiteral("Failed to update badge: ")), QStringLiteral("Badge loop"));
    });
}

QCoro::Task<> MyApp::updateBadge(QString failureText)
{
    try {
        co_await _container.read(taskbarBadgeServiceProvider).updateBadge();
    } catch (...) {
        qCDebug(lcShell).noquote() << failureText + describeException(std::current_exception());
    }
}

void MyApp::_startRealtimeHealthCheck()
{
    _healthTimer = _container.read(clockProvider).repeating(kHealthPeriodMs, this, [this] {
        if (_attached)
            checkRealtimeHealth();
    });
}

void MyApp::checkRealtimeHealth()
{
    try {
        // Signed out there is no link to keep: the check stays quiet until a sign-in.
        if (signedIn() && _hooks.isRealtimeConnected && !_hooks.isRealtimeConnected()) {
            qCDebug(lcShell).noquote() << QStringLiteral("🔄 Realtime health: reconnecting Pusher…");
            if (_hooks.resetReconnectPolicyAndConnect)
                _hooks.resetReconnectPolicyAndConnect();
            if (_hooks.initializeInboxRealtimeSync)
                launchGuarded(_hooks.initializeInboxRealtimeSync(true), QStringLiteral("Realtime health check failed"));
            if (_hooks.initializeStatusRealtimeSync)
                launchGuarded(_hooks.initializeStatusRealtimeSync(), QStringLiteral("Realtime health check failed"));
            if (_hooks.triggerBackgroundSync)
                launchGuarded(_hooks.triggerBackgroundSync(false), QStringLiteral("Realtime health check failed"));
        }
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("Realtime health check failed: ") + describeException(std::current_exception());
    }
}

bool MyApp::signedIn() const
{
    return !_hooks.isSignedIn || _hooks.isSignedIn();
}

void MyApp::onWindowFocus()
{
    // Calls, the realtime link and the syncs all belong to a signed-in user.
    if (!signedIn())
        return;
    // Every step is started without waiting; none of their failures is reported.
    const auto silently = [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
    };
    try {
        if (_hooks.handleAppResumed)
            launchGuarded(silently(_hooks.handleAppResumed()), QString());
        if (_hooks.resetReconnectPolicyAndConnect)
            _hooks.resetReconnectPolicyAndConnect();
        if (_hooks.initializeInboxRealtimeSync)
            launchGuarded(silently(_hooks.initializeInboxRealtimeSync(true)), QString());
        if (_hooks.initializeStatusRealtimeSync)
            launchGuarded(silently(_hooks.initializeStatusRealtimeSync()), QString());
        if (_hooks.triggerBackgroundSync)
            launchGuarded(silently(_hooks.triggerBackgroundSync(false)), QString());
        launchGuarded(silently(_retryPendingCallServerActions()), QString());
    } catch (...) {
    }
}

QCoro::Task<> MyApp::_retryPendingCallServerActions()
{
    for (const auto *step : {&_hooks.retryPendingEndCalls, &_hooks.retryPendingLeaveCalls, &_hooks.retryPendingDeclineCalls}) {
        QPointer<MyApp> self(this);
        if (*step)
            co_await (*step)();
        if (!stillAlive(self))
            co_return;
    }
}

void MyApp::onWindowClose()
{
    SystemTrayService &tray = _container.read(systemTrayServiceProvider);
    // Without a tray icon nothing could bring a hidden window back: closing quits.
    if (!tray.isShown()) {
        qCDebug(lcShell).noquote() << QStringLiteral("🖥️ No tray icon shown — closing the window quits");
        tray.quitApp();
        return;
    }
    _container.read(desktopWindowServiceProvider).hideToTray();
}

void MyApp::handleDeepLink(const QString &link)
{
    if (!_attached)
        return;
    AppRouter &router = _container.read(routerProvider);
    const AppRouterNavigator navigator(router);
    const QUrl uri(link.trimmed(), QUrl::StrictMode);
    if (uri.isValid()) {
        if (const std::optional<WorldFeedTarget> post = parseWorldFeedTargetFromUri(uri, _container.read(corvessaWebHostsProvider))) {
            worldFeedLinkOpenerFrom(_container).open(navigator, post->postId, post->slug);
            qCDebug(lcShell).noquote() << QStringLiteral("🔗 World feed deep link: ") + link;
            return;
        }
    }

    const std::optional<DeepLinkService::Result> result = DeepLinkService::parseLink(link);
    if (!result || !result->contains(QStringLiteral("route")))
        return;
    const QString route = result->value(QStringLiteral("route"));
    if (kSectionPaths.contains(route)) {
        _container.read(currentSectionProvider).setSection(route);
        router.go(QStringLiteral("/chats"));
    } else {
        router.go(route);
    }
    if (const std::optional<qint64> conversationId = decimalId(result->value(QStringLiteral("conversationId")))) {
        _container.read(selectedConversationProvider).selectConversation(conversationId);
        _container.read(selectedGroupIdProvider).set(std::nullopt);
    }
    if (const std::optional<qint64> groupId = decimalId(result->value(QStringLiteral("groupId")))) {
        _container.read(selectedGroupIdProvider).set(groupId);
        _container.read(selectedConversationProvider).clearSelection();
    }
    qCDebug(lcShell).noquote() << QStringLiteral("🔗 Navigated to: ") + route;
}

void MyApp::build()
{
    if (_built || !_window)
        return;
    _built = true;
    AppRouter &router = _container.read(routerProvider);
    rootNavigatorKey().host = _window->pageHost();
    // The should-notify rule looks at this window to tell whether a message is already in view.
    if (auto *probe = dynamic_cast<MainWindowProbe *>(&_container.read(notificationWindowProbeProvider))) {
        _window->winId();
        probe->setWindow(_window->windowHandle());
    }
    auto *titleBar = new DesktopWindowTitleBar(_container.read(desktopThemeProvider), _window);
    connect(titleBar, &DesktopWindowTitleBar::closeToTrayRequested, this, &MyApp::onWindowClose);
    _window->setTitleBar(titleBar);
    if (_accountServicesStarted)
        showCallBar();
    new KeyboardShortcutHandler(_window);
    // Ctrl+Q quits from any window of the program, dialogs included.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), _window);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, this, [this] { _container.read(systemTrayServiceProvider).quitApp(); });
    auto *updates = new AppUpdateChecker({.check = [this]() -> FutureCell<AppVersionCheckResult> & { return _container.read(appVersionCheckProvider); },
                                          .prefs = _container.read(preferencesProvider),
                                          .urlOpener = _container.read(urlOpenerProvider)},
                                         _window);
    connect(_window, &RootWindow::firstFramePainted, updates, [updates] {
        launchGuarded(updates->checkAfterFirstFrame(), QStringLiteral("Update check"));
    }, Qt::SingleShotConnection);
    // The native frame follows each flip of the theme's brightness; the pages follow every change.
    // The stored theme is applied before the first page is built: pages take their colours when
    // they are made.
    connect(&_container.read(desktopThemeProvider), &DesktopTheme::nativeFrameThemeChanged, this, [this](bool dark, const QColor &colour) {
        _container.read(desktopWindowServiceProvider).syncTitleBarTheme(dark, colour);
    });
    connect(&_container.read(desktopThemeProvider), &DesktopTheme::changed, this, &MyApp::applyTheme);
    _themeBinding = std::make_unique<ThemeBinding>(_container);
    applyTheme();
    // Qt hands the theme's font and palette to the widgets that exist through posted events: the
    // window takes them now, so the first page, made inside it, inherits them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);

    connect(&router, &AppRouter::locationChanged, this, &MyApp::showRoutedPage);
    showRoutedPage();
}

void MyApp::showRoutedPage()
{
    if (_window)
        _window->setPage(_container.read(routerProvider).buildPage(_window->pageHost()));
}

void MyApp::applyTheme()
{
    if (!_window)
        return;
    // The window's own palette carries the frame colour; the probe sees the theme's palette.
    QWidget probe;
    _window->setPageBackground(DesktopShellColors::chatThreadBackground(&probe, DesktopTheme::isDark()));
}
