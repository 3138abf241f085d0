// Nothing of one account reaches another: two accounts signed in on this device with the
// program's own wiring (REST client, realtime link, store, chat sender, notifications) against the
// stand-in, switched the way the account switcher switches.
#include "app/app_composition.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "data/chat_session.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/sign_in_navigator.h"
#include "data/chats/chat_list_source.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/labels/labels_repository.h"
#include "features/notices/in_app_notice_repository.h"
#include "data/chats/chat_repository.h"
#include "features/calls/call_manager.h"
#include "features/multi_account/account_repository.h"
#include "features/multi_account/add_account_sign_in.h"
#include "features/multi_account/ui/account_switcher_screen.h"
#include "features/notifications/notification_providers.h"
#include "app/composition/settings_providers.h"
#include "features/settings/ui/privacy_settings_screens.h"
#include "features/settings/ui/settings_screen.h"
#include "features/settings/ui/storage_usage_screen.h"
#include "shell/settings_hub.h"
#include "platform/connectivity/connectivity_source.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "realtime/pusher_service.h"
#include "widgets/centred_modal.h"
#include "realtime_server.h"
#include "stand_server.h"
#include "stand_waits.h"
#include "core/database/app_database.h"
#include "core/prefs/preferences.h"
#include "shell/account_switch.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("desktop_isolation-pc");
const QString kPhoneA = QStringLiteral("0241111111");
const QString kPhoneB = QStringLiteral("0242222222");
const QString kPhoneC = QStringLiteral("0243333333");
const QString kQueuedBody = QStringLiteral("queued by A while offline");
const QString kPhoneFriend = QStringLiteral("0244444444");

// Every way the signed-in account changes on this device.
enum class AccountRoad { Switcher, AddAccount, SignOutAndIn, LogoutOfOneOfSeveral };
// The ways the settings hub and the switcher leave account A for B.
enum class SettingsRoad { Switcher, HubLogoutOfOneOfSeveral, HubLogoutThenSignIn, HubDeletionThenSignIn };
const QString kDeletionPassword = QStringLiteral("a-password");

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
        auto *screen = new AccountSwitcherScreen(accountSwitcherDeps(container, navigator), &window);
        auto pending = startPending(screen->switchTo(QJsonObject{{"account_id", accountId}}));
        QVERIFY(runUntil([&pending] { return pending->done; }));
        delete screen;
        QCOMPARE(sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(accountId));
    }
    // Moves virtual time on until `done`, so waits on the network run out as they would; never
    // while a request or the realtime link waits for the stand-in, whose answers take real time.
    bool runUntil(const std::function<bool()> &done) { return advanceUntil(sandbox.clock(), done, [this] { return networkSettled(); }); }
    // Nothing of the program waits for the stand-in, and the stand-in holds no answer back.
    bool networkSettled()
    {
        return server.isIdle() && container.read(apiServiceProvider).isSettled() && container.read(pusherServiceProvider).isSettled();
    }
    // The same, and the current account's chat session has nothing left to send or to store.
    bool settled() { return networkSettled() && container.read(chatSessionProvider).isSettled(); }

    // Waits for a modal over the window and presses its button `action`.
    bool answerModal(const QString &action)
    {
        if (!runUntil([this] { return CentredModal::topOf(&window) != nullptr; }))
            return false;
        QPushButton *button = buttonIn(CentredModal::topOf(&window), action);
        if (button)
            button->click();
        return button != nullptr;
    }
    // The settings hub's logout, confirmed; with several accounts linked the current one leaves
    // this device for another.
    void logoutFromSettings(const QString &action)
    {
        std::unique_ptr<SettingsScreen> hub(makeSettingsScreen(container, [](const QString &) {}, &window));
        auto leaving = startPending(hub->_showLogoutDialog());
        QVERIFY(answerModal(action));
        QVERIFY(runUntil([&leaving] { return leaving->done; }));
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

// Private and presence channels: those that carry one account's own traffic.
QStringList privateChannels(const QStringList &channels)
{
    QStringList own;
    for (const QString &channel : channels)
        if (channel.startsWith(QStringLiteral("private-")) || channel.startsWith(QStringLiteral("presence-")))
            own.append(channel);
    return own;
}

} // namespace

Q_DECLARE_METATYPE(AccountRoad)
Q_DECLARE_METATYPE(SettingsRoad)

class AccountIsolationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRoadOfAccountChangeEndsTheOldAccount_data()
    {
        QTest::addColumn<AccountRoad>("road");
        QTest::newRow("switcher to an account linked before") << AccountRoad::Switcher;
        QTest::newRow("add account") << AccountRoad::AddAccount;
        QTest::newRow("sign-out, then sign-in as another user") << AccountRoad::SignOutAndIn;
        QTest::newRow("logout of one of several accounts") << AccountRoad::LogoutOfOneOfSeveral;
    }
    // A has a chat with its channel open and two messages in its outbox, one of them on the wire
    // when the account changes to B. Afterwards B's database file is open, the socket holds
    // none of A's channels, nothing of A is posted with B's token and B's list shows no A chat.
    void everyRoadOfAccountChangeEndsTheOldAccount()
    {
        QFETCH(AccountRoad, road);
        IsolationFixture f;
        f.server.world().chats(); // seeded now, before A and B exist: neither starts with chats
        const bool linkedBefore = road == AccountRoad::Switcher || road == AccountRoad::LogoutOfOneOfSeveral;
        std::optional<qint64> b = linkedBefore ? std::optional<qint64>(f.signIn(kPhoneB)) : std::nullopt;
        const qint64 a = f.signIn(kPhoneA);
        const QString tokenOfA = f.sandbox.secrets().values().value(SessionKeys::authToken);

        // A's chat with a friend, listed (and so cached), with its channel open as the open chat has it.
        const qint64 friendId = f.server.world().addUser(kPhoneFriend, QStringLiteral("Friend of A")).id;
        StandChatWorld::Chat &chat = f.server.world().chats().conversationBetween(a, friendId);
        f.server.world().chats().addMessage(chat, friendId, QStringLiteral("hello A"));
        const qint64 chatOfA = chat.id;
        (void)await(f.container.read(chatRepositoryProvider).getConversations());
        QVERIFY(f.cachedConversationIds().contains(chatOfA));
        ChatListSource &lists = f.container.read(chatListSourceProvider);
        const auto listsChatOfA = [&lists, chatOfA] {
            const auto &rows = lists.conversations().data;
            return rows && std::any_of(rows->cbegin(), rows->cend(), [chatOfA](const ConversationSummary &c) { return c.id == chatOfA; });
        };
        QTRY_VERIFY(listsChatOfA());
        const QPointer<ChatSession> sessionOfA(&f.container.read(chatSessionProvider));
        PusherService &pusher = f.container.read(pusherServiceProvider);
        const QString chatChannel = QStringLiteral("private-conversation.%1").arg(chatOfA);
        await(pusher.subscribePrivate(chatChannel, pusherCallback(&f.window, [](const QJsonValue &) {})));
        QTRY_COMPARE(f.realtime().subscriberCount(chatChannel), 1);
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-user.%1").arg(a)), 1);
        // B's earlier socket, closed at A's sign-in, may still be closing at the stand-in.
        if (b)
            QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-user.%1").arg(*b)), 0);
        const QStringList channelsOfA = privateChannels(f.realtime().subscribedChannels());
        QVERIFY(channelsOfA.contains(chatChannel));

        // Two messages A wrote offline; the network is back and A's queue flushes, its first post
        // held at the service.
        f.setOnline(false);
        for (const QString &n : {QStringLiteral("1"), QStringLiteral("2")})
            sessionOfA->sender().send(ChatRef::conversation(chatOfA), TextDraft{kQueuedBody + n});
        f.server.delay("POST", QStringLiteral("/api/v1/conversations/{id}/messages"), 400);
        f.setOnline(true);
        QTRY_COMPARE(f.postsOf(kQueuedBody), 1);
        const int subscribesBefore = static_cast<int>(f.realtime().receivedEvents(QStringLiteral("pusher:subscribe")).size());

        switch (road) {
        case AccountRoad::Switcher:
            f.switchTo(*b);
            break;
        case AccountRoad::AddAccount: {
            AddAccountSignIn add(f.container.read(apiServiceProvider), addAccountSession(f.auth()));
            QCOMPARE(await(add.requestCode(kPhoneB)), std::optional<QString>());
            QCOMPARE(await(add.verify(kPhoneB, f.server.world().demoCode())), std::optional<QString>());
            b = *f.sandbox.prefs().getInt(SessionKeys::userId);
            break;
        }
        case AccountRoad::SignOutAndIn:
            await(f.auth().logout());
            b = f.signIn(kPhoneB);
            break;
        case AccountRoad::LogoutOfOneOfSeveral:
            f.logoutFromSettings(QStringLiteral("Remove"));
            QVERIFY(!f.server.world().devices.holdsAccount(kDevice, a));
            break;
        }
        QVERIFY(b && *b != a);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), b);
        // The held answer arrives after the change.
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), kSettleMs);
        f.server.clearOverrides();

        // B's own database file is the one open.
        QVERIFY(!f.cachedConversationIds().contains(chatOfA));
        QCOMPARE(QFileInfo(f.container.read(appDatabaseProvider).openPath()).fileName(), AppDatabase::fileNameForAccount(kPhoneB, *b));

        // The socket listens for B and holds none of A's channels, nor asked for one again. The
        // stand-in forgets A's socket once its closing handshake ends, which on a busy machine can
        // come after B's socket is up.
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-user.%1").arg(*b)), 1);
        for (const QString &channel : channelsOfA)
            QTRY_COMPARE(f.realtime().subscriberCount(channel), 0);
        const QList<QJsonObject> subscribes = f.realtime().receivedEvents(QStringLiteral("pusher:subscribe"));
        for (qsizetype i = subscribesBefore; i < subscribes.size(); ++i) {
            const QString channel = subscribes.at(i).value(QStringLiteral("data")).toObject().value(QStringLiteral("channel")).toString();
            QVERIFY2(!channelsOfA.contains(channel), qPrintable(channel));
        }

        // B's queues flush, the network going and coming back, and every pause runs out: nothing
        // of A's goes out as B.
        f.setOnline(false);
        f.setOnline(true);
        f.container.read(chatSessionProvider).sender().resume();
        // Virtual time jumps only once nothing waits for the stand-in: a jump over a request
        // still on its way would run out its time-out.
        QTRY_VERIFY_WITH_TIMEOUT(f.networkSettled(), kSettleMs);
        f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), kSettleMs);
        QVERIFY(f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty());
        for (const StandRequest &r : f.server.requests())
            if (r.method == "POST" && QString::fromUtf8(r.body).contains(kQueuedBody))
                QCOMPARE(r.bearerToken(), tokenOfA);

        // A's chat session ended with A; B's sidebar lists only B's chats.
        QVERIFY(sessionOfA.isNull());
        QTRY_VERIFY(lists.conversations().hasValue());
        QVERIFY(!listsChatOfA());
        QCOMPARE(f.container.read(chatSessionProvider).userId(), b);

        // B's chat list, from the service and from the cache, shows none of A's chats.
        for (const ConversationSummary &row : await(f.container.read(chatRepositoryProvider).getConversations()))
            QVERIFY(row.id != chatOfA);
        QVERIFY(!f.cachedConversationIds().contains(chatOfA));
    }

    void settingsRecordsOfAccountANeverShowForB_data()
    {
        QTest::addColumn<SettingsRoad>("road");
        QTest::newRow("switcher") << SettingsRoad::Switcher;
        QTest::newRow("logout of one of several") << SettingsRoad::HubLogoutOfOneOfSeveral;
        QTest::newRow("logout, then B signs in") << SettingsRoad::HubLogoutThenSignIn;
        QTest::newRow("A deleted, then B signs in") << SettingsRoad::HubDeletionThenSignIn;
    }
    // A's privacy, auto-download and storage figures were shown (and so kept); after the
    // account changes to B the same screens show B's records, and B's Save writes B's own.
    void settingsRecordsOfAccountANeverShowForB()
    {
        QFETCH(SettingsRoad, road);
        IsolationFixture f;
        StandWorld &world = f.server.world();
        world.twoFactor.configure(QStringLiteral("123456"), kDeletionPassword);
        const qint64 b = f.signIn(kPhoneB);
        const qint64 a = f.signIn(kPhoneA);
        world.settings.privacy.insert(a, {{"last_seen", "nobody"}, {"profile_photo", "my_contacts"}});
        world.settings.mediaAutoDownload.insert(a, {{"photos", "never"}});
        // Each caller's own total, as the service figures it.
        f.server.overrideRoute("GET", "/api/v1/storage-usage", [&world, a](const StandRequest &r) {
            const auto user = world.userForToken(r.bearerToken());
            if (!user)
                return StandResponse::error(401, QStringLiteral("Unauthenticated."));
            const qint64 size = user->id == a ? 1048576 : 1536;
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"total", QJsonObject{{"size", size}, {"count", 1}}}}}});
        });
        const auto shownRecords = [&f] {
            auto *privacy = new PrivacySettingsScreen(privacySettingsDeps(f.container), &f.window);
            auto *media = new MediaAutoDownloadScreen(mediaAutoDownloadDeps(f.container), &f.window);
            auto *storage = new StorageUsageScreen(storageUsageDeps(f.container), &f.window);
            const bool shown = f.runUntil([&] { return privacy->isShowingRecord() && media->isShowingRecord() && storage->isShowingFigures(); });
            const QStringList texts{privacy->shownLabel("last_seen"), privacy->shownLabel("profile_photo"), media->shownLabel("photos"), storage->totalText()};
            delete privacy;
            delete media;
            delete storage;
            return shown ? texts : QStringList();
        };
        QCOMPARE(shownRecords(), (QStringList{"Nobody", "My Contacts", "Never", "1.00 MB"}));

        f.window.show();
        switch (road) {
        case SettingsRoad::Switcher:
            f.switchTo(b);
            break;
        case SettingsRoad::HubLogoutOfOneOfSeveral:
            f.logoutFromSettings(QStringLiteral("Remove"));
            QVERIFY(!world.devices.holdsAccount(kDevice, a));
            break;
        case SettingsRoad::HubLogoutThenSignIn: {
            // Only A is left on this device, so the logout ends the session.
            world.devices.removeAccount(kDevice, b);
            f.logoutFromSettings(QStringLiteral("Logout"));
            QVERIFY(!f.auth().value().isSignedIn());
            QCOMPARE(f.signIn(kPhoneB), b);
            break;
        }
        case SettingsRoad::HubDeletionThenSignIn: {
            std::unique_ptr<SettingsScreen> hub(makeSettingsScreen(f.container, [](const QString &) {}, &f.window));
            auto deleting = startPending(hub->_showDeleteAccountDialog());
            QVERIFY(f.runUntil([&f] { return CentredModal::topOf(&f.window) != nullptr; }));
            CentredModal::topOf(&f.window)->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(kDeletionPassword);
            QVERIFY(f.answerModal(QStringLiteral("Delete")));
            QVERIFY(f.runUntil([&f] {
                CentredModal *top = CentredModal::topOf(&f.window);
                return top && buttonIn(top, QStringLiteral("Delete Forever"));
            }));
            QVERIFY(f.answerModal(QStringLiteral("Delete Forever")));
            QVERIFY(f.runUntil([&deleting] { return deleting->done; }));
            QVERIFY(!world.userById(a).has_value());
            QCOMPARE(f.signIn(kPhoneB), b);
            break;
        }
        }
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(b));
        QCOMPARE(shownRecords(), (QStringList{"Everyone", "Everyone", "Wi-Fi and mobile", "1.50 KB"}));

        // B's Save writes B's record and leaves A's as it was.
        auto *privacy = new PrivacySettingsScreen(privacySettingsDeps(f.container), &f.window);
        QVERIFY(f.runUntil([privacy] { return privacy->isShowingRecord(); }));
        privacy->saveButton()->click();
        QVERIFY(f.runUntil([&world, b] { return world.settings.privacy.contains(b); }));
        QCOMPARE(world.settings.privacy.value(b).value("last_seen").toString(), QStringLiteral("everyone"));
        if (road != SettingsRoad::HubDeletionThenSignIn)
            QCOMPARE(world.settings.privacy.value(a).value("last_seen").toString(), QStringLiteral("nobody"));
        delete privacy;
    }

    void nothingOfAccountAReachesB()
    {
        IsolationFixture f;
        const qint64 b = f.signIn(kPhoneB);
        const qint64 a = f.signIn(kPhoneA);
        QVERIFY(a != b);
        const QString inboxA = QStringLiteral("private-user.%1").arg(a);
        const QString inboxB = QStringLiteral("private-user.%1").arg(b);
        QTRY_COMPARE(f.realtime().subscriberCount(inboxA), 1);

        // A's cached chat, and a message A wrote that the service cannot take yet: it waits in A's
        // file to be tried again.
        await(f.container.read(localStorageServiceProvider).saveConversations({cachedRow(9001, QStringLiteral("Friend of A"))}));
        const qint64 conversation = 9001;
        const QString messages = QStringLiteral("/api/v1/conversations/{id}/messages");
        f.server.failWith("POST", messages, 503);
        f.container.read(chatSessionProvider).sender().send(ChatRef::conversation(conversation), TextDraft{kQueuedBody});
        QTRY_COMPARE(f.container.read(localStorageServiceProvider).loadPendingSends().value(0).attempts, 1);
        const int triesAsA = f.postsOf(kQueuedBody);
        QCOMPARE(triesAsA, 1);
        QVERIFY(f.cachedConversationIds().contains(conversation));
        // A marked the chat unread by hand.
        ManualUnreadMarkerStore &marks = f.container.read(manualUnreadMarkerStoreProvider);
        marks.setConversationMarked(conversation, true);
        // A's own label, and a notice A dismissed on this device.
        (void)await(f.container.read(labelsRepositoryProvider).createLabel(QStringLiteral("Only A")));
        await(f.container.read(inAppNoticeRepositoryProvider).dismiss(QStringLiteral("welcome-desktop")));
        // A call of A's whose end the service refused waits to be tried again, in A's own list.
        CallManager &calls = f.container.read(callManagerProvider);
        f.server.failWith("POST", "/api/v1/calls/{id}/end", 503);
        await(calls.endCall(QString(), 812));
        QTRY_VERIFY(f.sandbox.prefs().contains(QStringLiteral("%1.%2").arg(CallManager::kPendingEndKey).arg(a)));

        // Switched to B, with the service taking messages again, the network going and coming
        // back and every pause run out: the queues that flush are B's, which hold nothing of A's.
        f.switchTo(b);
        f.server.clearOverrides();
        // B's focus retries B's lists: A's call is never ended with B's token.
        await(calls.retryPendingEndCalls());
        QVERIFY(f.server.requestsTo("POST", QStringLiteral("/api/v1/calls/812/end")).size() == 1);
        QVERIFY(!f.cachedConversationIds().contains(conversation));
        QVERIFY(f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty());
        QVERIFY(marks.markers().conversationIds.isEmpty());
        QVERIFY(!f.labelNames().contains(QStringLiteral("Only A")));
        QVERIFY(f.noticeKeys().contains(QStringLiteral("welcome-desktop")));
        f.setOnline(false);
        QVERIFY(!f.cachedConversationIds().contains(conversation));
        f.setOnline(true);
        f.container.read(chatSessionProvider).sender().resume();
        // Virtual time jumps only once nothing waits for the stand-in: a jump over a request
        // still on its way would run out its time-out.
        QTRY_VERIFY_WITH_TIMEOUT(f.networkSettled(), kSettleMs);
        f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), kSettleMs);
        QCOMPARE(f.postsOf(kQueuedBody), triesAsA);
        QVERIFY(!f.cachedConversationIds().contains(conversation));

        // The realtime link now listens for B only.
        QTRY_COMPARE(f.realtime().subscriberCount(inboxB), 1);
        QTRY_COMPARE(f.realtime().subscriberCount(inboxA), 0);

        // A message for A reaches no toast and no cache row of B.
        f.notifier().clear();
        f.realtime().push(inboxA, QStringLiteral("UserInboxMessage"),
                          QJsonObject{{"conversation_id", conversation},
                                      {"message", QJsonObject{{"id", 777}, {"conversation_id", conversation}, {"sender_id", 42}, {"body", "for A only"},
                                                              {"type", "text"}, {"created_at", "2026-01-05T10:00:00Z"}}}});
        realtimeFence(f.realtime());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), kSettleMs);
        QVERIFY(f.notifier().shown().isEmpty());
        QVERIFY(!f.cachedConversationIds().contains(conversation));

        // Back to A: A's chat is there and A's message goes out, signed as A.
        f.switchTo(a);
        await(calls.retryPendingEndCalls());
        const QList<StandRequest> ends = f.server.requestsTo("POST", QStringLiteral("/api/v1/calls/812/end"));
        QCOMPARE(ends.size(), 2);
        QCOMPARE(f.server.world().userForToken(ends.last().bearerToken())->id, a);
        QVERIFY(f.cachedConversationIds().contains(conversation));
        QCOMPARE(marks.markers().conversationIds, QList<qint64>{conversation});
        QVERIFY(f.labelNames().contains(QStringLiteral("Only A")));
        QVERIFY(!f.noticeKeys().contains(QStringLiteral("welcome-desktop")));
        // A's new session picks A's message up from A's file and sends it.
        f.container.read(chatSessionProvider);
        QTRY_COMPARE(f.postsOf(kQueuedBody), triesAsA + 1);
        // Every try went out as A.
        for (const StandRequest &r : f.server.requests())
            if (r.method == "POST" && QString::fromUtf8(r.body).contains(kQueuedBody))
                QCOMPARE(f.server.world().userForToken(r.bearerToken())->id, a);
        QTRY_VERIFY(f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty());
        QTRY_COMPARE(f.realtime().subscriberCount(inboxA), 1);
        QTRY_COMPARE(f.realtime().subscriberCount(inboxB), 0);

        // Add Account: A stays current through C's code request and a wrong code, and C becomes
        // current only once its code is verified.
        AddAccountSignIn add(f.container.read(apiServiceProvider), addAccountSession(f.auth()));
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
        QTRY_COMPARE(f.realtime().subscriberCount(inboxA), 0);
        QVERIFY(f.cachedConversationIds().isEmpty());
        for (const qint64 account : {a, b, c})
            QVERIFY(f.server.world().devices.holdsAccount(kDevice, account));
    }
};

CORVESSA_TEST(AccountIsolationTest)
#include "tst_account_isolation.moc"
