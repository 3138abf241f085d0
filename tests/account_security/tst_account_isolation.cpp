// Nothing of one account reaches another: two accounts signed in on this device with the
// program's own wiring (REST client, realtime link, store, outbox, notifications) against the
// stand-in, switched the way the account switcher switches.
#include "app/app_composition.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/sign_in_navigator.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/labels/labels_repository.h"
#include "features/notices/in_app_notice_repository.h"
#include "features/chats/message_queue_service.h"
#include "features/multi_account/add_account_sign_in.h"
#include "features/multi_account/ui/account_switcher_screen.h"
#include "features/notifications/notification_providers.h"
#include "platform/connectivity/connectivity_source.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_server.h"
#include "core/database/app_database.h"
#include "core/prefs/preferences.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

namespace {

const QString kDevice = QStringLiteral("desktop_isolation-pc");
const QString kPhoneA = QStringLiteral("0241111111");
const QString kPhoneB = QStringLiteral("0242222222");
const QString kPhoneC = QStringLiteral("0243333333");
const QString kQueuedBody = QStringLiteral("queued by A while offline");

struct StayingNavigator : SignInNavigator {
    void go(const QString &) override {}
};

// Two users who sign up on the spot, so neither starts with a demo user's seeded chats.
StandOptions openSignup()
{
    StandOptions options;
    options.openSignup = true;
    return options;
}

struct IsolationFixture {
    StandServer server{openSignup()};
    TestSandbox sandbox;
    ProviderContainer container;
    FakeConnectivitySource *connectivity = nullptr;
    StayingNavigator navigator;
    QWidget window;

    IsolationFixture()
    {
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        sandbox.install(container);
        // The accounts' files go to the sandbox, not the shared documents folder.
        container.overrideWith(appDatabaseProvider, [this](ProviderContainer &c) {
            return std::make_unique<AppDatabase>(c.read(preferencesProvider), sandbox.path(QStringLiteral("db")));
        });
        sandbox.prefs().setString(SessionKeys::deviceId, kDevice);
        container.overrideWith(desktopNotifierProvider, [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
            return std::make_unique<FakeDesktopNotifier>();
        });
        container.overrideWith(connectivitySourceProvider, [this](ProviderContainer &) -> std::unique_ptr<ConnectivitySource> {
            auto source = std::make_unique<FakeConnectivitySource>();
            connectivity = source.get();
            return source;
        });
        AppComposition::installHooks(container);
        window.resize(800, 600);
    }
    ~IsolationFixture() { await(container.read(pusherServiceProvider).disconnect()); }

    AuthNotifier &auth() { return container.read(authProvider); }
    qint64 signIn(const QString &phone)
    {
        await(auth().loginWithPhone(phone));
        await(auth().verifyOtp(phone, server.world().demoCode()));
        return *sandbox.prefs().getInt(SessionKeys::userId);
    }
    // The switcher's own switch, from a screen opened for it. Virtual time moves on meanwhile, so
    // waits that need the network (the realtime link offline) run out as they would.
    void switchTo(qint64 accountId)
    {
        auto *screen = new AccountSwitcherScreen(container, navigator, &window);
        auto pending = startPending(screen->switchTo(QJsonObject{{"account_id", accountId}}));
        for (int i = 0; i < 600 && !pending->done; ++i) {
            QTest::qWait(5);
            sandbox.clock().advance(500);
        }
        QVERIFY(pending->done);
        delete screen;
        QCOMPARE(sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(accountId));
    }
    FakeDesktopNotifier &notifier() { return static_cast<FakeDesktopNotifier &>(container.read(desktopNotifierProvider)); }
    StandRealtime &realtime() { return StandRealtime::of(server); }
    // Each account's own chats are cached by the list load after its sign-in; what matters is
    // that A's row never shows up beside them.
    QList<qint64> cachedConversationIds() { return await(container.read(localStorageServiceProvider).getCachedConversationIds()); }
    int postsOf(const QString &body)
    {
        int count = 0;
        for (const StandRequest &r : server.requests())
            if (r.method == "POST" && r.path.endsWith("/messages") && QString::fromUtf8(r.body).contains(body))
                ++count;
        return count;
    }
    QStringList labelNames()
    {
        QStringList names;
        for (const Label &label : await(container.read(labelsRepositoryProvider).getLabels()))
            names.append(label.name);
        return names;
    }
    QStringList noticeKeys()
    {
        QStringList keys;
        for (const InAppNotice &notice : await(container.read(inAppNoticeRepositoryProvider).fetchVisible()))
            keys.append(notice.noticeKey);
        return keys;
    }
    void setOnline(bool online)
    {
        container.read(connectivityProvider); // the holder listens from its first read on
        connectivity->change(online ? ConnectionReport{ConnectionKind::Wifi} : ConnectionReport{ConnectionKind::None});
        QTRY_COMPARE(container.read(connectivityProvider).isOnline(), online);
    }
};

ConversationSummary cachedRow(qint64 id, const QString &peer)
{
    ConversationSummary row;
    row.id = id;
    row.otherUser.id = id + 1000;
    row.otherUser.name = peer;
    row.lastMessagePreview = QStringLiteral("only for A");
    return row;
}

} // namespace

class AccountIsolationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingOfAccountAReachesB()
    {
        IsolationFixture f;
        const qint64 b = f.signIn(kPhoneB);
        const qint64 a = f.signIn(kPhoneA);
        QVERIFY(a != b);
        const QString inboxA = QStringLiteral("private-user.%1").arg(a);
        const QString inboxB = QStringLiteral("private-user.%1").arg(b);
        QTRY_COMPARE(f.realtime().subscriberCount(inboxA), 1);

        // A's cached chat, and a message A wrote that the service cannot take yet: it stays queued.
        await(f.container.read(localStorageServiceProvider).saveConversations({cachedRow(9001, QStringLiteral("Friend of A"))}));
        const qint64 conversation = 9001;
        const QString messages = QStringLiteral("/api/v1/conversations/{id}/messages");
        f.server.failWith("POST", messages, 503);
        await(f.container.read(messageQueueServiceProvider).queueMessage({}, kQueuedBody, conversation, std::nullopt, std::nullopt, false));
        await(f.container.read(messageQueueServiceProvider).syncPendingMessages());
        const int triesAsA = f.postsOf(kQueuedBody);
        QVERIFY(triesAsA >= 1);
        QCOMPARE(await(f.container.read(messageQueueServiceProvider).getPendingMessages()).size(), 1);
        QVERIFY(f.cachedConversationIds().contains(conversation));
        // A marked the chat unread by hand.
        ManualUnreadMarkerStore &marks = f.container.read(manualUnreadMarkerStoreProvider);
        marks.setConversationMarked(conversation, true);
        // A's own label, and a notice A dismissed on this device.
        (void)await(f.container.read(labelsRepositoryProvider).createLabel(QStringLiteral("Only A")));
        await(f.container.read(inAppNoticeRepositoryProvider).dismiss(QStringLiteral("welcome-desktop")));

        // Switched to B, with the service taking messages again and the network going and
        // coming back: the outbox that drains is B's, which holds nothing of A's.
        f.switchTo(b);
        f.server.clearOverrides();
        QVERIFY(!f.cachedConversationIds().contains(conversation));
        QVERIFY(await(f.container.read(messageQueueServiceProvider).getPendingMessages()).isEmpty());
        QVERIFY(marks.markers().conversationIds.isEmpty());
        QVERIFY(!f.labelNames().contains(QStringLiteral("Only A")));
        QVERIFY(f.noticeKeys().contains(QStringLiteral("welcome-desktop")));
        f.setOnline(false);
        QVERIFY(!f.cachedConversationIds().contains(conversation));
        f.setOnline(true);
        await(f.container.read(messageQueueServiceProvider).syncPendingMessages());
        QCOMPARE(f.postsOf(kQueuedBody), triesAsA);
        QVERIFY(!f.cachedConversationIds().contains(conversation));

        // The realtime link now listens for B only.
        QTRY_COMPARE(f.realtime().subscriberCount(inboxB), 1);
        QCOMPARE(f.realtime().subscriberCount(inboxA), 0);

        // A message for A reaches no toast and no cache row of B.
        f.notifier().clear();
        f.realtime().push(inboxA, QStringLiteral("UserInboxMessage"),
                          QJsonObject{{"conversation_id", conversation},
                                      {"message", QJsonObject{{"id", 777}, {"conversation_id", conversation}, {"sender_id", 42}, {"body", "for A only"},
                                                              {"type", "text"}, {"created_at", "2026-01-05T10:00:00Z"}}}});
        QTest::qWait(200);
        QVERIFY(f.notifier().shown().isEmpty());
        QVERIFY(!f.cachedConversationIds().contains(conversation));

        // Back to A: A's chat is there and A's message goes out, signed as A.
        f.switchTo(a);
        QVERIFY(f.cachedConversationIds().contains(conversation));
        QCOMPARE(marks.markers().conversationIds, QList<qint64>{conversation});
        QVERIFY(f.labelNames().contains(QStringLiteral("Only A")));
        QVERIFY(!f.noticeKeys().contains(QStringLiteral("welcome-desktop")));
        await(f.container.read(messageQueueServiceProvider).syncPendingMessages());
        QTRY_COMPARE(f.postsOf(kQueuedBody), triesAsA + 1);
        // Every try went out as A.
        for (const StandRequest &r : f.server.requests())
            if (r.method == "POST" && QString::fromUtf8(r.body).contains(kQueuedBody))
                QCOMPARE(f.server.world().userForToken(r.bearerToken())->id, a);
        QVERIFY(await(f.container.read(messageQueueServiceProvider).getPendingMessages()).isEmpty());
        QTRY_COMPARE(f.realtime().subscriberCount(inboxA), 1);
        QCOMPARE(f.realtime().subscriberCount(inboxB), 0);

        // Add Account: A stays current through C's code request and a wrong code, and C becomes
        // current only once its code is verified.
        AddAccountSignIn add(f.container.read(apiServiceProvider), f.auth());
        const QString tokenOfA = f.sandbox.secrets().values().value(SessionKeys::authToken);
        QCOMPARE(await(add.requestCode(kPhoneC)), std::optional<QString>());
        QVERIFY(await(add.verify(kPhoneC, QStringLiteral("000000"))).has_value());
        QCOMPARE(f.sandbox.secrets().values().value(SessionKeys::authToken), tokenOfA);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(a));
        QCOMPARE(f.realtime().subscriberCount(inboxA), 1);
        QCOMPARE(await(add.verify(kPhoneC, f.server.world().demoCode())), std::optional<QString>());
        const qint64 c = *f.sandbox.prefs().getInt(SessionKeys::userId);
        QVERIFY(c != a && c != b);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), std::optional<qint64>(c));
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-user.%1").arg(c)), 1);
        QCOMPARE(f.realtime().subscriberCount(inboxA), 0);
        QVERIFY(f.cachedConversationIds().isEmpty());
        for (const qint64 account : {a, b, c})
            QVERIFY(f.server.world().devices.holdsAccount(kDevice, account));
    }
};

CORVESSA_TEST(AccountIsolationTest)
#include "tst_account_isolation.moc"
