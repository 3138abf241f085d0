#include "calls_fixture.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/live_kit_call_service.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/media_room_factory.h"
#include "stand_calls.h"
#include "test_registry.h"

// Calls from start to the media room, with the stand-in playing the other side through its
// commands and the fake media hub standing for the media server.
class CallsEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placedRungAnsweredConnected()
    {
        CallsFixture f;
        FakeMediaHub hub;
        const qint64 session = f.placeCall();
        QVERIFY(f.control(QStringLiteral("ring")).startsWith(QStringLiteral("user 3 is ringing")));
        QTRY_COMPARE(f.manager().state(), CallState::Ringing);
        QVERIFY(f.control(QStringLiteral("answer")).startsWith(QStringLiteral("user 3 answered")));
        QTRY_COMPARE(f.manager().state(), CallState::Connecting);

        // The room as the in-call screen opens it: credentials from the service, a room chosen by
        // their url, and the manager told when someone else is in it.
        const QString roomName = QStringLiteral("call_%1").arg(session);
        const LiveKitTokenResult credentials = await(f.container.read(liveKitTokenServiceProvider).fetchToken(QStringLiteral("Ada"), roomName));
        QVERIFY(credentials.url.startsWith(QStringLiteral("fake://")));
        std::unique_ptr<MediaRoom> room = MediaRoomFactory(&hub).create(credentials.url);
        QObject::connect(room.get(), &MediaRoom::changed, room.get(), [&f, &room] {
            if (!room->remoteParticipants().isEmpty())
                f.manager().notifyRemoteParticipantJoined();
        });
        await(room->connect(credentials.url, credentials.token, MediaConnectOptions{.publishMicrophone = true}));
        f.manager().notifyLiveKitRoomConnected();
        QCOMPARE(room->localParticipant().identity, QStringLiteral("1"));
        QCOMPARE(room->localParticipant().name, QStringLiteral("Ada"));
        hub.join(roomName, QStringLiteral("3"), QStringLiteral("Chidi"));
        QCOMPARE(f.manager().state(), CallState::Connected);
        QCOMPARE(f.states, (QStringList{"CallState.calling", "CallState.ringing", "CallState.connecting", "CallState.connected"}));
        QCOMPARE(hub.identities(roomName), (QStringList{"1", "3"}));
        QCOMPARE(f.server.world().calls.sessions.value(session).value("status").toString(), QStringLiteral("ongoing"));

        // The other side ends it: the caller is told it ended after being answered.
        f.control(QStringLiteral("end-call"));
        QTRY_COMPARE(f.manager().state(), CallState::Ended);
        QCOMPARE(f.messages, QStringList{QStringLiteral("The call ended")});
    }

    void aBusyCalleeEndsTheCall()
    {
        CallsFixture f;
        const qint64 session = f.placeCall();
        f.control(QStringLiteral("busy"));
        QTRY_COMPARE(f.manager().state(), CallState::Ended);
        QCOMPARE(f.messages, QStringList{QStringLiteral("User is busy on another call.")});
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        // The user may call again at once.
        await(f.manager().startCall(QStringLiteral("voice"), CallsFixture::kPeer));
        QCOMPARE(f.manager().state(), CallState::Calling);
    }

    // Joined late by a chat link, the call is this device's current call: another person's call
    // neither clears it nor frees the user.
    void aCallJoinedByLinkSurvivesTheNextInvite()
    {
        CallsFixture f;
        const StandCallWorld::Started ongoing = StandCallWorld::start(f.server, CallsFixture::kOther, QJsonObject{{"type", "video"}, {"callee_id", CallsFixture::kPeer}});
        QVERIFY(ongoing.session);
        const qint64 session = ongoing.session->value("id").toInteger();
        ChatCallGateway &gateway = f.container.read(chatCallGatewayProvider);
        await(gateway.joinCallFromChatLink(ongoing.session->value("call_link").toString(), CallCard{.type = QStringLiteral("video")}));
        QCOMPARE(f.manager().state(), CallState::Connecting);
        QCOMPARE(f.manager().currentSession()->id, session);
        QCOMPARE(f.manager().currentSession()->type, QStringLiteral("video"));
        QCOMPARE(f.requests("POST", QStringLiteral("/calls/%1/join-call").arg(session)).size(), 1);
        QVERIFY(gateway.userIsBusyInCall());
        await(f.manager().ensureSignalingSubscribed());
        QTRY_COMPARE(f.realtime().subscriberCount(CallsFixture::callChannel()), 1);

        const qint64 dee = f.server.world().addUser(QStringLiteral("0201112233"), QStringLiteral("Dee")).id;
        QVERIFY(f.control(QStringLiteral("call %1").arg(dee)).startsWith(QStringLiteral("user %1 calls user 1").arg(dee)));
        const qint64 invited = *f.server.world().calls.newestOpenSessionOf(dee);
        // What the incoming road does first, and the invite reaching the manager.
        await(gateway.reconcileLocalCallStateWithServer());
        f.signal(QJsonObject{{"action", "invite"}, {"session_id", invited}});
        QCOMPARE(f.manager().state(), CallState::Connecting);
        QCOMPARE(f.manager().currentSession()->id, session);
        QVERIFY(gateway.userIsBusyInCall());
        QCOMPARE(f.requests("GET", QStringLiteral("/calls/%1/status").arg(session)).size(), 1);

        // Once the service reports the joined call over, the next check frees the user.
        f.server.world().calls.sessions[session].insert("status", "ended");
        await(gateway.reconcileLocalCallStateWithServer());
        QVERIFY(!gateway.userIsBusyInCall());
        QVERIFY(!f.manager().currentSession());
    }
};

CORVESSA_TEST(CallsEndToEndTest)
#include "tst_calls_end_to_end.moc"
