#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "fake_bus_services.h"
#include "fake_notification_server.h"
#include "fake_realtime_link.h"
#include "features/notifications/session_message_toasts.h"
#include "data/chats/inbox_realtime_sync.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/notifications/linux_desktop_notifier.h"
#include "core/api/api_service.h"
#include "core/async/launch.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrl>

// End to end on a private session bus: realtime events in, Notify calls out, server signals back.
class NotificationsBusTest : public QObject {
    Q_OBJECT

    FakeBusServices _bus;
    FakeNotificationServer *_server = nullptr;
    // The service at the end of this list is built on the link, the notifier and parts of the
    // sandbox, so those must exist before it and go after it.
    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<ProviderContainer> _ref;
    std::unique_ptr<FakeRealtimeLink> _link;
    std::unique_ptr<LinuxDesktopNotifier> _notifier;
    std::unique_ptr<DesktopNotificationService> _service;

    // Runs fn on the thread the server lives in and returns once it has finished, so two calls in
    // a row emit in that order. The server has to live in another thread than the caller, because
    // a blocking queued call to one's own thread deadlocks.
    void emitFromServer(const std::function<void()> &fn) { QMetaObject::invokeMethod(_server, fn, Qt::BlockingQueuedConnection); }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here, in initTestCase(), skips the whole class and not just one test.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a private session bus");
        _server = new FakeNotificationServer;
        // Exported slots let clients on the bus call the server's methods; exported signals are
        // what carry ActionInvoked and NotificationReplied back to the notifier.
        QVERIFY(_bus.publish(_server, QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }

    void init()
    {
        // Comes first because everything below takes its settings, secrets, preferences or clock
        // from the sandbox.
        _sandbox = std::make_unique<TestSandbox>();
        _sandbox->env().loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1"));
        await(_sandbox->secrets().write(SessionKeys::authToken, QStringLiteral("t0k")));
        // The same user as in the "user.1" channel that the tests push to.
        _sandbox->prefs().setInt(SessionKeys::userId, 1);
        _ref = std::make_unique<ProviderContainer>();
        _sandbox->install(*_ref);
        _ref->read(desktopInboxNotificationProvider).loadFromCache(_sandbox->prefs());
        _link = std::make_unique<FakeRealtimeLink>();
        _notifier = std::make_unique<LinuxDesktopNotifier>();
        _service = std::make_unique<DesktopNotificationService>(*_link, *_notifier, _sandbox->clock(), _sandbox->secrets(), _sandbox->prefs(),
                                                                _sandbox->env());
        // Awaited so that a test's first push finds the service already initialized.
        await(_service->initialize());
        // What the chat session's toasts do with a new message: offer it to the inbox rule.
        connect(_service.get(), &DesktopNotificationService::inboxMessage, this, [this](const InboxEvent &event) {
            // Started without waiting for it to end, so a toast may appear after push() has
            // returned; the tests poll the server for that reason.
            launchGuarded(_ref->read(desktopInboxNotificationProvider).showFromInbox(_service.get(), event, 1), QStringLiteral("inbox"));
        });
    }
    void cleanup()
    {
        // The reverse of the order in init(): the service goes before the link, notifier and
        // sandbox it refers to. Destroying it also drops the inboxMessage connection, whose lambda
        // reads _ref.
        _service.reset();
        _notifier.reset();
        _link.reset();
        _ref.reset();
        _sandbox.reset();
    }

    void oneInboxMessageGivesOneNotify()
    {
        // Earlier tests have left calls on the shared server, so only the difference from this
        // count means anything.
        const int before = _server->calls().size();
        const QVariantMap message{{"id", 9001}, {"conversation_id", 12}, {"body", "<b>hi</b> there"}, {"sender", QVariantMap{{"id", 5}, {"name", "Ada"}}}};
        QCOMPARE(_link->push("user.1", "UserInboxMessage", message), 1);
        QTRY_COMPARE(_server->calls().size(), before + 1);
        // Copied now, since last() will mean message 9002 once the next push has come through.
        const FakeNotificationServer::Call call = _server->calls().last();
        // The same message again, then another one: only the other one reaches the server.
        _link->push("user.1", "UserInboxMessage", message);
        QVariantMap next = message;
        next.insert("id", 9002);
        _link->push("user.1", "UserInboxMessage", next);
        QTRY_COMPARE(_server->calls().size(), before + 2);
        QCOMPARE(_server->calls().size(), before + 2);

        QCOMPARE(call.app, QStringLiteral("Corvessa"));
        QCOMPARE(call.summary, QStringLiteral("Ada"));
        // The message text reaches the server as it was written, with its tags neither removed nor
        // escaped.
        QCOMPARE(call.body, QStringLiteral("<b>hi</b> there"));
        // Without inline reply the server gets a "Reply" button that carries the chat.
        QCOMPARE(call.actions, (QStringList{"default", "Open", "reply|c=12", "Reply"}));
        QCOMPARE(call.hints.value("desktop-entry").toString(), QStringLiteral("corvessa"));
        // The hint holds a file URL, which has to become a local path before QFile can look for
        // it.
        const QString image = QUrl(call.hints.value("image-path").toString()).toLocalFile();
        QVERIFY(QFile::exists(image));
    }

    void callInviteRaisesItsToast()
    {
        const int before = _server->calls().size();
        _link->push("user.1", "CallInvite", QVariantMap{{"type", "video"}, {"session_id", 4}, {"caller", QVariantMap{{"name", "Bo"}}}});
        QTRY_COMPARE(_server->calls().size(), before + 1);
        const FakeNotificationServer::Call call = _server->calls().last();
        QCOMPARE(call.summary, QStringLiteral("Incoming video call"));
        QCOMPARE(call.body, QStringLiteral("Bo is calling you"));
        // The invite names no conversation, so there is only the default action and no "Reply"
        // button as a message toast has.
        QCOMPARE(call.actions, (QStringList{"default", "Open"}));
        QVERIFY(!call.hints.contains("image-path"));
    }

    // The whole road: the stand-in's realtime server pushes on the user's private channel, the
    // program's own realtime connection carries it to the notification manager, and the
    // notification server receives Notify calls.
    void standPushesReachTheNotificationServer()
    {
        FakeConnectivitySource network;
        network.setCurrent({ConnectionKind::Wifi});
        StandServer stand;
        QVERIFY(stand.start() > 0);
        _sandbox->env().loadFromText(stand.envFileText());
        await(_sandbox->secrets().write(SessionKeys::authToken, stand.world().issueToken(1)));
        // Separate from _ref. The service from init() still exists but listens to _link, which
        // gets no pushes here, so it adds nothing to the counts below.
        auto container = std::make_unique<ProviderContainer>();
        _sandbox->install(*container);
        container->overrideWithValue(connectivitySourceProvider, network);

        NotificationManager *manager = &container->read(notificationManagerProvider);
        // Must finish before the wiring of the user channel is checked on the next line.
        await(manager->ensureReady());
        QVERIFY(manager->service().userChannelWired());
        StandRealtime &realtime = StandRealtime::of(stand);
        // The manager being ready is not enough: an event pushed before the server has registered
        // the subscription would have nobody to go to.
        QTRY_COMPARE(realtime.subscriberCount(QStringLiteral("private-user.1")), 1);
        // What sign-in starts besides: the account's chat session with its toasts, and the inbox
        // sync that hands it the channel's messages.
        container->read(sessionMessageToastsProvider);
        await(container->read(inboxRealtimeSyncProvider).initialize());
        QVERIFY(container->read(inboxRealtimeSyncProvider).isListening());

        const int before = _server->calls().size();
        const QJsonObject message{{"id", 9101}, {"conversation_id", 12}, {"body", "  see you at 5  "},
                                  {"sender", QJsonObject{{"id", 5}, {"name", "Ada"}}}};
        realtime.push(QStringLiteral("private-user.1"), QStringLiteral("UserInboxMessage"), message);
        QTRY_COMPARE(_server->calls().size(), before + 1);
        const FakeNotificationServer::Call call = _server->calls().last();
        QCOMPARE(call.summary, QStringLiteral("Ada"));
        // The blanks around the pushed body are gone, so "  see you at 5  " is shown as "see you
        // at 5".
        QCOMPARE(call.body, QStringLiteral("see you at 5"));
        QCOMPARE(call.actions, (QStringList{"default", "Open", "reply|c=12", "Reply"}));
        const QString image = QUrl(call.hints.value("image-path").toString()).toLocalFile();
        QVERIFY(QFile::exists(image));
        QCOMPARE(QImage(image).size(), QSize(128, 128));
        // Kept beside the screenshots so a person can look at what the server was sent.
        const QString shots = qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            // QFile::copy() does not overwrite, so a picture left from an earlier run would make
            // the copy fail.
            QFile::remove(shots + QStringLiteral("/notification_toast_icon.png"));
            QVERIFY(QFile::copy(image, shots + QStringLiteral("/notification_toast_icon.png")));
        }

        // The same message again, then a call invite: only the invite reaches the server, and
        // events of one socket arrive in order, so the repeat had its chance first.
        realtime.push(QStringLiteral("private-user.1"), QStringLiteral("UserInboxMessage"), message);
        realtime.push(QStringLiteral("private-user.1"), QStringLiteral("CallInvite"),
                      QJsonObject{{"type", "voice"}, {"session_id", "s-7"}, {"caller", QJsonObject{{"id", 5}, {"name", "Ada"}}}});
        QTRY_COMPARE(_server->calls().size(), before + 2);
        // The comparison above passes the moment the count reaches before + 2. The pause gives a
        // surplus toast time to turn up, and the count is then taken again.
        QTest::qWait(100);
        QCOMPARE(_server->calls().size(), before + 2);
        QCOMPARE(_server->calls().last().summary, QStringLiteral("Incoming call"));
        QCOMPARE(_server->calls().last().body, QStringLiteral("Ada is calling you"));

        // A message another user sends through the service reaches this inbox as the service
        // broadcasts it: the message inside, the sender beside it.
        QNetworkAccessManager http;
        // Sent with user 2's token, while the inbox under test belongs to user 1. The toast
        // therefore has to come from the service's own broadcast and not from a push made by the
        // test.
        QNetworkRequest send(QUrl(stand.apiBaseUrl() + QStringLiteral("/conversations/1001/messages")));
        send.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        send.setRawHeader("Authorization", "Bearer " + stand.world().issueToken(2).toUtf8());
        std::unique_ptr<QNetworkReply> reply(http.post(send, QJsonDocument(QJsonObject{{"body", "lunch?"}}).toJson()));
        // Polling runs the event loop, which the reply and the realtime connection both need to
        // make progress.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QTRY_COMPARE(_server->calls().size(), before + 3);
        QCOMPARE(_server->calls().last().summary, QStringLiteral("Ben Sample"));
        QCOMPARE(_server->calls().last().body, QStringLiteral("lunch?"));
        QCOMPARE(_server->calls().last().actions, (QStringList{"default", "Open", "reply|c=1001", "Reply"}));

        // The manager is dropped first, then the socket is closed, then objects waiting for
        // deleteLater() are destroyed while the container still exists. Without the explicit flush
        // they would stay until control went back to an event loop, after the container had gone.
        container->invalidate(notificationManagerProvider);
        await(container->read(pusherServiceProvider).disconnect());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
    }

