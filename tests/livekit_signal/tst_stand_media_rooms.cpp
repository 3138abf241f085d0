// The rooms the stand-in hands out for calls and lives, as the program asks for them: fake://
// rooms unless it runs with `--media real`, and then a room at its own /rtc whose token the
// signalling server takes, for the user, the name and the room the pass was asked for.
#include "core/async/fake_clock.h"
#include "features/calls/call_repository.h"
#include "features/live/live_broadcast_repository.h"
#include "platform/media_room/livekit/livekit_signal_client.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct HandedRoom {
    QString room;
    QString url;
    QString token;
};

// Ada (user 1) asks for her call's room, starts a live, or Ben (user 2) joins her live.
HandedRoom handedRoom(StandApiFixture &f, const QString &asked)
{
    const auto signIn = [&f](qint64 user) { await(f.api->saveToken(f.server.world().issueToken(user))); };
    signIn(1);
    if (asked == u"call") {
        const LiveKitTokenResult pass = await(LiveKitTokenService(*f.api).fetchToken(QStringLiteral("Ada Demo"), QStringLiteral("call_501")));
        return {QStringLiteral("call_501"), pass.url, pass.token};
    }
    LiveBroadcastRepository lives(*f.api);
    QJsonObject answer = await(lives.startBroadcast(QStringLiteral("Morning market")));
    if (asked == u"live viewer") {
        signIn(2);
        answer = await(lives.joinBroadcast(answer.value("broadcast_id").toInteger()));
    }
    return {answer.value("room_name").toString(), answer.value("websocket_url").toString(), answer.value("token").toString()};
}

} // namespace

class StandMediaRoomsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callsAndLivesGetTheStandInsRooms_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("name");
        for (const char *media : {"fake", "real"}) {
            QTest::addRow("%s call", media) << media << "call" << "1" << "Ada Demo";
            QTest::addRow("%s live host", media) << media << "live host" << "1" << "Ada Demo";
            QTest::addRow("%s live viewer", media) << media << "live viewer" << "2" << "Ben Sample";
        }
    }
    void callsAndLivesGetTheStandInsRooms()
    {
        QFETCH(QString, media);
        QFETCH(QString, asked);
        QFETCH(QString, identity);
        QFETCH(QString, name);
        StandOptions options;
        options.media = media;
        StandApiFixture f(options);
        QVERIFY(f.start());
        const HandedRoom handed = handedRoom(f, asked);
        QVERIFY(!handed.room.isEmpty());

        if (media == u"fake") {
            QCOMPARE(handed.url, QStringLiteral("fake://127.0.0.1:%1/%2").arg(f.server.port()).arg(handed.room));
            QCOMPARE(handed.token, QStringLiteral("fake:%1:%2").arg(identity, name));
            return;
        }
        QCOMPARE(handed.url, QStringLiteral("ws://127.0.0.1:%1").arg(f.server.port()));
        FakeClock clock;
        LiveKitSignalClient client(clock);
        QSignalSpy joined(&client, &LiveKitSignalClient::joined);
        QSignalSpy failed(&client, &LiveKitSignalClient::failed);
        client.connectToRoom(handed.url, handed.token);
        QTRY_VERIFY(joined.size() + failed.size() == 1);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        const auto join = joined.first().first().value<LiveKitJoin>();
        QCOMPARE(join.roomName, handed.room);
        QCOMPARE(join.participant.identity, identity);
        QCOMPARE(join.participant.name, name);
    }
};

CORVESSA_TEST(StandMediaRoomsTest)
#include "tst_stand_media_rooms.moc"
