// The notification manager against the stand-in service: its life (start, ensureReady, sign-out),
// the flags it loads, the toasts of the messages the chat session adds, and what a tapped or answered toast
// does (navigation through the installed router operations, replies over REST).
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"
#include "core/session/session_keys.h"
#include "data/chat_session.h"
#include "features/notifications/session_message_toasts.h"
#include "fake_realtime_link.h"
#include "features/calls/incoming_call_handler.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_providers.h"
#include "data/chats/chat_repository.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "data/chats/chat_send_road.h"
#include "data/chats/chat_read_marks.h"
#include "data/navigation/group_navigation.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/notification_window_probe.h"
#include "features/world_feed/world_feed_navigation.h"
#include "log_capture.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "core/analytics/usage_actions.h"
#include "services/video_compression_service.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

namespace {

using Activation = DesktopToastActivation;

// The main window: off screen (as before the root view shows one) until a test puts it on
// screen and gives it the focus.
struct TestWindowProbe final : NotificationWindowProbe {
    // One flag answers both visibility and focus, so false means a window that is off screen
    // altogether, and toasts are not held back by an open chat.
    bool focused = false;
    bool isMinimized() const override { return false; }
    bool isVisible() const override { return focused; }
    bool isSkipTaskbar() const override { return false; }
    bool isFocused() const override { return focused; }
};

} // namespace

// Qt needs the type registered before a data column can hold it. The macro specialises a template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(DesktopToastActivation)

class NotificationManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSandbox> _sandbox;
    // The container is built on references to these objects, so they are declared before it and
    // released after it.
    std::unique_ptr<StandServer> _server;
    std::unique_ptr<AppDatabase> _database;
    std::unique_ptr<LocalStorageService> _storage;
    std::unique_ptr<FakeConnectivitySource> _network; // outlives the container that reads it
    std::unique_ptr<ProviderContainer> _ref;
    // Storage addresses in parsed payloads follow the container under test.
    FakeDesktopNotifier *_notifier = nullptr; // owned by the container
    // Set when the container builds the link, which happens on demand, so it is null until a test
    // has made the manager ready. The container owns the object.
    FakeRealtimeLink *_link = nullptr;
    TestWindowProbe _window;
    QStringList _visited; // where the router was sent
    // What the navigator is told is the current route. Tests change it to pretend that the main
    // screen is already showing.
    QString _routerPath = QStringLiteral("/settings");
    QString _token;
    // A guarded pointer turns null when the service is deleted, so a new service that lands at the
    // same address is not mistaken for one already connected.
    QPointer<DesktopNotificationService> _heardService;

    ApiService &api() { return _ref->read(apiServiceProvider); }
    // Only stores what a sign-in leaves behind, the token and the user id. Nothing is wired until
    // ensureReady runs, so tests call ready() afterwards.
    void signIn(qint64 userId = 1)
    {
        _token = _server->world().issueToken(userId);
        await(_sandbox->secrets().write(SessionKeys::authToken, _token));
        _sandbox->prefs().setInt(SessionKeys::userId, userId);
    }
    NotificationManager &manager() { return _ref->read(notificationManagerProvider); }
    // Brings the manager up as the program would and then connects the inbox to the chat session.
    // Without the second step a pushed message would reach the service but never become a toast.
    NotificationManager *ready()
    {
        await(manager().ensureReady());
        hearTheInboxAsTheSync();
        return &manager();
    }
    // The inbox sync's part, on the channel the toast service listens on: each message goes to
    // the signed-in account's chat session, whose new messages make the toasts.
    void hearTheInboxAsTheSync()
    {
        DesktopNotificationService *service = &manager().service();
        // ready() may run several times in a test. A second connection to the same service would
        // feed each message to the session twice.
        if (_heardService == service)
            return;
        _heardService = service;
        // The container is the context object, so the connection ends with it and the lambda
        // cannot read from a container that is gone. The service is the sender, so the captured
        // pointer lasts as long as the connection.
        connect(service, &DesktopNotificationService::inboxMessage, _ref.get(), [this, service](const InboxEvent &event) {
            if (!service->userId())
                return;
            // The toast maker has to exist before the feed emits, or the first message would be
            // added with nobody listening for it.
            _ref->read(sessionMessageToastsProvider);
            Q_EMIT _ref->read(chatFeedProvider).inbox(event, *service->userId());
        });
    }
    // What sign-out does: the manager and everything of the account end.
    void signOut()
    {
        // The manager is dropped before the account closes, so it does not go on working for an
        // account that is being taken apart.
        _ref->invalidate(notificationManagerProvider);
        await(_ref->read(accountScopeProvider).closeAccount(QStringLiteral("sign-out: ")));
        // Objects released with deleteLater wait for the event loop. Delivering those events now
        // lets a test check right away that guarded pointers have become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces one route of the test server. The body and status are copied into the handler
    // because requests arrive after this function has returned.
    void answer(const QString &method, const QString &path, const QJsonObject &body, int status = 200)
    {
        _server->overrideRoute(method, path, [body, status](const StandRequest &) { return StandResponse::json(body, status); });
    }
    QList<StandRequest> posts(const QString &path) const { return _server->requestsTo(QStringLiteral("POST"), path); }
    // What every message on its way was sent with, as the account's file keeps it.
    QList<PendingSendRow> outboxRows() { return _storage->loadPendingSends(); }

private Q_SLOTS:
    // Each test and data row gets its own server, database and container. The container's
    // overrides are put in before the providers concerned are read, since an object that is
    // already built would not be replaced.
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        _server = std::make_unique<StandServer>();
        QVERIFY(_server->start() > 0);
        // The server must be running before this, because the configuration text carries the
        // address it listens on.
        _sandbox->env().loadFromText(_server->envFileText());
        _database = std::make_unique<AppDatabase>(_sandbox->prefs(), _sandbox->path(QStringLiteral("db")));
        _storage = std::make_unique<LocalStorageService>(*_database, _sandbox->clock());
        _network = std::make_unique<FakeConnectivitySource>();
        _ref = std::make_unique<ProviderContainer>();
        _sandbox->install(*_ref);
        _ref->overrideWithValue(connectivitySourceProvider, *_network);
        // The outbox lies in this test's own database.
        _ref->overrideWithValue(appDatabaseProvider, *_database);
        _ref->overrideWith(desktopNotifierProvider, [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
            return std::make_unique<FakeDesktopNotifier>();
        });
        // The cast is valid because the override just above makes the container build this very
        // type. Reading it here also creates the notifier early, so a test can make its start
        // fail.
        _notifier = static_cast<FakeDesktopNotifier *>(&_ref->read(desktopNotifierProvider));
        _window.focused = false;
        _ref->overrideWithValue(notificationWindowProbeProvider, _window);
        // Replies go through the chat repository, over this test's own local store.
        _ref->overrideWith(chatRepositoryProvider, [this](ProviderContainer &c) {
            // The repository shares _storage with the helpers above, so the outbox and history
            // that tests look up are the ones the replies were written to.
            return std::make_unique<ChatRepository>(c.read(apiServiceProvider), *_storage, c.read(videoCompressionServiceProvider),
                                                    c.read(usageActionsProvider), c.read(chatReadMarksProvider), [] { return true; },
                                                    c.read(storageUrlResolverProvider));
        });
        _ref->overrideWith(notificationRealtimeLinkProvider, [this](ProviderContainer &) {
            auto link = std::make_unique<FakeRealtimeLink>();
            // The pointer is taken before ownership moves into the container; afterwards the local
            // variable is empty.
            _link = link.get();
            return std::unique_ptr<NotificationRealtimeLink>(std::move(link));
        });
        _visited.clear();
        _routerPath = QStringLiteral("/settings");
        // Instead of moving a real router, navigation appends the location to _visited, and the
        // current path is read at each call, so a test can change it late.
        _ref->read(notificationNavigatorProvider).install([this](const QString &location) { _visited << location; },
                                                          [this] { return _routerPath; });
        _ref->read(desktopInboxNotificationProvider).loadFromCache(_sandbox->prefs());
        // Replies reach the service through the account's chat sender, as the program wires it.
        _ref->read(chatSendRoadProvider).install([this](ChatRef chat, const Draft &draft) { return _ref->read(chatSessionProvider).sender().send(chat, draft); });
    }
    void cleanup()
    {
        // The container goes first, while the network source, storage and database its objects
        // refer to are still alive. The storage then goes before the database it was built on.
        _ref.reset();
        _network.reset();
        _storage.reset();
        _database.reset();
        // Both objects belonged to the container and are gone by now, so the plain pointers are
        // cleared to keep them from dangling.
        _link = nullptr;
        _notifier = nullptr;
        _server.reset();
        _sandbox.reset();
    }

    // ---- life ----

    void ensureReadyBeforeSignInThenAfter()
    {
        // No user id is stored yet. The manager must still start and the toast platform come up,
        // while the user's channel waits for the sign-in.
        NotificationManager *manager = ready();
        QVERIFY(manager);
        QVERIFY(manager->isStarted());
        QCOMPARE(_notifier->initializations(), 1);
        QVERIFY(!manager->service().userChannelWired());
        QVERIFY(_link->subscribed.isEmpty());
        // Set up, the service's taps reach the navigation.
        Q_EMIT manager->service().notificationTapped(QVariantMap{{"data", R"({"conversation_id":"12"})"}});
        // The tap is handled asynchronously, so the check retries. The id arrives as the text "12"
        // and is selected as a number.
        QTRY_COMPARE(_ref->read(selectedConversationProvider).value(), std::optional<qint64>(12));

        // The bootstrap's call after sign-in moves the wiring onto the user's channel.
        signIn(1);
        // The same manager is expected back: signing in rewires the running one and does not build
        // a second.
        QCOMPARE(ready(), manager);
        QVERIFY(manager->service().userChannelWired());
        QCOMPARE(_link->subscribed, QStringList{QStringLiteral("user.1")});
        // Again for the same user: nothing new is subscribed, the toast platform is not restarted.
        QCOMPARE(ready(), manager);
        // A repeated call must find the channel already wired, or each one would add listeners and
        // the user would hear a message more than once.
        QCOMPARE(_link->subscribed.size(), 1);
        QCOMPARE(_notifier->initializations(), 1);
    }

    // start() and ensureReady() are separate steps. A second start keeps the existing service, and
    // starting alone leaves taps without effect.
    void startKeepsTheFirstService()
    {
        LogCapture log;
        await(manager().start());
        DesktopNotificationService *first = &manager().service();
        await(manager().start());
        QCOMPARE(&manager().service(), first);
        QCOMPARE(_notifier->initializations(), 1);
        QVERIFY(log.has(QStringLiteral("⚠️ NotificationManager already exists, returning existing instance")));
        // Starting alone does not set up: the tap handler comes with setup.
        Q_EMIT first->notificationTapped(QVariantMap{{"data", R"({"conversation_id":"12"})"}});
        // Lets queued work run before the check, so an empty list means that nobody handled the
        // tap, not that it is still waiting.
        QCoreApplication::processEvents();
        QVERIFY(_visited.isEmpty());
    }

    void overlappingEnsureReadyBuildsOneManager()
    {
        signIn(1);
        // A QCoro task runs at once up to its first suspension, so both calls are under way before
        // either is awaited. The second must join the first and not begin a start of its own.
        await([&]() -> QCoro::Task<> {
            auto t1 = manager().ensureReady();
            auto t2 = manager().ensureReady();
            co_await t1;
            co_await t2;
        }());
        QVERIFY(manager().isStarted());
        QCOMPARE(_notifier->initializations(), 1);
        QCOMPARE(_link->subscribed.size(), 1);
    }

    void resetStartsAfreshForTheNextUser()
    {
        signIn(1);
        // A guarded pointer is used so that the test can see the manager being deleted by the
        // sign-out.
        QPointer<NotificationManager> first = ready();
        // The id is kept because the second user is sent a message of the same number later.
        const qint64 announced = freshId();
        // The result 1 shows that exactly one listener heard the push, which also rules out a
        // channel wired twice.
        QCOMPARE(_link->push("user.1", "UserInboxMessage",
                             QVariantMap{{"id", announced}, {"conversation_id", 4}, {"body", "a"}, {"sender", QVariantMap{{"id", 2}}}}),
                 1);
        QTRY_COMPARE(_notifier->shown().size(), 1);

        QPointer<DesktopNotificationService> firstService = &first->service();
        signOut();
        QVERIFY(first.isNull());
        // A toast asked for between sign-out and the next set-up has nowhere to go.
        LogCapture log;
        // This event comes from sender 2 while user 1 is named as the account, so it is not
        // dropped as the user's own message before the missing service is noticed.
        const InboxEvent late(QJsonObject{{"body", "x"}}, freshId(), 2, 4, std::nullopt, false);
        // The guarded pointer has become null, so this passes no service, and the call must end
        // with a log line and not a crash.
        await(_ref->read(desktopInboxNotificationProvider).showFromInbox(firstService, late, 1));
        QVERIFY(log.has(QStringLiteral("DesktopInboxNotification: no notification service bound")));

        signIn(2);
        NotificationManager *second = ready();
        QVERIFY(second);
        // The notifier outlives the sign-out, so its counter goes on: one start for each of the
        // two managers.
        QCOMPARE(_notifier->initializations(), 2);
        QVERIFY(second->service().userChannelWired());
        QCOMPARE(second->service().userId(), std::optional<qint64>(2));
        // The memory of announced messages is the account's: the next one's message of that
        // number is news to it.
        _link->push("user.2", "UserInboxMessage", QVariantMap{{"id", announced}, {"conversation_id", 4}, {"body", "a"}, {"sender", QVariantMap{{"id", 3}}}});
        // The first user's toast is still in the list, so the second account's message brings the
        // count to two. With a memory shared between accounts it would stay at one.
        QTRY_COMPARE(_notifier->shown().size(), 2);
    }

    void failedStartKeepsNothing()
    {
        LogCapture log;
        // The notifier was already built in init, so the failure can be switched on before the
        // manager first uses it.
        _notifier->failInitialize(true);
        QVERIFY_THROWS_EXCEPTION(NotificationException, ready());
        // A failed start must not leave a half-built manager marked as started, or the next call
        // would return early and never try again.
        QVERIFY(!manager().isStarted());
        QVERIFY(log.has(QStringLiteral("❌ Failed to create NotificationManager: notification service unavailable")));
        // The next call tries again from the start.
        _notifier->failInitialize(false);
        QVERIFY(ready());
        // The failed attempt is counted too, hence two.
        QCOMPARE(_notifier->initializations(), 2);
    }

    void noRealtimeConnectionFailsCreation()
    {
        LogCapture log;
        // The link has not been built yet at this point, so the override still takes effect. The
        // factory throws in place of a realtime service that cannot be configured.
        _ref->overrideWith(notificationRealtimeLinkProvider, [](ProviderContainer &) -> std::unique_ptr<NotificationRealtimeLink> {
            throw CorvessaException(QStringLiteral("no .env"));
        });
        // The error is logged and also reaches the caller, so creation does not go on quietly
        // without a realtime connection.
        QVERIFY_THROWS_EXCEPTION(CorvessaException, ready());
        QVERIFY(log.has(QStringLiteral("⚠️ Could not read shared PusherService: no .env")));
        QVERIFY(!manager().isStarted());
    }

    // ---- flags ----

    void setupLoadsTheServerFlags_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("preview");
        QTest::newRow("both on") << QJsonObject{{"desktop_enabled", true}, {"preview_enabled", true}} << true << true;
        // Flags may come as text: "1" counts as true, just as 0 and "FALSE" in the next row count
        // as false.
        QTest::newRow("desktop off") << QJsonObject{{"desktop_enabled", false}, {"preview_enabled", "1"}} << false << true;
        QTest::newRow("numbers and texts") << QJsonObject{{"desktop_enabled", 0}, {"preview_enabled", "FALSE"}} << false << false;
        // The desktop value cannot be read and the preview value is missing. Both end as on, so an
        // odd answer does not silence the user's notifications.
        QTest::newRow("unreadable means on") << QJsonObject{{"desktop_enabled", "maybe"}} << true << true;
    }
    void setupLoadsTheServerFlags()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, desktop);
        QFETCH(bool, preview);
        signIn(1);
        answer(QStringLiteral("GET"), QStringLiteral("/api/v1/notification-settings"), QJsonObject{{"data", settings}});
        // The cached value is set to off beforehand, so in the rows that expect on, the change can
        // come only from the server's answer.
        _sandbox->prefs().setBool(DesktopInboxNotification::kDesktopPreference, false);
        ready();
        // The settings are fetched in the background after the set-up, so the checks retry until
        // the answer has arrived.
        QTRY_COMPARE(_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/notification-settings")).size(), 1);
        QTRY_COMPARE(_ref->read(desktopInboxNotificationProvider).desktopEnabled(), desktop);
        QTRY_COMPARE(_ref->read(desktopInboxNotificationProvider).previewEnabled(), preview);
        // The loaded flag is written back to the preferences as well, where the next loadFromCache
        // finds it.
        QCOMPARE(_sandbox->prefs().getBool(DesktopInboxNotification::kDesktopPreference), std::optional<bool>(desktop));
    }

    void failedSettingsRequestKeepsTheCachedFlags()
    {
        signIn(1);
        // Off is not the default, so finding it unchanged at the end shows that the failure did
        // not reset the flag.
        _sandbox->prefs().setBool(DesktopInboxNotification::kDesktopPreference, false);
        _server->failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/notification-settings"), 500, QJsonObject{{"message", "down"}});
        LogCapture log;
        ready();
        // The failure arrives some time after ready() returns. Waiting for its log line makes sure
        // the check below runs after the failed request, not before it.
        QTRY_VERIFY(std::any_of(log.lines().cbegin(), log.lines().cend(),
                                [](const QString &l) { return l.startsWith(QStringLiteral("DesktopInboxNotification: load settings failed: ")); }));
        QVERIFY(!_ref->read(desktopInboxNotificationProvider).desktopEnabled());
    }

    // ---- toasts ----

    void fallbackCallToastFollowsTheDesktopFlag()
    {
        // Nobody is signed in here; showing a toast directly needs only a manager that has
        // started.
        NotificationManager *manager = ready();
        const QVariantMap payload{{"type", "incoming_call"}, {"action", "incoming_call"}, {"session_id", "s-9"}};
        await(manager->showNotification(QStringLiteral("Bo is calling you"), payload));
        QCOMPARE(_notifier->shown().size(), 1);
        const DesktopToast toast = _notifier->shown().first().toast;
        QCOMPARE(toast.title, QStringLiteral("Incoming call"));
        QCOMPARE(toast.body, QStringLiteral("Bo is calling you"));
        // A call cannot be answered with text, so its toast has no reply field.
        QVERIFY(!toast.replyArguments);
        QVERIFY(!toast.imagePath);

        // The flag changes while the manager is running, and the next toast must follow it without
        // a restart.
        _sandbox->prefs().setBool(DesktopInboxNotification::kDesktopPreference, false);
        _ref->read(desktopInboxNotificationProvider).loadFromCache(_sandbox->prefs());
        await(manager->showNotification(QStringLiteral("Bo is calling you"), payload));
        // The count is still 1, so the second call showed nothing.
        QCOMPARE(_notifier->shown().size(), 1);
    }

    // The same message can arrive in several shapes. The id of 0 in the rows is a placeholder that
    // the test replaces, since ids must not repeat within the toast memory.
    void inboxEventsBecomeMessageToasts_data()
    {
        QTest::addColumn<QVariantMap>("event");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("arguments");
        const QVariantMap ada{{"id", 2}, {"name", "Ada"}};
        QTest::newRow("flat") << QVariantMap{{"id", 0}, {"conversation_id", 4}, {"body", "hi"}, {"sender", ada}} << "Ada" << "hi" << "reply|c=4";
        // The sender stands beside the message here and still has to give the toast its title.
        QTest::newRow("broadcast: sender beside the message")
            << QVariantMap{{"message", QVariantMap{{"id", 0}, {"conversation_id", 4}, {"body", "hi"}}}, {"sender", ada}} << "Ada" << "hi" << "reply|c=4";
        // Under data the outer sender is not used, so the title falls back to "New message". The
        // id under conversationId may be text, and the body is trimmed.
        QTest::newRow("nested under data, not merged")
            << QVariantMap{{"data", QVariantMap{{"message_id", 0}, {"conversationId", "4"}, {"body", " yo "}, {"sender_id", 2}}}, {"sender", ada}}
            << "New message" << "yo"
            << "reply|c=4";
        // The message counts as a group message for its wording, but without a group id the reply
        // is addressed to conversation 4. With no sender name, the group's name becomes the title.
        QTest::newRow("is_group without group id")
            << QVariantMap{{"id", 0}, {"is_group", true}, {"conversation_id", 4}, {"body", ""}, {"group_name", "Team"}, {"sender_id", 2}} << "Team"
            << "New group message" << "reply|c=4";
        QTest::newRow("group") << QVariantMap{{"id", 0}, {"group_id", 7}, {"body", "x"}, {"sender", ada}, {"group_name", "Team"}} << "Ada" << "x" << "reply|g=7";
    }
    void inboxEventsBecomeMessageToasts()
    {
        QFETCH(QVariantMap, event);
        signIn(1);
        ready();
        // Give the event (or its inner message) a fresh id, wherever the row put it.
        const qint64 id = freshId();
        if (event.contains("message")) {
            // toMap returns a copy, so the changed inner map has to be put back into the event to
            // have any effect.
            QVariantMap inner = event.value("message").toMap();
            inner.insert("id", id);
            event.insert("message", inner);
        } else if (event.contains("data")) {
            QVariantMap inner = event.value("data").toMap();
            inner.insert("message_id", id);
            event.insert("data", inner);
        } else {
            event.insert("id", id);
        }
        QCOMPARE(_link->push("user.1", "UserInboxMessage", event), 1);
        QTRY_COMPARE(_notifier->shown().size(), 1);
        const DesktopToast toast = _notifier->shown().first().toast;
        QTEST(toast.title, "title");
        QTEST(toast.body, "body");
        // A toast without reply arguments compares as empty text, so a missing reply field fails
        // the row.
        QTEST(toast.replyArguments.value_or(QString()), "arguments");
    }

    void inboxEventsThatAreNotAnnounced_data()
    {
        QTest::addColumn<QVariantMap>("event");
        QTest::addColumn<bool>("signedInUser");
        // The sender is 1, the user signed in by the test, so this is the user's own message
        // coming back.
        QTest::newRow("own message") << QVariantMap{{"id", 1}, {"conversation_id", 4}, {"sender_id", 1}} << true;
        QTest::newRow("no message id") << QVariantMap{{"conversation_id", 4}, {"body", "x"}} << true;
        // The chat session cannot file a message of nobody, so it is no news either.
        QTest::newRow("no sender") << QVariantMap{{"id", 1}, {"conversation_id", 4}, {"body", "x"}} << true;
        // The user id is removed only after the wiring, so the channel still delivers the message
        // but there is no account to give it to.
        QTest::newRow("no user id stored") << QVariantMap{{"id", 1}, {"conversation_id", 4}, {"sender_id", 2}} << false;
    }
    void inboxEventsThatAreNotAnnounced()
    {
        QFETCH(QVariantMap, event);
        QFETCH(bool, signedInUser);
        signIn(1);
        ready();
        // Only rows that have an id get a fresh one. Adding it everywhere would undo the "no
        // message id" row.
        if (event.contains("id"))
            event.insert("id", freshId());
        if (!signedInUser)
            _sandbox->prefs().remove(SessionKeys::userId);
        _link->push("user.1", "UserInboxMessage", event);
        // There is no event to wait for when nothing happens, so the test gives a late toast a
        // short time to appear before it checks.
        QTest::qWait(50);
        QVERIFY(_notifier->shown().isEmpty());
    }

    // One road from a pushed message to its toast: the chat session adds it, and the toast is
    // decided there, once.
    void pushedMessagesMakeOneToastEach_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("open");   // the chat open on /chats in the focused window
        QTest::addColumn<int>("pushes");  // of the same message
        QTest::addColumn<int>("toasts");
        QTest::newRow("peer message, chat closed") << false << false << 1 << 1;
        QTest::newRow("the same id pushed again") << false << false << 2 << 1;
        QTest::newRow("chat open, window focused") << false << true << 1 << 0;
        QTest::newRow("group message, chat closed") << true << false << 1 << 1;
        QTest::newRow("group message, chat open") << true << true << 1 << 0;
    }
    void pushedMessagesMakeOneToastEach()
    {
        QFETCH(bool, group);
        QFETCH(bool, open);
        QFETCH(int, pushes);
        QFETCH(int, toasts);
        // The window has the focus in every row, so whether the message's own chat is open is what
        // decides about the toast.
        _window.focused = true;
        signIn(1);
        ready();
        if (open) {
            // The section is needed as well as the selection: a chat that is selected while
            // another section shows does not count as open.
            _ref->read(currentSectionProvider).setSection(QStringLiteral("/chats"));
            if (group)
                _ref->read(selectedGroupIdProvider).set(7);
            else
                _ref->read(selectedConversationProvider).selectConversation(4);
        }
        const qint64 id = freshId();
        const QVariantMap ada{{"id", 2}, {"name", "Ada"}};
        const QVariantMap message = group ? QVariantMap{{"id", id}, {"group_id", 7}, {"group_name", "Team"}, {"body", "hi all"}, {"sender", ada}}
                                          : QVariantMap{{"id", id}, {"conversation_id", 4}, {"body", "hi"}, {"sender", ada}};
        for (int i = 0; i < pushes; ++i) {
            // The link hears each push, repeats included, so a missing second toast comes from the
            // handling of the message and not from a lost event.
            QCOMPARE(_link->push("user.1", group ? "UserInboxGroupMessage" : "UserInboxMessage", message), 1);
            // Each push on a turn of its own, as they come over the socket.
            QTRY_VERIFY(_ref->read(chatSessionProvider).messages().find(group ? ChatRef::group(7) : ChatRef::conversation(4), id));
            QCoreApplication::processEvents();
        }
        // A message of another, closed chat comes after: once its toast shows, every earlier one has.
        _link->push("user.1", "UserInboxMessage", QVariantMap{{"id", freshId()}, {"conversation_id", 99}, {"body", "later"}, {"sender", ada}});
        // The closing message adds one toast of its own, so a row that expects none waits for 1
        // and a row that expects one waits for 2.
        QTRY_COMPARE(_notifier->shown().size(), toasts + 1);
        QCOMPARE(_notifier->shown().last().toast.body, QStringLiteral("later"));
        // When no toast was expected, the first in the list is the closing message, and the checks
        // below would look at the wrong one.
        if (toasts == 0)
            return;
        const DesktopToast toast = _notifier->shown().first().toast;
        QCOMPARE(toast.title, QStringLiteral("Ada"));
        QCOMPARE(toast.body, group ? QStringLiteral("hi all") : QStringLiteral("hi"));
        QCOMPARE(toast.replyArguments.value_or(QString()), group ? QStringLiteral("reply|g=7") : QStringLiteral("reply|c=4"));
    }

    // A peer's message pushed into the chat the user looks at: the session files it in one store
    // transaction, nothing is fetched for it (the one request is its delivered report) and no
    // toast shows.
    void aPushIntoTheOpenChatCostsOneTransactionAndNoFetch()
    {
        _window.focused = true;
        signIn(1);
        ready();
        // The settings request of the set-up has to be over before requests are counted, or it
        // could arrive later and be taken for one caused by the message.
        QTRY_COMPARE(_server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/notification-settings")).size(), 1);
        _ref->read(currentSectionProvider).setSection(QStringLiteral("/chats"));
        _ref->read(selectedConversationProvider).selectConversation(4);
        _ref->read(sessionMessageToastsProvider);
        ChatSession &session = _ref->read(chatSessionProvider);
        // The spy is attached before the push so that it cannot miss the signal.
        QSignalSpy stored(&session, &ChatSession::stored);
        const qsizetype requestsBefore = _server->requests().size();
        // The count is taken after the set-up, so only the transactions that the pushed message
        // causes are measured.
        const quint64 commitsBefore = _database->committedTransactions();

        const qint64 id = freshId();
        // The sender has an id but no name, and even so nothing may be fetched to fill the gap.
        const QVariantMap peer{{"id", 2}};
        QCOMPARE(_link->push("user.1", "UserInboxMessage", QVariantMap{{"id", id}, {"conversation_id", 4}, {"body", "hi"}, {"sender", peer}}), 1);
        QTRY_COMPARE(stored.size(), 1);
        // The message and whatever is stored along with it must be committed together. A second
        // transaction would mean extra disk work for each message and a moment in which only part
        // of it is saved.
        QCOMPARE(_database->committedTransactions(), commitsBefore + 1);
        QTRY_COMPARE(_server->requests().size(), requestsBefore + 1);
        const StandRequest delivered = _server->requests().last();
        QCOMPARE(delivered.method, QStringLiteral("POST"));
        // The one request allowed tells the server that the message was delivered; its path
        // carries the id that was just pushed.
        QCOMPARE(delivered.path, QStringLiteral("/api/v1/messages/%1/delivered").arg(id));

        // A later message of a closed chat toasts; the open chat's had its turn before it.
        _link->push("user.1", "UserInboxMessage", QVariantMap{{"id", freshId()}, {"conversation_id", 99}, {"body", "later"}, {"sender", peer}});
        // Exactly one toast, with the later text, shows that the message of the open chat made
        // none.
        QTRY_COMPARE(_notifier->shown().size(), 1);
        QCOMPARE(_notifier->shown().first().toast.body, QStringLiteral("later"));
    }

    void callInviteIsForwardedAndToasted()
    {
        signIn(1);
        NotificationManager *manager = ready();
        QList<QVariantMap> forwarded;
        QList<std::optional<qint64>> conversations;
        // The invite leaves the manager as a signal, separate from the toast, so the call flow
        // hears of it whether or not a toast is shown.
        connect(manager, &NotificationManager::incomingCallInvite, this, [&](const QVariantMap &message, std::optional<qint64> conversation) {
            forwarded << message;
            conversations << conversation;
        });
        // A video invite without "action" still counts, thanks to its session id and caller map.
        const QVariantMap invite{{"type", "video"}, {"session_id", 31}, {"conversation_id", "8"}, {"caller", QVariantMap{{"id", 2}, {"name", "Bo"}}}};
        _link->push("user.1", "CallInvite", invite);
        // Checked right after the push, without retrying: the invite is forwarded within the same
        // call, while the toast follows later.
        QCOMPARE(forwarded.size(), 1);
        // The invite travels unchanged under the key "payload" and is not spread over the
        // forwarded map.
        QCOMPARE(forwarded.first().value("payload").toMap(), invite);
        // The conversation id came as the text "8" and is handed on as a number.
        QCOMPARE(conversations.first(), std::optional<qint64>(8));
        QTRY_COMPARE(_notifier->shown().size(), 1);
        QCOMPARE(_notifier->shown().first().toast.title, QStringLiteral("Incoming video call"));

        // Something on the call event that is no call is not forwarded.
        _link->push("user.1", "CallInvite", QVariantMap{{"type", "ended"}});
        // The count has not moved: the word "ended" without a session id or caller is not taken
        // for an invite.
        QCOMPARE(forwarded.size(), 1);
    }

    // ---- taps ----

    void tapNavigates_data()
    {
        // Each row gives the text stored in a toast and where a tap on it must lead. A 0 in the id
        // columns means that nothing is set.
        QTest::addColumn<QVariantMap>("tapped");
        QTest::addColumn<QStringList>("visited");
        QTest::addColumn<QString>("section");
        QTest::addColumn<qint64>("conversation"); // 0: none selected
        QTest::addColumn<qint64>("pendingGroup"); // 0: none
        QTest::addColumn<qint64>("pendingMessage");
        QTest::addColumn<qint64>("worldPost"); // 0: none
        const auto data = [](const QString &text) { return QVariantMap{{"data", text}}; };
        QTest::newRow("message toast of conversation 12")
            << data(R"({"type":"message","conversation_id":"12","message_id":"5"})") << QStringList{"/chats"} << "/chats" << 12LL << 0LL << 0LL << 0LL;
        // A group is not selected directly. The group and message ids are left as a pending target
        // for the chat screen to pick up.
        QTest::newRow("group toast with message 90")
            << data(R"({"type":"message","group_id":"7","message_id":"90"})") << QStringList{"/chats"} << "/chats" << 0LL << 7LL << 90LL << 0LL;
        // A group id that is not a number is ignored, and the conversation id takes over.
        QTest::newRow("group id not a number: the conversation decides")
            << data(R"({"group_id":"abc","conversation_id":"3"})") << QStringList{"/chats"} << "/chats" << 3LL << 0LL << 0LL << 0LL;
        QTest::newRow("pairs payload") << data("conversation_id=12&message_id=5") << QStringList{"/chats"} << "/chats" << 12LL << 0LL << 0LL << 0LL;
        QTest::newRow("cid") << data(R"({"cid":"21"})") << QStringList{"/chats"} << "/chats" << 21LL << 0LL << 0LL << 0LL;
        // A second equals sign makes the whole text unreadable, so the tap changes nothing and the
        // section keeps the /calls it started with.
        QTest::newRow("broken pair yields nothing") << data("a=1=2") << QStringList{} << "/calls" << 0LL << 0LL << 0LL << 0LL;
        QTest::newRow("no payload") << QVariantMap{} << QStringList{} << "/calls" << 0LL << 0LL << 0LL << 0LL;
        // The router goes to /chats, the route of the main screen, while the section switches to
        // /world. The post id is left for the feed to open.
        QTest::newRow("world post 55") << data(R"({"type":"world_activity","post_id":"55"})") << QStringList{"/chats"} << "/world" << 0LL << 0LL << 0LL
                                       << 55LL;
        // With both ids present the broadcast decides, and no post may be left pending.
        QTest::newRow("live wins over the post")
            << data(R"({"type":"world_activity","post_id":"55","broadcast_id":"3"})") << QStringList{"/live-broadcast"} << "/live-broadcast" << 0LL
            << 0LL << 0LL << 0LL;
        // The type alone does not open a broadcast. Without an id for it, the tap falls back to
        // the chat in the same payload.
        QTest::newRow("live started without ids falls through to the chat")
            << data(R"({"type":"live_started","conversation_id":"4"})") << QStringList{"/chats"} << "/chats" << 4LL << 0LL << 0LL << 0LL;
    }
    void tapNavigates()
    {
        QFETCH(QVariantMap, tapped);
        NotificationManager *manager = ready();
        // The section starts at a value that none of the targets use, so one left untouched can be
        // told from one that was set.
        _ref->read(currentSectionProvider).setSection(QStringLiteral("/calls"));
        await(manager->handleNotificationTap(tapped));
        QTEST(_visited, "visited");
        QTEST(_ref->read(currentSectionProvider).value(), "section");
        QFETCH(qint64, conversation);
        // The 0 of the table is turned into an empty optional, so a selection left over by mistake
        // fails the row.
        QCOMPARE(_ref->read(selectedConversationProvider).value(), conversation ? std::optional<qint64>(conversation) : std::nullopt);
        QFETCH(qint64, pendingGroup);
        QFETCH(qint64, pendingMessage);
        const auto pending = _ref->read(pendingDesktopGroupDeepLinkProvider).value();
        // The group and the message are compared as one target, so the right group with the wrong
        // message does not pass.
        QCOMPARE(pending, pendingGroup ? std::optional<GroupMessageTarget>(GroupMessageTarget{pendingGroup, pendingMessage}) : std::nullopt);
        QFETCH(qint64, worldPost);
        QCOMPARE(_ref->read(worldFeedNavigateToPostProvider).value(), worldPost ? std::optional<qint64>(worldPost) : std::nullopt);
    }

    void worldPostStaysOnTheMainScreenWhenShown()
    {
        NotificationManager *manager = ready();
        // The main screen is already showing, so opening /chats again would be a needless step;
        // switching the section is enough.
        _routerPath = QStringLiteral("/chats");
        // A post named earlier by its slug is still pending. It has to be cleared, or the feed
        // would have two targets at once.
        _ref->read(worldFeedNavigateToPostSlugProvider).set(QStringLiteral("old"));
        await(manager->handleNotificationTap(QVariantMap{{"data", R"({"type":"world_activity","post_id":"55"})"}}));
        QVERIFY(_visited.isEmpty());
        QCOMPARE(_ref->read(currentSectionProvider).value(), QStringLiteral("/world"));
        QCOMPARE(_ref->read(worldFeedNavigateToPostSlugProvider).value(), std::nullopt);
    }

    // A call toast's tap reaches the incoming-call flow as the invite it stands for.
    void callTapHandsTheInviteToTheCallFlow_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QVariantMap>("invite"); // empty: no call; an avatar starting with "/" lies under the stand-in
        // Builds the caller as the call flow expects it. The id is always a number, and a missing
        // avatar is a null value and not an absent key.
        const auto caller = [](qint64 id, const QString &name, const QVariant &avatar, const QString &phone) {
            return QVariantMap{{"id", id}, {"name", name}, {"avatar", avatar}, {"phone", phone}};
        };
        // The toast stores numbers as text, and the invite turns them back: "31" becomes 31 for
        // both the session and the call, and caller "2" becomes 2.
        QTest::newRow("video call with everything")
            << QVariantMap{{"type", "incoming_call"}, {"session_id", "31"}, {"call_type", "video"}, {"caller_id", "2"}, {"caller_name", "Bo"},
                           {"caller_avatar", "avatars/bo.png"}, {"caller_phone", "+233200000002"}, {"conversation_id", 8}}
            << QVariantMap{{"action", "invite"}, {"session_id", 31}, {"call_id", 31}, {"type", "video"}, {"conversation_id", 8}, {"group_id", QVariant()},
                           {"caller", caller(2, "Bo", "/storage/avatars/bo.png", "+233200000002")}};
        // The session id "s-1" is not a number, so the call id 44 fills both fields. A missing
        // type becomes voice, and an unknown caller gets the id 0 and the name "Someone", while
        // the group id stays text.
        QTest::newRow("session id from call_id, voice, someone")
            << QVariantMap{{"type", "incoming_call"}, {"session_id", "s-1"}, {"call_id", 44}, {"group_id", "5"}}
            << QVariantMap{{"action", "invite"}, {"session_id", 44}, {"call_id", 44}, {"type", "voice"}, {"conversation_id", QVariant()},
                           {"group_id", "5"}, {"caller", caller(0, "Someone", QVariant(), "")}};
        // There is no call to join without a session, so the flow must not be started even though
        // the type says incoming call.
        QTest::newRow("no session id: no call") << QVariantMap{{"type", "incoming_call"}, {"caller_name", "Bo"}} << QVariantMap{};
    }
    void callTapHandsTheInviteToTheCallFlow()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(QVariantMap, invite);
        NotificationManager *manager = ready();
        QList<QVariantMap> invites;
        // The handler's callback is replaced by one that records the invites, so no real call is
        // begun. The invite is taken by value because a coroutine's reference parameters may not
        // outlive the caller.
        _ref->read(incomingCallHandlerProvider).initialize({}, [&invites](QVariantMap received) -> QCoro::Task<> {
            invites << received;
            co_return;
        });
        const QByteArray data = QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact);
        await(manager->handleNotificationTap(QVariantMap{{"data", QString::fromUtf8(data)}}));
        QVERIFY(_visited.isEmpty()); // a call opens no chat
        if (invite.isEmpty()) {
            // A row with an empty invite expects the callback to stay silent, and the checks below
            // would have nothing to compare.
            QVERIFY(invites.isEmpty());
            return;
        }
        QVariantMap expectedCaller = invite.value("caller").toMap();
        // The server's address is not known when the table is written, so the row holds just the
        // path and the origin is put in front here.
        if (expectedCaller.value("avatar").toString().startsWith(u'/'))
            expectedCaller["avatar"] = _server->origin() + expectedCaller.value("avatar").toString();
        invite["caller"] = expectedCaller;
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.first(), invite);
    }

    // Goes the whole way from the push to the call flow: the payload that the toast was shown with
    // is handed back in the tap, so what is written into a toast must also be readable from it.
    void callToastTapReachesTheCallFlow()
    {
        signIn(1);
        ready();
        QList<QVariantMap> invites;
        _ref->read(incomingCallHandlerProvider).initialize({}, [&invites](QVariantMap received) -> QCoro::Task<> {
            invites << received;
            co_return;
        });
        _link->push("user.1", "CallInvite", QVariantMap{{"session_id", 51}, {"caller", QVariantMap{{"id", 2}, {"name", "Bo"}}}});
        QTRY_COMPARE(_notifier->shown().size(), 1);
        const FakeDesktopNotifier::Shown shown = _notifier->shown().first();
        // A plain click has no arguments and no typed text; the payload alone says what was
        // clicked.
        _notifier->activate(Activation{shown.id, std::nullopt, std::nullopt, shown.toast.payload, {}, false});
        QTRY_COMPARE(invites.size(), 1);
        QCOMPARE(invites.first().value("session_id").toLongLong(), 51);
        // The pushed invite named no type, so a voice call is assumed.
        QCOMPARE(invites.first().value("type").toString(), QStringLiteral("voice"));
        QCOMPARE(invites.first().value("caller").toMap().value("name").toString(), QStringLiteral("Bo"));
        QCOMPARE(invites.first().value("caller").toMap().value("id").toLongLong(), 2);
        QVERIFY(_visited.isEmpty());
    }

    void tapWithoutRouterIsOnlyLogged()
    {
        NotificationManager *manager = ready();
        // Empty functions stand for a program whose router is not there yet. The tap must end in a
        // warning and not call an empty function.
        _ref->read(notificationNavigatorProvider).install({}, {});
        LogCapture log;
        await(manager->handleNotificationTap(QVariantMap{{"data", R"({"conversation_id":"12"})"}}));
        QVERIFY(log.has(QStringLiteral("⚠️ Notification tap navigation: no router to open /chats")));
    }

    // ---- inline replies ----

    void replySendsWithoutOpening_data()
    {
        // The rows cover the ways a reply can arrive: the target in the arguments or in the
        // payload, and the text in its own field or among the inputs.
        QTest::addColumn<Activation>("activation");
        QTest::addColumn<QString>("sentTo");   // "" when nothing is sent
        QTest::addColumn<QString>("readPath"); // read mark afterwards
        QTest::addColumn<QString>("text");
        // The text is trimmed before it is sent, so "ok " goes out as "ok".
        QTest::newRow("reply field, routed") << Activation{1, "reply|c=12", "ok ", std::nullopt, {}, true} << "/api/v1/conversations/12/messages"
                                             << "/api/v1/conversations/12/read" << "ok";
        QTest::newRow("group route") << Activation{1, "reply|g=7", "yes", std::nullopt, {}, true} << "/api/v1/groups/7/messages"
                                     << "/api/v1/groups/7/read" << "yes";
        // The arguments name no chat, so the target comes from the payload. With both ids there,
        // the reply goes to group 7 and not to conversation 3.
        QTest::newRow("both ids: the group wins")
            << Activation{1, "reply", std::nullopt, R"({"conversation_id":"3","group_id":"7"})", {{"reply", "hey"}}, false} << "/api/v1/groups/7/messages"
            << "/api/v1/groups/7/read" << "hey";
        // Neither the action nor the input is called "reply" here. A single input entry is still
        // taken as the reply, whatever its key.
        QTest::newRow("single input entry") << Activation{1, "Send", std::nullopt, "conversation_id=5", {{"message", " hi "}}, true}
                                            << "/api/v1/conversations/5/messages" << "/api/v1/conversations/5/read" << "hi";
        // The arguments name no chat, there is no payload, and no toast with id 1 was shown that
        // could supply one, so the reply has nowhere to go.
        QTest::newRow("no target") << Activation{1, "reply", "lost", std::nullopt, {}, true} << "" << "" << "";
    }
    void replySendsWithoutOpening()
    {
        QFETCH(Activation, activation);
        QFETCH(QString, sentTo);
        QFETCH(QString, readPath);
        signIn(1);
        ready();
        _ref->read(chatSessionProvider); // the signed-in account's chats, as at sign-in
        // Nothing shown yet: no remembered payload can stand in for the target.
        LogCapture log;
        _notifier->activate(activation);
        if (sentTo.isEmpty()) {
            QTRY_VERIFY(log.has(QStringLiteral("⚠️ Cannot send reply: conversation_id/group_id missing")));
        } else {
            // The read mark follows the reply on its own request, so the test waits for it first
            // and then for the outbox to empty before it counts what was sent.
            QTRY_COMPARE(posts(readPath).size(), 1);
            QTRY_VERIFY(outboxRows().isEmpty());
            const QList<StandRequest> sent = posts(sentTo);
            QCOMPARE(sent.size(), 1);
            QTEST(sent.first().json().value("body").toString(), "text");
            // Each message needs a valid client uuid, by which a repeated send can be recognised
            // as the same message.
            QVERIFY(!QUuid::fromString(sent.first().json().value("client_uuid").toString()).isNull());
            QCOMPARE(sent.first().bearerToken(), _token);
            QCOMPARE(posts(readPath).size(), 1);
            // The reply shows at once: the chat's row leads with it, the user's own, with no
            // unread count left, and no list is fetched for it.
            const bool group = sentTo.startsWith(QStringLiteral("/api/v1/groups/"));
            // Splitting "/api/v1/conversations/12/messages" at the slashes gives an empty piece
            // first, so the chat id 12 is piece 4.
            const qint64 chatId = sentTo.section(u'/', 4, 4).toLongLong();
            const ChatEntry *row = _ref->read(chatSessionProvider).chats().find(group ? ChatRef::group(chatId) : ChatRef::conversation(chatId));
            // The row is looked up through a pointer that is null when the chat is not listed, so
            // this check has to come before the ones that use it.
            QVERIFY(row && row->lastMessage);
            QTEST(row->lastMessage->body, "text");
            QVERIFY(row->lastMessageOutgoingStatus()); // the user's own: the row shows its tick
            // Answering counts as having read the chat, so its unread count must be gone.
            QCOMPARE(row->unread(), 0);
            QCOMPARE(_server->requestsTo(QStringLiteral("GET"), group ? QStringLiteral("/api/v1/groups") : QStringLiteral("/api/v1/conversations")).size(), 0);
        }
        // Checked for both outcomes: a sent reply leaves the outbox, and a reply without a target
        // must never enter it.
        QVERIFY(outboxRows().isEmpty());
        QVERIFY(!log.anyStartsWith(QStringLiteral("❌ Error sending reply: ")));
        // A reply never opens anything, and the typed words stay out of the log.
        QVERIFY(_visited.isEmpty());
        QFETCH(QString, text);
        // The two letters "hi" could turn up inside an ordinary word of the log, so that row is
        // searched for with the spaces it was typed with.
        if (!text.isEmpty())
            QVERIFY2(!log.mentions(text == QStringLiteral("hi") ? QStringLiteral(" hi ") : text), qPrintable(log.lines().join(u'\n')));
        QVERIFY(!log.mentions(QStringLiteral("lost")));
    }

    void replyToAToastFindsItsStoredPayload()
    {
        signIn(1);
        NotificationManager *manager = ready();
        // Two toasts for different chats are shown, so the reply must be matched by the toast's
        // id. Taking the latest payload would send it to 45 instead of 44.
        await(manager->service().showLocalNotification("Ada", "hi", QJsonObject{{"conversation_id", 44}}, std::nullopt, QStringLiteral("Ada")));
        await(manager->service().showLocalNotification("Bo", "yo", QJsonObject{{"conversation_id", 45}}, std::nullopt, QStringLiteral("Bo")));
        const qint64 first = _notifier->shown().first().id;
        LogCapture log;
        // Arguments "reply", no payload: the toast id names the chat.
        _notifier->activate(Activation{first, "reply", "answer", std::nullopt, {}, true});
        // The toast that was answered belongs to conversation 44, so the message has to appear
        // there.
        QTRY_COMPARE(posts(QStringLiteral("/api/v1/conversations/44/messages")).size(), 1);
        QVERIFY2(!log.anyStartsWith(QStringLiteral("❌ Error sending reply: ")), qPrintable(log.lines().join(u'\n')));
        // The server's copy lands in the local history, as any sent message does.
        QTRY_COMPARE(await(_storage->loadMessages(ChatRef::conversation(44))).size(), 1);
    }

    // A reply of nothing but spaces is treated as a click on the toast: it opens the chat and
    // sends nothing.
    void emptyReplyIsAClick()
    {
        signIn(1);
        NotificationManager *manager = ready();
        await(manager->service().showLocalNotification("Ada", "hi", QJsonObject{{"conversation_id", 12}}, std::nullopt, QStringLiteral("Ada")));
        const FakeDesktopNotifier::Shown shown = _notifier->shown().first();
        // The activation is marked as a reply and carries reply arguments, so only the blank text
        // makes it a click.
        _notifier->activate(Activation{shown.id, "reply|c=12", "   ", shown.toast.payload, {}, true});
        QTRY_COMPARE(_visited, QStringList{"/chats"});
        QCOMPARE(_ref->read(selectedConversationProvider).value(), std::optional<qint64>(12));
        QVERIFY(posts(QStringLiteral("/api/v1/conversations/12/messages")).isEmpty());
    }

    // A reply that cannot go out now is kept (its draft and its pending entry in the account's
    // file) under its own client uuid, and the next flush sends it once: the typed words are never
    // lost, and never logged.
    void unsentReplyWaitsInTheOutbox_data()
    {
        // The rows differ in why the reply cannot go out: the server answers with an error, or
        // there is no network and no request is made.
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("chatPath");
        QTest::addColumn<qint64>("conversation"); // 0: none
        QTest::addColumn<qint64>("group");        // 0: none
        QTest::newRow("send fails") << false << "reply|c=12" << "/api/v1/conversations/12/messages" << 12LL << 0LL;
        QTest::newRow("group send fails") << false << "reply|g=7" << "/api/v1/groups/7/messages" << 0LL << 7LL;
        QTest::newRow("offline") << true << "reply|c=12" << "/api/v1/conversations/12/messages" << 12LL << 0LL;
    }
    void unsentReplyWaitsInTheOutbox()
    {
        QFETCH(bool, offline);
        QFETCH(QString, arguments);
        QFETCH(QString, chatPath);
        QFETCH(qint64, conversation);
        QFETCH(qint64, group);
        // Set before the reply is given, so the first attempt already meets the error. In the
        // offline row no request gets that far.
        _server->failWith(QStringLiteral("POST"), chatPath, 500, QJsonObject{{"message", "Server Error"}});
        signIn(1);
        ready();
        ConnectivityNotifier &network = _ref->read(connectivityProvider);
        if (offline) {
            _network->change({ConnectionKind::None});
            // The change of network is handled asynchronously. The reply must wait until it is
            // known, or it would be sent as if the program were online.
            QTRY_VERIFY(!network.isOnline());
        }
        LogCapture log;
        _notifier->activate(Activation{1, arguments, "secret words", std::nullopt, {}, true});
        QTRY_COMPARE(outboxRows().size(), 1);
        const PendingSendRow row = outboxRows().first();
        // The stored text is parsed back into a draft and compared, which shows that the outbox
        // alone is enough to send the message again.
        QCOMPARE(SendDraft::fromJson(QJsonDocument::fromJson(row.draftJson.toUtf8()).object()), std::optional<Draft>(TextDraft{QStringLiteral("secret words")}));
        QCOMPARE(row.conversationId, conversation ? std::optional<qint64>(conversation) : std::nullopt);
        QCOMPARE(row.groupId, group ? std::optional<qint64>(group) : std::nullopt);
        // The uuid is kept for later, since the same one has to turn up in each attempt and in the
        // stored message.
        const QString clientUuid = row.clientUuid;
        QVERIFY(!QUuid::fromString(clientUuid).isNull());
        // The chat shows it on its way, in the account's file too.
        const std::optional<Message> pending = _storage->loadMessageByClientId(clientUuid);
        // The id stays 0 until the server has numbered the message, so it is found by its client
        // uuid.
        QVERIFY(pending && pending->id == 0);
        QCOMPARE(pending->body, QStringLiteral("secret words"));
        if (!offline) // the failed send went out with the kept uuid
            QTRY_COMPARE(outboxRows().first().attempts, 1);
        // Offline the message is queued without an attempt, while online it was already on its way
        // when it was read above.
        QCOMPARE(pending->sendState, std::optional<SendState>(offline ? SendState::Queued : SendState::Sending));
        const QList<StandRequest> tried = posts(chatPath);
        // Offline nothing may have been tried. Online there is exactly one attempt, so the failure
        // was not repeated at once in a loop.
        QCOMPARE(tried.size(), offline ? 0 : 1);
        if (!offline)
            QCOMPARE(tried.first().json().value("client_uuid").toString(), clientUuid);
        QVERIFY(!log.anyStartsWith(QStringLiteral("❌ Error sending reply: ")));
        QVERIFY(!log.mentions(QStringLiteral("secret words")));
        QVERIFY(_visited.isEmpty());

        // Lifts the forced error, so the next attempt can succeed.
        _server->clearOverrides();
        if (offline) {
            _network->change({ConnectionKind::Wifi});
            QTRY_VERIFY(network.isOnline());
        }
        // What the program's connectivity hook and background sync do.
        _ref->read(chatSessionProvider).sender().resume();
        QTRY_VERIFY(outboxRows().isEmpty());
        // A second flush with an empty outbox must send nothing. The short wait gives a mistaken
        // repeat the time to reach the server before the count.
        _ref->read(chatSessionProvider).sender().resume();
        QTest::qWait(50);
        const QList<StandRequest> sent = posts(chatPath);
        // Offline the flush makes the only request. Otherwise there are two, the failed attempt
        // and the successful one.
        QCOMPARE(sent.size(), offline ? 1 : 2);
        // The repeated send has to carry the first uuid, or the server could not tell it from a
        // new message.
        QCOMPARE(sent.last().json().value("client_uuid").toString(), clientUuid);
        QCOMPARE(sent.last().json().value("body").toString(), QStringLiteral("secret words"));
        const std::optional<Message> stored = _storage->loadMessageByClientId(clientUuid);
        // The pending entry has taken on the server's number, so it is the same local message that
        // was completed and not a second one beside it.
        QVERIFY(stored && stored->id > 0);
        QVERIFY(!isWaitingToSend(stored->sendState) && stored->sendState != SendState::Failed);
        QVERIFY(!log.mentions(QStringLiteral("secret words")));
    }

    void failedReadMarkDoesNotFailTheReply()
    {
        // Only the read mark fails here; the route that takes the message works as usual.
        _server->failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/12/read"), 500);
        signIn(1);
        ready();
        LogCapture log;
        _notifier->activate(Activation{1, "reply|c=12", "ok", std::nullopt, {}, true});
        // The failed mark is logged under its own text, and waiting for that line shows that the
        // mark was really tried.
        QTRY_VERIFY2(std::any_of(log.lines().cbegin(), log.lines().cend(),
                                 [](const QString &l) { return l.startsWith(QStringLiteral("Mark conversation read after notification reply: ")); }),
                     qPrintable(log.lines().join(u'\n')));
        // The message was sent once. A failing read mark must not cause the reply to be repeated.
        QTRY_COMPARE(posts(QStringLiteral("/api/v1/conversations/12/messages")).size(), 1);
        QTRY_VERIFY(outboxRows().isEmpty());
        QVERIFY(std::any_of(log.lines().cbegin(), log.lines().cend(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("Mark conversation read after notification reply: ")); }));
    }

    // The text is either a JSON object or pairs joined by "&". Values are kept as text, without
    // any decoding.
    void managerParserTakesValuesAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected"); // empty: none
        QTest::newRow("json") << R"({"a":"1"})" << QVariantMap{{"a", "1"}};
        // When a key repeats, the last value counts, so "a" ends as 3 and not 1.
        QTest::newRow("pairs, later wins") << "a=1&b=2&a=3" << QVariantMap{{"a", "3"}, {"b", "2"}};
        // The percent sign is left alone, so a payload written as pairs must hold its values in
        // plain form.
        QTest::newRow("no decoding") << "name=Ada%20L" << QVariantMap{{"name", "Ada%20L"}};
        QTest::newRow("a=1=2") << "a=1=2" << QVariantMap{};
        QTest::newRow("blank") << "   " << QVariantMap{};
        QTest::newRow("plain word") << "reply" << QVariantMap{};
    }
    void managerParserTakesValuesAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, expected);
        // No result and an empty map compare alike here, so rows that expect nothing accept
        // either.
        QCOMPARE(NotificationManager::parsePayloadString(text).value_or(QVariantMap()), expected);
    }
};

CORVESSA_TEST(NotificationManagerTest)
#include "tst_notification_manager.moc"