    void serverSignalsBecomeActivations()
    {
        QList<QVariantMap> taps;
        connect(_service.get(), &NotificationService::notificationTapped, this, [&taps](const QVariantMap &m) { taps << m; });
        await(_service->showLocalNotification("Ada", "hi", QJsonObject{{"conversation_id", 12}}, std::nullopt, QStringLiteral("Ada")));
        // The fake numbers its toasts from 100 by call count, so the first call gets 101. The
        // count has to be read after the toast was shown and before another one is.
        const uint id = uint(100 + _server->calls().size());

        emitFromServer([this] { Q_EMIT _server->ActionInvoked(7777, QStringLiteral("default")); }); // another program's toast
        emitFromServer([this, id] { Q_EMIT _server->NotificationReplied(id, QStringLiteral(" ok ")); });
        // The foreign signal was emitted first. Had it been taken for one of ours, the first tap
        // would not be the reply checked below.
        QTRY_COMPARE(taps.size(), 1);
        QCOMPARE(taps.first().value("type").toString(), QStringLiteral("message_reply"));
        // The reply's blanks are trimmed, and the conversation id given as the number 12 comes
        // back as text.
        QCOMPARE(taps.first().value("reply_text").toString(), QStringLiteral("ok"));
        QCOMPARE(taps.first().value("conversation_id").toString(), QStringLiteral("12"));

        // The toast is still known after its reply: activating the same id gives a second tap,
        // this time with the original data as JSON text.
        emitFromServer([this, id] { Q_EMIT _server->ActionInvoked(id, QStringLiteral("default")); });
        QTRY_COMPARE(taps.size(), 2);
        QVERIFY(taps.last().value("data").toString().contains(QStringLiteral("\"conversation_id\":\"12\"")));
    }
};

CORVESSA_TEST(NotificationsBusTest)
#include "tst_notifications_bus.moc"
