/*
 * Drives the desktop notification service through fakes: events are pushed on a realtime link,
 * toasts are recorded by a notifier, and a sandbox supplies clock, secrets, preferences and
 * environment. init() builds these parts but not the service, because a token and user id have to
 * be stored before initialize() runs if the user channel is to be wired. A test therefore stores
 * its sign-in state, calls startService(), then pushes, offers or activates something. Results are
 * read back from the notifier's recorded toasts, the link's subscriptions or the service's
 * signals. Some effects come only after control returns to the event loop, and those are polled.
 */
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "fake_realtime_link.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/notification_window_probe.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {
// Parsing the payload lets toasts be compared by content, whatever the key order or spacing of the
// text. A missing payload or text that does not parse gives an empty object, so a comparison fails
// cleanly instead of dereferencing nothing.
QJsonObject json(const std::optional<QString> &text)
{
    return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object();
}
} // namespace

// The members are declared so that implicit destruction, which runs in reverse, would follow the
// same order as cleanup(): service, link, notifier, container, sandbox.
class NotificationServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<ProviderContainer> _ref;
    std::unique_ptr<FakeDesktopNotifier> _notifier;
    std::unique_ptr<FakeRealtimeLink> _link;
    std::unique_ptr<DesktopNotificationService> _service;

    // Kept out of init() so that a test can first write the token, the user id or changed
    // preferences. It waits for initialize() to finish, so the wiring can be checked straight
    // after the call.
    void startService()
    {
        _service = std::make_unique<DesktopNotificationService>(*_link, *_notifier, _sandbox->clock(), _sandbox->secrets(), _sandbox->prefs(),
                                                                _sandbox->env());
        await(_service->initialize());
    }

    // Goes through the inbox rules rather than straight to showLocalNotification(), so duplicate
    // handling applies. The event id is read from the map's "id", and a map without one would
    // yield 0. The last event argument follows from whether a group was given.
    void offer(const QVariantMap &message, std::optional<qint64> conversation, std::optional<qint64> group)
    {
        const InboxEvent event(QJsonObject::fromVariantMap(message), message.value("id").toLongLong(), 5, conversation, group, group.has_value());
        await(_ref->read(desktopInboxNotificationProvider).showFromInbox(_service.get(), event, 1));
    }

