// The per-screen listener registry and the flattening of message broadcasts.
#include "core/config/env_config.h"
#include "realtime/pusher_message_payload.h"
#include "realtime/pusher_service.h"
#include "realtime_test_support.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

// Covers two separate things: the pure merge function, driven by a table, and the registry, run
// against a real PusherService whose client is a fake.
class ListenerRegistryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merge_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject inner{{"id", 5}, {"body", "hi"}, {"type", "text"}};
        // The outer type "image" replaces the inner "text", and sender, absent from the inner
        // message, is added. The message wrapper itself disappears from the result.
        QTest::newRow("side keys laid over the message")
            << QJsonObject{{"message", inner}, {"sender", QJsonObject{{"id", 2}}}, {"type", "image"}}
            << QJsonObject{{"id", 5}, {"body", "hi"}, {"type", "image"}, {"sender", QJsonObject{{"id", 2}}}};
        // The merge must tell null from a real value: copying the null would wipe out the inner
        // "text".
        QTest::newRow("null side value keeps the inner one")
            << QJsonObject{{"message", inner}, {"type", QJsonValue::Null}} << inner;
        // Side keys come from a fixed list, so conversation_id 9 is dropped here even though the
        // inner message has none.
        QTest::newRow("other outer keys are not copied")
            << QJsonObject{{"message", inner}, {"conversation_id", 9}} << inner;
        // The inner message is empty, so whatever comes out was copied from outside. The false
        // values matter: they must be copied too, which a test for truthiness would miss.
        QTest::newRow("every side key")
            << QJsonObject{{"message", QJsonObject{}}, {"attachments", QJsonArray{1}}, {"reply_to", 1}, {"reply_to_id", 1},
                           {"forwarded_from", 1}, {"forwarded_from_id", 1}, {"referenced_status_id", 1}, {"referenced_status", 1},
                           {"referenced_group_id", 1}, {"referenced_group_message_id", 1}, {"referenced_group", 1},
                           {"link_previews", 1}, {"call_data", 1}, {"location_data", 1}, {"contact_data", 1}, {"poll_data", 1},
                           {"metadata", 1}, {"is_encrypted", false}, {"view_once", true}, {"view_once_opened", false}}
            << QJsonObject{{"attachments", QJsonArray{1}}, {"reply_to", 1}, {"reply_to_id", 1}, {"forwarded_from", 1},
                           {"forwarded_from_id", 1}, {"referenced_status_id", 1}, {"referenced_status", 1}, {"referenced_group_id", 1},
                           {"referenced_group_message_id", 1}, {"referenced_group", 1}, {"link_previews", 1}, {"call_data", 1},
                           {"location_data", 1}, {"contact_data", 1}, {"poll_data", 1}, {"metadata", 1}, {"is_encrypted", false},
                           {"view_once", true}, {"view_once_opened", false}};
        // Without an object under message there is nothing to merge into, so the payload comes
        // back whole, including the message key.
        QTest::newRow("message as text: a copy") << QJsonObject{{"message", "hello"}, {"sender", 1}}
                                                 << QJsonObject{{"message", "hello"}, {"sender", 1}};
        QTest::newRow("no message: a copy") << QJsonObject{{"id", 3}} << QJsonObject{{"id", 3}};
    }
    void merge()
    {
        QFETCH(QJsonObject, payload);
        // Kept to show that the merge leaves its argument as it was.
        const QJsonObject before = payload;
        QTEST(mergeLaravelMessageBroadcastPayload(payload), "expected");
        QCOMPARE(payload, before);
    }

    void registryRemovesWhatItRegistered()
    {
        TestSandbox sandbox;
        FakeNetwork network;
        // Settings and token are put in place before connect() is called on the service.
        sandbox.env().loadFromText(QStringLiteral("PUSHER_APP_KEY=k\nREVERB_HOST=127.0.0.1\nREVERB_SCHEME=http"));
        await(sandbox.secrets().write(QStringLiteral("auth_token"), QStringLiteral("t")));
        // QPointer turns null when a client is deleted, so the list never holds a dangling
        // pointer. It is declared before the service because the factory captures it by reference.
        QList<QPointer<FakePusherClient>> clients;
        PusherService service(sandbox.env(), sandbox.clock(), sandbox.secrets(), network.source);
        service.setClientFactory([&clients, &sandbox](PusherClientOptions o) {
            auto *c = new FakePusherClient(std::move(o), sandbox.clock());
            clients.append(c);
            return c;
        });
        // Answers the authorisation of the private channel at once, without a network request.
        service.setAuthTransport([](PusherAuthRequest) -> QCoro::Task<PusherAuthResult> { co_return PusherAuthResult{QStringLiteral("k:s"), {}}; });
        await(service.connect());
        // The fake's connectToServer just counts calls, so the session starts when the test plays
        // the server's greeting.
        clients.last()->establish();

        QObject screen;
        int calls = 0;
        const PusherCallback cb = pusherCallback(&screen, [&calls](const QJsonValue &) { ++calls; });
        PusherListenerRegistry registry;
        // The same event is registered with and without its leading dot. That makes two registry
        // entries, yet one delivery must reach the callback once.
        registry.listen(&service, "group.4", ".UserRecording", cb);
        registry.listen(&service, "group.4", "UserRecording", cb);
        QCOMPARE(registry.entries().size(), 2);
        QCOMPARE(registry.entries().first().event, QStringLiteral(".UserRecording")); // kept as given
        // The frame carries the wire name private-group.4, while the listeners were registered
        // under group.4.
        clients.last()->deliver("private-group.4", "UserRecording", QJsonObject{});
        QCOMPARE(calls, 1);

        registry.removeAll(nullptr); // nothing happens without a service
        QCOMPARE(registry.entries().size(), 2);
        // The count rising to 2 shows that the listeners are still attached to the service, not
        // just still listed.
        clients.last()->deliver("private-group.4", "UserRecording", QJsonObject{});
        QCOMPARE(calls, 2);

        registry.listen(&service, "conversation.1", "MessageSent", cb);
        // This goes round the registry, whose entry for conversation.1 is now stale.
        service.removeListener("conversation.1", "MessageSent", cb); // already gone: removeAll copes
        registry.removeAll(&service);
        QVERIFY(registry.entries().isEmpty());
        // The count staying at 2 proves that both spellings were detached from the service, beyond
        // the list being emptied.
        clients.last()->deliver("private-group.4", "UserRecording", QJsonObject{});
        QCOMPARE(calls, 2);
    }
};

CORVESSA_TEST(ListenerRegistryTest)
#include "tst_listener_registry.moc"
