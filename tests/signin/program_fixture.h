#pragma once

// The running program through its own wiring (root view, router, hooks, realtime link, store)
// against the stand-in, in an offscreen window.
#include "app/app_composition.h"
#include "app/my_app.h"
#include "app/root_window.h"
#include "core/async/async_mutex.h"
#include "core/async/exceptions.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/secure_store.h"
#include "core/session/session_keys.h"
#include "features/auth/ui/otp_verify_screen.h"
#include "features/auth/ui/phone_login_screen.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/notifications/notification_providers.h"
#include "platform/connectivity/connectivity_source.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/fake_taskbar_overlay.h"
#include "platform/fake_tray_icon.h"
#include "platform/fake_window_control.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "services/shell_providers.h"
#include "shell/chat_list_sidebar.h"
#include "stand_control.h"
#include "stand_server.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

inline const QString kAdaPhone = QStringLiteral("0241234567");
inline const QString kSessionEndedLine = QStringLiteral("Your session has ended. Please sign in again.");

// The sandbox's secure store as the program reaches it: it holds requests until the window's
// first frame, as the program's own store does, and when told to fails reads as a keyring that
// cannot be read does.
class WatchedSecureStore final : public SecureStore {
public:
    explicit WatchedSecureStore(InMemorySecureStore &inner) : _inner(inner) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await _held.lock();
        AsyncMutex::Guard guard(_held);
        if (failReads)
            throw SecureStoreException(QStringLiteral("Secure store read failed: the keyring is locked"));
        co_return co_await _inner.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        co_await _held.lock();
        AsyncMutex::Guard guard(_held);
        co_await _inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await _held.lock();
        AsyncMutex::Guard guard(_held);
        co_await _inner.remove(std::move(key));
    }
    [[nodiscard]] bool mayHoldSecrets() const override { return _inner.mayHoldSecrets(); }

    void holdUntilFirstFrame(RootWindow &window)
    {
        if (!_held.tryLock())
            return;
        window.afterFirstFrame(&window, [this] { _held.unlock(); });
    }

    bool failReads = false;

private:
    InMemorySecureStore &_inner;
    AsyncMutex _held;
};

// The running program over the stand-in, in an offscreen window, with the desktop's own pieces
// (tray, taskbar, window manager, notifications, network) faked.
struct ProgramFixture {
    StandServer server;
    TestSandbox sandbox;
    WatchedSecureStore secrets{sandbox.secrets()};
    ProviderContainer container;
    RootWindow window{QColor(0xFFECE5DD)};
    std::unique_ptr<MyApp> app;

    ProgramFixture()
    {
        MyApp::resetProcessFlags();
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        sandbox.install(container);
        container.overrideWithValue(secureStoreProvider, secrets);
        container.overrideWith(appDatabaseProvider, [this](ProviderContainer &c) {
            return std::make_unique<AppDatabase>(c.read(preferencesProvider), sandbox.path(QStringLiteral("db")));
        });
        container.overrideWith(windowControlProvider, [](ProviderContainer &) { return std::make_unique<FakeWindowControl>(); });
        container.overrideWith(trayIconProvider, [](ProviderContainer &) { return std::make_unique<FakeTrayIcon>(); });
        container.overrideWith(taskbarOverlayProvider, [](ProviderContainer &) { return std::make_unique<FakeTaskbarOverlay>(); });
        container.overrideWith(desktopNotifierProvider,
                               [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> { return std::make_unique<FakeDesktopNotifier>(); });
        container.overrideWith(connectivitySourceProvider,
                               [](ProviderContainer &) -> std::unique_ptr<ConnectivitySource> { return std::make_unique<FakeConnectivitySource>(); });
        AppComposition::installHooks(container);
        window.resize(1100, 720);
    }
    ~ProgramFixture()
    {
        // Channel authorisations still under way come back first, so no request outlives its link.
        QTest::qWait(300);
        app.reset();
        await(container.read(pusherServiceProvider).disconnect());
    }

    // The state a previous run left: a token, the user's id and phone.
    void storeSession(qint64 userId, const QString &token)
    {
        await(sandbox.secrets().write(SessionKeys::authToken, token));
        sandbox.prefs().setInt(SessionKeys::userId, userId);
        sandbox.prefs().setString(SessionKeys::userPhone, server.world().userById(userId)->phone);
    }
    void start()
    {
        build();
        window.show();
    }
    // The root view and its first page, the window not yet shown.
    void build()
    {
        secrets.holdUntilFirstFrame(window);
        app = std::make_unique<MyApp>(container, window, AppComposition::shellHooks(container));
        app->initState();
        app->build();
    }

    template <typename Page>
    Page *page() const
    {
        return qobject_cast<Page *>(window.page());
    }
    // The chat list shows rows (not the skeleton, not a message).
    [[nodiscard]] bool showsChatRows() const
    {
        const ChatListSidebar *sidebar = window.findChild<ChatListSidebar *>();
        return sidebar && sidebar->listArea() == ChatListSidebar::ListArea::list && sidebar->model()->rowCount() > 0;
    }
    [[nodiscard]] bool showsSessionEnded() const
    {
        const PhoneLoginScreen *login = page<PhoneLoginScreen>();
        return login && login->sessionNotice()->isVisibleTo(login) && login->sessionNotice()->text() == kSessionEndedLine;
    }
    void control(const QStringList &words) { QVERIFY(StandControlCommand::runWords(server, words).ok); }
    [[nodiscard]] int subscribers(qint64 userId) { return StandRealtime::of(server).subscriberCount(QStringLiteral("private-user.%1").arg(userId)); }

    // Types the number and the code on the sign-in screens, as a user does.
    void signInByPhone(const QString &phone)
    {
        PhoneLoginScreen *login = page<PhoneLoginScreen>();
        QVERIFY(login);
        QTest::keyClicks(login->phoneField(), phone);
        QTest::keyClick(login->phoneField(), Qt::Key_Return);
        QTRY_VERIFY(page<OtpVerifyScreen>());
        page<OtpVerifyScreen>()->handlePaste(server.world().demoCode());
        page<OtpVerifyScreen>()->verify();
    }
};

