// The live room's social events as the host's feed receives them from the stand's realtime
// service: who is named, which counts come through, which events are the host's own and dropped,
// and which payloads are no events at all.
#include "features/live/live_broadcast_repository.h"
#include "features/live/live_broadcast_room_realtime.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_api_fixture.h"
#include "stand_control.h"
#include "test_registry.h"

#include <QTest>

namespace {

// The host (user 1) with a live running, its feed attached and every callback written down as
// one line: "gift <emoji>|<name>|<label>", "chat <name>|<message>", "like <name>|<count or ->",
// "viewer <name>|<count or ->".
struct LiveRoomFixture : StandApiFixture {
    LiveRoomFixture()
    {
        // If the stand does not start, pusher, repository and feed stay null and attached stays
        // false, which is why each test checks attached before touching them.
        if (!start())
            return;
        const QString token = server.world().issueToken(1);
        await(api->saveToken(token));
        // PusherService is given the secret store and not the API client, so the token api already
        // holds is written here as well.
        await(sandbox.secrets().write(QStringLiteral("auth_token"), token));
        sandbox.env().loadFromText(server.envFileText());
        connectivity.setCurrent({ConnectionKind::Wifi});
        pusher = std::make_unique<PusherService>(sandbox.env(), sandbox.clock(), sandbox.secrets(), connectivity);
        repository = std::make_unique<LiveBroadcastRepository>(*api);
        // The id in this reply names the room's channel, so the feed cannot be built before the
        // live has started.
        broadcastId = await(repository->startBroadcast(QStringLiteral("ada is live"))).value("broadcast_id").toInteger();
        LiveBroadcastRoomRealtime::Callbacks callbacks{
            .onGift = [this](const QString &emoji, const QString &name,
                             const QString &label) { seen.append(QStringLiteral("gift %1|%2|%3").arg(emoji, name, label)); },
            .onChat = [this](const QString &name, const QString &message) { seen.append(QStringLiteral("chat %1|%2").arg(name, message)); },
            .onLike = [this](const QString &name,
                             std::optional<qint64> count) { seen.append(QStringLiteral("like %1|%2").arg(name, countText(count))); },
            .onViewerJoined = [this](const QString &name, std::optional<qint64> count) {
                seen.append(QStringLiteral("viewer %1|%2").arg(name, countText(count)));
            }};
        // The last argument is the signed-in user's id, the same as in the token above; events
        // carrying it are the ones dropped as the host's own.
        feed = std::make_unique<LiveBroadcastRoomRealtime>(*pusher, broadcastId, std::move(callbacks), 1);
        feed->attach();
        // Subscribing takes a round trip. Without this wait a push could leave before the stand
        // has a subscriber; after 5 s without one, attached is false.
        attached = QTest::qWaitFor([this] { return StandRealtime::of(server).subscriberCount(roomChannel()) == 1; }, 5000);
    }
    // A missing count gives "-", which keeps it apart from a real zero, written "0".
    static QString countText(std::optional<qint64> count) { return count ? QString::number(*count) : QStringLiteral("-"); }
    [[nodiscard]] QString roomChannel() const { return QStringLiteral("live-broadcast.%1").arg(broadcastId); }
    // Pushes `data` as the realtime service sends it (JSON text), then a marker line, and waits
    // for the marker: whatever `data` caused has arrived by then.
    QStringList seenFor(const QString &event, const QString &data)
    {
        seen.clear();
        StandRealtime::of(server).push(roomChannel(), event, data);
        // The marker must come from someone other than user 1, or the feed would drop it as the
        // host's own line and the wait would run its full 5 s.
        StandRealtime::of(server).push(roomChannel(), QStringLiteral("chat.sent"), QJsonObject{{"user_id", 9}, {"user_name", "Z"}, {"message", "end"}});
        (void)QTest::qWaitFor([this] { return seen.contains(QStringLiteral("chat Z|end")); }, 5000);
        // With the marker gone, a payload the feed dropped leaves an empty list.
        seen.removeAll(QStringLiteral("chat Z|end"));
        return seen;
    }

    // Members are destroyed from the last to the first, so feed goes before the pusher it was
    // given, and pusher before the connectivity source.
    FakeConnectivitySource connectivity;
    std::unique_ptr<PusherService> pusher;
    std::unique_ptr<LiveBroadcastRepository> repository;
    std::unique_ptr<LiveBroadcastRoomRealtime> feed;
    qint64 broadcastId = 0;
    bool attached = false;
    QStringList seen;
};

} // namespace

class LiveRoomRealtimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void payloadsReadAsTheHostSeesThem_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("seen");
        const QStringList none;
        QTest::newRow("own chat, id a number") << "chat.sent" << R"({"user_id":1,"user_name":"Ada","message":"hi"})" << none;
        QTest::newRow("own chat, id as text") << "chat.sent" << R"({"user_id":"1","user_name":"Ada","message":"hi"})" << none;
        // Text counts as an id only when written as a whole number: "1" above is the host, while
        // "1.0" matches nobody and the line is shown.
        QTest::newRow("chat, fractional id is nobody") << "chat.sent" << R"({"user_id":"1.0","user_name":"Ann","message":"hi"})"
                                                       << QStringList{"chat Ann|hi"};
        QTest::newRow("chat without a name") << "chat.sent" << R"({"user_id":2,"message":"hi"})" << QStringList{"chat Someone|hi"};
        // "Someone" replaces a missing chat name only; a name that is present but empty is kept as
        // it is.
        QTest::newRow("chat with an empty name") << "chat.sent" << R"({"user_id":2,"user_name":"","message":"hi"})" << QStringList{"chat |hi"};
        QTest::newRow("chat of spaces") << "chat.sent" << R"({"user_id":2,"user_name":"Ann","message":"   "})" << QStringList{"chat Ann|   "};
        QTest::newRow("chat without a message") << "chat.sent" << R"({"user_id":2,"user_name":"Ann"})" << none;
        // For a gift, a name of only spaces counts as none and the username is used, with "@"
        // before it. The missing emoji and label become 🎁 and "Gift".
        QTest::newRow("gift, blank name and a username") << "gift.sent" << R"({"sender":{"id":2,"name":"  ","username":"ben"}})"
                                                         << QStringList{"gift 🎁|@ben|Gift"};
        QTest::newRow("gift, nobody named") << "gift.sent" << R"({"sender":{"id":2},"emoji":"🌹","label":"Rose"})" << QStringList{"gift 🌹|Someone|Rose"};
        // A bare 1 is not read as the host's id, so the gift is shown. The empty emoji is kept,
        // where a missing one would become 🎁.
        QTest::newRow("gift, sender no object") << "gift.sent" << R"({"sender":1,"emoji":""})" << QStringList{"gift |Someone|Gift"};
        QTest::newRow("own gift") << "gift.sent" << R"({"sender":{"id":"1","name":"Ada"}})" << none;
        QTest::newRow("like, count as text") << "like.sent" << R"({"sender":{"id":2,"name":"Ben"},"likes_count":"7"})" << QStringList{"like Ben|7"};
        QTest::newRow("like without a count") << "like.sent" << R"({"sender":{"id":2,"name":"Ben"}})" << QStringList{"like Ben|-"};
        // An unreadable count does not cost the event: the like still arrives, only without a
        // number.
        QTest::newRow("like, count unreadable") << "like.sent" << R"({"sender":{"id":2,"name":"Ben"},"likes_count":"7.5"})" << QStringList{"like Ben|-"};
        QTest::newRow("viewer without a count") << "viewer.joined" << R"({"viewer":{"id":2,"name":"Ben"}})" << QStringList{"viewer Ben|-"};
        QTest::newRow("viewer, count as text") << "viewer.joined" << R"({"viewer":{"id":2,"name":5},"viewers_count":"3"})" << QStringList{"viewer 5|3"};
        QTest::newRow("own join") << "viewer.joined" << R"({"viewer":{"id":1,"name":"Ada"},"viewers_count":1})" << none;
        // The payload must be an object at the top; a usable chat line inside a list is not looked
        // for.
        QTest::newRow("a list") << "chat.sent" << R"([{"user_id":2,"message":"hi"}])" << none;
        QTest::newRow("not JSON") << "gift.sent" << "a gift" << none;
    }
    void payloadsReadAsTheHostSeesThem()
    {
        QFETCH(QString, event);
        QFETCH(QString, data);
        QFETCH(QStringList, seen);
        LiveRoomFixture f;
        QVERIFY(f.attached);
        QCOMPARE(f.seenFor(event, data), seen);
    }

    void viewersOfTheStandReachTheHostsFeed()
    {
        LiveRoomFixture f;
        QVERIFY(f.attached);
        // Ben joins and chats through the service; the host's own line never echoes back.
        await(f.api->saveToken(f.server.world().issueToken(2)));
        (void)await(f.repository->joinBroadcast(f.broadcastId));
        await(f.repository->sendChatMessage(f.broadcastId, QStringLiteral("Hi Ann! 👋")));
        await(f.api->saveToken(f.server.world().issueToken(1)));
        // This goes out as user 1 again. If the feed let it through, the exact list compared below
        // would hold one line too many.
        await(f.repository->sendChatMessage(f.broadcastId, QStringLiteral("Welcome")));
        const QString id = QString::number(f.broadcastId);
        QVERIFY(StandControlCommand::runWords(f.server, {"live-gift", id}).ok);
        QVERIFY(StandControlCommand::runWords(f.server, {"live-like", id}).ok);
        QVERIFY(StandControlCommand::runWords(f.server, {"live-like", id, "nocount"}).ok);
        QTRY_COMPARE(f.seen, (QStringList{"viewer Ben Sample|1", "chat Ben Sample|Hi Ann! 👋", "gift 🎁|Ben Sample|Gift", "like Ben Sample|1",
                                          "like Ben Sample|-"}));
        // The like sent with "nocount" is in the total too: the stats say 2, although the feed
        // heard only the number 1.
        QCOMPARE(await(f.repository->getBroadcastStats(f.broadcastId)).value("likes_count").toInteger(), 2);

        // After detach nothing more arrives.
        f.feed->detach();
        // The unsubscribe also has to travel to the stand, so the count is polled until it falls
        // to 0.
        QTRY_COMPARE(StandRealtime::of(f.server).subscriberCount(f.roomChannel()), 0);
    }
};

CORVESSA_TEST(LiveRoomRealtimeTest)
#include "tst_live_room_realtime.moc"