private Q_SLOTS:
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        // A loopback address, so a request started by a test cannot leave the machine.
        _sandbox->env().loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1/"));
        _ref = std::make_unique<ProviderContainer>();
        _sandbox->install(*_ref);
        _notifier = std::make_unique<FakeDesktopNotifier>();
        _link = std::make_unique<FakeRealtimeLink>();
        // Reads the toast rules from the sandbox preferences. A test that changes such a
        // preference calls this again to bring the rules up to date.
        _ref->read(desktopInboxNotificationProvider).loadFromCache(_sandbox->prefs());
    }
    void cleanup()
    {
        // The service goes first because it was constructed with references to the link, the
        // notifier and parts of the sandbox. The sandbox goes last because it was installed into
        // the container.
        _service.reset();
        _link.reset();
        _notifier.reset();
        _ref.reset();
        _sandbox.reset();
    }

    void initializeWithoutSignInLeavesTheChannelUnwired()
    {
        startService();
        // The notifier is set up even with nobody signed in, since local toasts do not depend on
        // the user channel.
        QCOMPARE(_notifier->initializations(), 1);
        QCOMPARE(_notifier->settings().appName, QStringLiteral("Corvessa"));
        QCOMPARE(_notifier->settings().appId, QStringLiteral("corvessa.desktop"));
        QVERIFY(!_service->userChannelWired());
        QVERIFY(_link->subscribed.isEmpty());
    }

    void signedInWiresTheUserChannelOnce()
    {
        // Both the token and the user id are stored before the start; together they stand for a
        // signed-in user.
        await(_sandbox->secrets().write(SessionKeys::authToken, QStringLiteral("t0k")));
        _sandbox->prefs().setInt(SessionKeys::userId, 1);
        startService();
        QVERIFY(_service->userChannelWired());
        QCOMPARE(_link->subscribed, QStringList{QStringLiteral("user.1")});
        // Entries have the form channel/event, so this pins the three events and the order in
        // which they are listened to.
        QCOMPARE(_link->listened(), (QStringList{"user.1/CallInvite", "user.1/UserInboxMessage", "user.1/UserInboxGroupMessage"}));

        await(_service->refreshAfterLogin());
        // A refresh for the same user must not subscribe again, so the list still holds the single
        // entry from the start.
        QCOMPARE(_link->subscribed.size(), 1);

        // Another account: the wiring moves to its channel.
        _sandbox->prefs().setInt(SessionKeys::userId, 2);
        // Only the stored user id has changed, the token is the same, and that alone must move the
        // wiring from user.1 to user.2.
        await(_service->refreshAfterLogin());
        QCOMPARE(_service->userId(), std::optional<qint64>(2));
        QCOMPARE(_link->subscribed.last(), QStringLiteral("user.2"));
    }

    // Closed while the link is still coming up: nothing is wired for the closed service.
    void closedWhileTheLinkComesUp()
    {
        await(_sandbox->secrets().write(SessionKeys::authToken, QStringLiteral("t0k")));
        _sandbox->prefs().setInt(SessionKeys::userId, 1);
        // Keeps the link in its connecting state for a while, which opens the window in which the
        // service is destroyed.
        _link->comingUpMs = 50;
        _service = std::make_unique<DesktopNotificationService>(*_link, *_notifier, _sandbox->clock(), _sandbox->secrets(), _sandbox->prefs(),
                                                                _sandbox->env());
        // Started without waiting, so control comes back here while initialize() is still held up
        // by the link.
        const auto pending = startPending(_service->initialize());
        // Proves that the connection attempt has already begun, so the reset below falls in the
        // middle of it and not before it.
        QCOMPARE(_link->connectCalls, 1);
        _service.reset();
        // The pending task has to finish even though its service is gone. Only after that do the
        // empty lists below prove that no late wiring took place.
        QTRY_VERIFY(pending->done);
        QVERIFY(_link->subscribed.isEmpty());
        QVERIFY(_link->listened().isEmpty());
    }

    // Event data may be a map or JSON text holding an object, and it needs a message id. The text
    // [1] is valid JSON but not an object, so it is dropped just like the bare number.
    void inboxEventsReachTheCallbackRead_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("map") << QVariant(QVariantMap{{"id", 1}}) << true;
        QTest::newRow("map without a message id") << QVariant(QVariantMap{{"body", "x"}}) << false;
        QTest::newRow("json text") << QVariant(QStringLiteral("{\"id\":1}")) << true;
        QTest::newRow("json array text") << QVariant(QStringLiteral("[1]")) << false;
        QTest::newRow("number") << QVariant(3) << false;
    }
    void inboxEventsReachTheCallbackRead()
    {
        QFETCH(QVariant, data);
        QFETCH(bool, delivered);
        await(_sandbox->secrets().write(SessionKeys::authToken, QStringLiteral("t0k")));
        _sandbox->prefs().setInt(SessionKeys::userId, 1);
        startService();
        QList<qint64> seen;
        // Collects message ids from the signal. The list is compared right after the push without
        // polling, so the signal has to be emitted during push() itself.
        connect(_service.get(), &DesktopNotificationService::inboxMessage, this, [&seen](const InboxEvent &event) { seen << event.messageId(); });
        // The result is 1 for the rejected rows too, so a rejection shows only in the list of seen
        // ids and not in the push.
        QCOMPARE(_link->push("user.1", "UserInboxGroupMessage", data), 1);
        QCOMPARE(seen, delivered ? QList<qint64>{1} : QList<qint64>{});
    }

    void messageToastCarriesReplyIconAndPayload()
    {
        startService();
        // Repeated messages are suppressed, as the second offer below shows, so the id must not be
        // one that was already offered.
        const qint64 id = freshId();
        offer(QVariantMap{{"id", id}, {"conversation_id", 3}, {"body", "hello"}, {"sender", QVariantMap{{"name", "Ada"}, {"id", 5}}}}, 3, std::nullopt);
        QCOMPARE(_notifier->shown().size(), 1);
        const DesktopToast &toast = _notifier->shown().first().toast;
        QCOMPARE(toast.title, QStringLiteral("Ada"));
        QCOMPARE(toast.body, QStringLiteral("hello"));
        // The button's arguments carry the reply target: c= for a conversation, g= for a group.
        // For conversation 3 that gives reply|c=3.
        QCOMPARE(toast.replyArguments, std::optional<QString>(QStringLiteral("reply|c=3")));
        // The icon is passed as a path, so the file has to exist by the time the toast is shown.
        QVERIFY(toast.imagePath && QFile::exists(*toast.imagePath));
        QVERIFY(!toast.subtitle);
        const QJsonObject payload = json(toast.payload);
        QCOMPARE(payload.value("type").toString(), QStringLiteral("message"));
        // Ids are stored as strings although the event carried numbers. QJsonValue::toString()
        // returns an empty string for a number, so a numeric 3 here would fail the comparison.
        QCOMPARE(payload.value("conversation_id").toString(), QStringLiteral("3"));
        QCOMPARE(payload.value("message_id").toString(), QString::number(id));
        QCOMPARE(payload.value("body").toString(), QStringLiteral("hello"));
        // The payload can be found again by toast id, and the newest message payload is also kept
        // separately.
        QCOMPARE(_service->payloadFor(_notifier->shown().first().id), toast.payload);
        QCOMPARE(_service->lastMessagePayload(), toast.payload);

        // The same message offered again (by the inbox sync) raises nothing.
        offer(QVariantMap{{"id", id}, {"conversation_id", 3}, {"body", "hello"}}, 3, std::nullopt);
        // The second map has no sender, so the duplicate is recognised without the two maps being
        // equal.
        QCOMPARE(_notifier->shown().size(), 1);
    }

    // A group id takes precedence over a conversation id, and the conversationId spelling with a
    // string value is accepted as well. An id that is not a number still makes a message toast,
    // but its arguments are a bare "reply" that names no target. A call stays plain even when it
    // has a conversation id.
    void replyArguments_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("arguments"); // "-" for a plain toast
        QTest::newRow("group wins") << QVariantMap{{"group_id", 7}, {"conversation_id", 3}} << "reply|g=7";
        QTest::newRow("conversation") << QVariantMap{{"conversationId", "12"}} << "reply|c=12";
        QTest::newRow("non-numeric conversation") << QVariantMap{{"conversation_id", "abc"}} << "reply";
        QTest::newRow("no ids") << QVariantMap{{"type", "status"}} << "-";
        QTest::newRow("call with conversation") << QVariantMap{{"type", "incoming_call"}, {"conversation_id", 3}} << "-";
    }
    void replyArguments()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(QString, arguments);
        startService();
        await(_service->showLocalNotification("T", "B", QJsonObject::fromVariantMap(payload), std::nullopt, std::nullopt));
        QCOMPARE(_notifier->shown().size(), 1);
        const DesktopToast &toast = _notifier->shown().first().toast;
        QCOMPARE(toast.replyArguments.value_or(QStringLiteral("-")), arguments);
        // Only message toasts carry the large icon.
        QCOMPARE(toast.imagePath.has_value(), arguments != QStringLiteral("-"));
        // A plain toast must pass its payload through unchanged, with number and string types
        // intact.
        if (arguments == QStringLiteral("-"))
            QCOMPARE(json(toast.payload), QJsonObject::fromVariantMap(payload));
    }

    // Each refusal removes something: the first attempt is complete, the second has no image, the
    // third has neither image, reply nor subtitle. With one refusal the second attempt succeeds,
    // so attempts is 2. With three refusals the count also stops at 3, because there is no fourth
    // attempt.
    void refusedToastsFallBackStepByStep_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("reply");
        QTest::newRow("accepted") << 0 << 1 << true << true << true;
        QTest::newRow("without image") << 1 << 2 << true << false << true;
        QTest::newRow("plain") << 2 << 3 << true << false << false;
        QTest::newRow("given up") << 3 << 3 << false << false << false;
    }
    void refusedToastsFallBackStepByStep()
    {
        QFETCH(int, refusals);
        QFETCH(int, attempts);
        QFETCH(bool, shown);
        QFETCH(bool, image);
        QFETCH(bool, reply);
        startService();
        _notifier->refuseNext(refusals);
        // The group id earns the reply button and the last argument the subtitle, so the first
        // attempt has every part that the fallback can take away.
        await(_service->showLocalNotification("Ada", "hi", QJsonObject{{"group_id", 7}}, std::nullopt, QStringLiteral("Ada"), QStringLiteral("Team")));
        QCOMPARE(_notifier->attempts(), attempts);
        QCOMPARE(_notifier->shown().size(), shown ? 1 : 0);
        if (shown) {
            const DesktopToast &toast = _notifier->shown().first().toast;
            QCOMPARE(toast.imagePath.has_value(), image);
            QCOMPARE(toast.replyArguments.has_value(), reply);
            // The subtitle is dropped together with the reply, not with the image.
            QCOMPARE(toast.subtitle.has_value(), reply);
            // The payload survives each step, so even the plainest toast still says what it refers
            // to.
            QVERIFY(toast.payload);
        }
    }

    void payloadMemoryKeepsTheLast64()
    {
        startService();
        // Shows one toast more than the limit, so exactly one payload, that of the first toast,
        // has to be pushed out.
        for (int i = 0; i < DesktopNotificationService::kRememberedPayloads + 1; ++i)
            await(_service->showLocalNotification("T", "B", QJsonObject{{"k", i}}, std::nullopt, std::nullopt));
        QCOMPARE(_service->rememberedPayloads(), DesktopNotificationService::kRememberedPayloads);
        QVERIFY(!_service->payloadFor(_notifier->shown().first().id));
        QVERIFY(_service->payloadFor(_notifier->shown().last().id));
        // Plain toasts are not message toasts.
        QVERIFY(!_service->lastMessagePayload());
    }

    // The caller's nested fields are flattened into caller_id, caller_name and caller_avatar.
    // Without a caller the name becomes "Someone", a missing type becomes "voice", and call_id
    // fills in for session_id. Absent values leave their keys out, which matters because the whole
    // payload is compared.
    void callInvitesRaiseTheirToastWhateverTheFlags_data()
    {
        QTest::addColumn<QVariantMap>("invite");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QVariantMap>("payload");
        QTest::newRow("video") << QVariantMap{{"type", "video"}, {"session_id", 44}, {"caller", QVariantMap{{"id", 9}, {"name", "Ada"}, {"avatar", "a.png"}}}, {"conversation_id", 3}}
                               << "Incoming video call" << "Ada is calling you"
                               << QVariantMap{{"type", "incoming_call"}, {"action", "incoming_call"}, {"session_id", 44}, {"call_type", "video"}, {"caller_id", 9}, {"caller_name", "Ada"}, {"caller_avatar", "a.png"}, {"conversation_id", 3}};
        QTest::newRow("voice without caller") << QVariantMap{{"call_id", "c1"}}
                                              << "Incoming call" << "Someone is calling you"
                                              << QVariantMap{{"type", "incoming_call"}, {"action", "incoming_call"}, {"session_id", "c1"}, {"call_type", "voice"}, {"caller_name", "Someone"}};
    }
    void callInvitesRaiseTheirToastWhateverTheFlags()
    {
        QFETCH(QVariantMap, invite);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QVariantMap, payload);
        // Turns desktop toasts off for inbox messages and reloads the rules, to show that a call
        // is announced regardless.
        _sandbox->prefs().setBool(DesktopInboxNotification::kDesktopPreference, false);
        _ref->read(desktopInboxNotificationProvider).loadFromCache(_sandbox->prefs());
        await(_sandbox->secrets().write(SessionKeys::authToken, QStringLiteral("t0k")));
        _sandbox->prefs().setInt(SessionKeys::userId, 1);
        startService();
        QList<QVariantMap> forwarded;
        connect(_service.get(), &NotificationService::callInviteReceived, this, [&forwarded](const QVariantMap &m) { forwarded << m; });

        // Created before the push so that no toast can be missed. The toast is polled for because
        // it may appear after push() has returned.
        QSignalSpy shown(_notifier.get(), &FakeDesktopNotifier::toastShown);
        _link->push("user.1", "CallInvite", invite);
        QTRY_COMPARE(shown.count(), 1);
        // Listeners receive the invite exactly as it arrived, not the flattened payload built for
        // the toast.
        QCOMPARE(forwarded, QList<QVariantMap>{invite});
        const DesktopToast &toast = _notifier->shown().first().toast;
        QCOMPARE(toast.title, title);
        QCOMPARE(toast.body, body);
        QVERIFY(!toast.replyArguments && !toast.imagePath && !toast.subtitle);
        QCOMPARE(json(toast.payload), QJsonObject::fromVariantMap(payload));

        // Text that is no map must not be forwarded, so the count stays at 1.
        _link->push("user.1", "CallInvite", QStringLiteral("not a map"));
        QCOMPARE(forwarded.size(), 1);
    }

    // A click, or a reply button without text, opens the message and hands over the raw payload
    // under "data". With text it becomes a message_reply, and "ok " is trimmed to "ok". In the
    // last row the arguments "Send" name no target, so conversation 12 comes from the payload, and
    // the sole input value serves as the text whatever its key.
    void activations_data()
    {
        QTest::addColumn<std::optional<QString>>("arguments");
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<QVariantMap>("inputs");
        QTest::addColumn<QVariantMap>("expected");
        const std::optional<QString> none;
        QTest::newRow("click") << none << none << QVariantMap() << QVariantMap{{"data", "{\"conversation_id\":\"12\",\"type\":\"message\"}"}};
        QTest::newRow("reply button without text opens") << std::optional<QString>("reply|c=12") << none << QVariantMap()
                                                         << QVariantMap{{"data", "{\"conversation_id\":\"12\",\"type\":\"message\"}"}};
        QTest::newRow("inline reply") << std::optional<QString>("reply|c=12") << std::optional<QString>("ok ") << QVariantMap()
                                      << QVariantMap{{"type", "message_reply"}, {"conversation_id", "12"}, {"reply_text", "ok"}};
        QTest::newRow("single input value") << std::optional<QString>("Send") << none << QVariantMap{{"message", "hi"}}
                                            << QVariantMap{{"type", "message_reply"}, {"conversation_id", "12"}, {"reply_text", "hi"}};
    }
    void activations()
    {
        QFETCH(std::optional<QString>, arguments);
        QFETCH(std::optional<QString>, input);
        QFETCH(QVariantMap, inputs);
        QFETCH(QVariantMap, expected);
        startService();
        QList<QVariantMap> taps;
        connect(_service.get(), &NotificationService::notificationTapped, this, [&taps](const QVariantMap &m) { taps << m; });
        DesktopToastActivation activation;
        // No toast has been shown in this test, so the payload has to be taken from the activation
        // and not from the remembered ones.
        activation.toastId = 1;
        activation.arguments = arguments;
        activation.input = input;
        activation.inputs = inputs;
        activation.payload = QStringLiteral("{\"conversation_id\":\"12\",\"type\":\"message\"}");
        _notifier->activate(activation);
        QTRY_COMPARE(taps.size(), 1);
        QCOMPARE(taps.first(), expected);
    }

    // Accepts a JSON object or key=value pairs joined by &. JSON keeps its number type, while
    // pairs give percent-decoded strings. "a=1=2" splits into three parts and so is no pair. With
    // nothing usable left, as for blanks or an empty object, the result is nullopt and not an
    // empty map.
    void payloadParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QVariantMap>>("expected");
        QTest::newRow("json") << "{\"a\":1}" << std::optional<QVariantMap>(QVariantMap{{"a", 1}});
        QTest::newRow("pairs") << "conversation_id=12&message_id=5" << std::optional<QVariantMap>(QVariantMap{{"conversation_id", "12"}, {"message_id", "5"}});
        QTest::newRow("percent") << "name=a%20b" << std::optional<QVariantMap>(QVariantMap{{"name", "a b"}});
        QTest::newRow("no pair") << "a=1=2" << std::optional<QVariantMap>();
        QTest::newRow("blank") << "  " << std::optional<QVariantMap>();
        QTest::newRow("empty object") << " {} " << std::optional<QVariantMap>();
    }
    void payloadParsing()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QVariantMap>, expected);
        QCOMPARE(DesktopNotificationService::parsePayloadString(text), expected);
    }

    void routingParsing()
    {
        using S = DesktopNotificationService;
        // Surrounding blanks are ignored, and the result gains the type "message" and a string id,
        // which gives it the shape of a message payload.
        QCOMPARE(S::parseWindowsReplyRouting(QStringLiteral(" reply|g=7 ")), std::optional<QVariantMap>(QVariantMap{{"type", "message"}, {"group_id", "7"}}));
        QCOMPARE(S::parseWindowsReplyRouting(QStringLiteral("reply|c=12")), std::optional<QVariantMap>(QVariantMap{{"type", "message"}, {"conversation_id", "12"}}));
        // A bare "reply", as produced for a conversation id that is not a number, gives no target.
        // The prefix is also case-sensitive, so "Reply|c=12" is refused.
        QVERIFY(!S::parseWindowsReplyRouting(QStringLiteral("reply")));
        QVERIFY(!S::parseWindowsReplyRouting(QStringLiteral("Reply|c=12")));
        QVERIFY(!S::parseWindowsReplyRouting(std::nullopt));
    }
};

// A Q_OBJECT class defined in a .cpp needs its .moc file included at the end, or its meta-object
// code is not compiled in.
CORVESSA_TEST(NotificationServiceTest)
#include "tst_notification_service.moc"
