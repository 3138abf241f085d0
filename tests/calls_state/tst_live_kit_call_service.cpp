#include "calls_fixture.h"
#include "features/calls/live_kit_call_service.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/fake_media_room.h"
#include "test_registry.h"

#include <QSignalSpy>

namespace {

// A room whose disconnect answers only after 10 s, as a media server that stopped talking.
class HangingRoom final : public MediaRoom {
public:
    explicit HangingRoom(Clock &clock) : _clock(clock) {}
    // Follows the release flag alone: a disconnect, even a finished one, leaves this at Connected.
    MediaRoomState state() const override { return _released ? MediaRoomState::Disconnected : MediaRoomState::Connected; }
    QList<MediaParticipant> remoteParticipants() const override { return {}; }
    MediaParticipant localParticipant() const override { return {}; }
    QCoro::Task<> connect(QString, QString, MediaConnectOptions) override { co_return; }
    // Sleeps on the clock passed in, so it stays suspended until a test advances that clock by
    // 10,000 ms.
    QCoro::Task<> disconnect() override { co_await _clock.sleep(10'000); }
    void release() override { _released = true; }
    QCoro::Task<> setMicrophoneEnabled(bool) override { co_return; }
    QCoro::Task<> setCameraEnabled(bool) override { co_return; }
    QCoro::Task<> setScreenShareEnabled(bool, std::optional<QString>) override { co_return; }
    QList<MediaScreenSource> screenShareSources() const override { return {}; }
    QCoro::Task<> publishData(QByteArray) override { co_return; }
    QList<MediaAudioOutput> audioOutputs() const override { return {}; }
    QString audioOutput() const override { return {}; }
    QCoro::Task<> setAudioOutput(QString) override { co_return; }
    void setVideoSink(const QString &, MediaTrackSource, VideoFrameSink *) override {}
    // Borrowed, so the clock must outlive the room and a disconnect still sleeping on it.
    Clock &_clock;
    bool _released = false;
};

// A placed call whose fake room is registered with the holder, as the in-call screen does once
// its room connected.
struct HeldCallFixture : CallsFixture {
    FakeMediaHub hub;
    // Built from the hub, so it has to stay declared after it.
    FakeMediaRoom room{hub};
    qint64 session = 0;
    QString roomName;

    LiveKitCallService &holder() { return container.read(liveKitCallServiceProvider); }

    // The order matters: the call comes first because its session id names the room (session 7
    // gives call_7), then the room connects, and only then does the holder get it. The holder
    // receives a plain pointer to a room that remains a member of this fixture.
    explicit HeldCallFixture(std::optional<qint64> groupId = std::nullopt)
    {
        if (groupId) {
            // A group call names no callee, only the group, and its session id is read back from
            // the manager.
            await(manager().startCall(QStringLiteral("voice"), std::nullopt, std::nullopt, groupId));
            session = manager().currentSession()->id;
        } else {
            session = placeCall();
        }
        roomName = QStringLiteral("call_%1").arg(session);
        await(room.connect(QStringLiteral("fake:") + roomName, QStringLiteral("fake:1:Ada"), {}));
        holder().startCall(&room, roomName, QStringLiteral("Chidi"), std::nullopt, false, session, std::nullopt, groupId, false, false);
    }
};

} // namespace

// The active-call holder: the grace before a disconnected room ends the call, the duration, and
// what ending does to the room and to the manager's session.
class LiveKitCallServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aDisconnectedRoomEndsAfterItsGrace_data()
    {
        QTest::addColumn<bool>("remoteCame");
        QTest::addColumn<qint64>("grace");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("alone: 600 ms") << false << LiveKitCallService::kGraceAloneMs << false;
        QTest::newRow("after a remote: 12 s") << true << LiveKitCallService::kGraceAfterRemoteMs << false;
        QTest::newRow("back in time: kept") << true << LiveKitCallService::kGraceAfterRemoteMs << true;
    }
    void aDisconnectedRoomEndsAfterItsGrace()
    {
        QFETCH(bool, remoteCame);
        QFETCH(qint64, grace);
        QFETCH(bool, reconnects);
        HeldCallFixture f;
        // The remote has already left again when the room drops, so the longer grace depends on
        // someone having been there, not on anyone being there now.
        if (remoteCame) {
            f.hub.join(f.roomName, QStringLiteral("3"), QStringLiteral("Chidi"));
            f.hub.leave(f.roomName, QStringLiteral("3"));
        }
        f.hub.drop(f.roomName, MediaDisconnectReason::ConnectionLost);
        // Stops one millisecond short of the limit: with a grace of 600 the call is still held at
        // 599, and the next advance of 1 reaches 600.
        f.sandbox.clock().advance(grace - 1);
        QVERIFY(f.holder().activeCall());
        if (reconnects)
            await(f.room.connect(QStringLiteral("fake:") + f.roomName, QStringLiteral("fake:1:Ada"), {}));
        f.sandbox.clock().advance(1);
        if (reconnects) {
            // A second full grace shows that the reconnect cancelled the ending and did not just
            // postpone it: for 12,000 ms the clock ends at 24,000 after the drop.
            f.sandbox.clock().advance(grace);
            QVERIFY(f.holder().activeCall());
            QVERIFY(!f.room.isReleased());
            // Still Calling, as no ringing or answer was ever signalled to the manager.
            QCOMPARE(f.manager().state(), CallState::Calling);
            return;
        }
        QTRY_VERIFY(!f.holder().activeCall());
        QVERIFY(f.room.isReleased());
        // The service hears of it: the user is not left busy in a call that is gone.
        QCOMPARE(f.manager().state(), CallState::Ended);
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(f.session)).size(), 1);
        QCOMPARE(f.server.world().calls.sessions.value(f.session).value("status").toString(), QStringLiteral("ended"));
    }

    void aGroupCallLostIsLeft()
    {
        HeldCallFixture f(31);
        f.hub.drop(f.roomName, MediaDisconnectReason::ConnectionLost);
        f.sandbox.clock().advance(LiveKitCallService::kGraceAloneMs);
        // Waiting for the leave request first gives the check for no end request its meaning; made
        // earlier, it could pass merely because nothing had been sent yet.
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/leave").arg(f.session)).size(), 1);
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(f.session)).isEmpty());
        QCOMPARE(f.manager().state(), CallState::Ended);
    }

    void theDurationStartsWithTheFirstRemote()
    {
        HeldCallFixture f;
        f.sandbox.clock().advance(5'000);
        // The five seconds spent alone do not count, and the participant count of 1 is the local
        // user.
        QCOMPARE(f.holder().activeCall()->callDurationSeconds, 0);
        QCOMPARE(f.holder().activeCall()->participantCount(), 1);
        f.hub.join(f.roomName, QStringLiteral("3"), QStringLiteral("Chidi"));
        QCOMPARE(f.holder().activeCall()->participantCount(), 2);
        f.sandbox.clock().advance(3'000);
        // Eight seconds after the start, the duration is 3, counted from the remote's arrival.
        QCOMPARE(f.holder().activeCall()->callDurationSeconds, 3);
        QCOMPARE(f.holder().currentDurationSeconds(), 3);
        QVERIFY(f.holder().activeCall()->isConnected());
    }

    void minimisingAndUpdates()
    {
        CallsFixture f;
        LiveKitCallService &holder = f.container.read(liveKitCallServiceProvider);
        QSignalSpy changed(&holder, &LiveKitCallService::changed);
        // Without a call, minimising is ignored and emits nothing, whereas maximising below emits
        // even then.
        holder.minimizeCall();
        QCOMPARE(changed.size(), 0);
        QVERIFY(!holder.isMinimized());
        holder.maximizeCall();
        QCOMPARE(changed.size(), 1);
        holder.updateMuteState(true); // no call: nothing
        QCOMPARE(changed.size(), 1);
    }

    void endingWithoutDisposingLeavesTheRoom()
    {
        HeldCallFixture f;
        f.holder().minimizeCall();
        f.holder().updateMuteState(true);
        QVERIFY(f.holder().isMinimized());
        QVERIFY(f.holder().activeCall()->isMuted);
        // Passing false drops the call but leaves the room connected and unreleased for whoever
        // still uses it.
        await(f.holder().endCall(false));
        QVERIFY(!f.holder().activeCall());
        QVERIFY(!f.holder().isMinimized());
        QCOMPARE(f.room.state(), MediaRoomState::Connected);
        QVERIFY(!f.room.isReleased());
        await(f.holder().endCall()); // nothing held: nothing to do
        QVERIFY(!f.room.isReleased());
    }

    void aHangingDisconnectIsGivenUpAfter800ms()
    {
        CallsFixture f;
        LiveKitCallService &holder = f.container.read(liveKitCallServiceProvider);
        // Declared after the fixture so that it is destroyed before the clock it refers to.
        HangingRoom room(f.sandbox.clock());
        holder.startCall(&room, QStringLiteral("call_9"), std::nullopt, std::nullopt, false, 9, std::nullopt, std::nullopt, false, false);
        // Started without being awaited, because the test must advance the clock while the ending
        // is suspended in the room's disconnect.
        const std::shared_ptr<PendingTask> ending = startPending(holder.endCall());
        QVERIFY(!ending->done);
        f.sandbox.clock().advance(LiveKitCallService::kDisconnectLimitMs - 100);
        QVERIFY(!ending->done);
        QVERIFY(!room._released);
        f.sandbox.clock().advance(100);
        QTRY_VERIFY(ending->done);
        QVERIFY(room._released);
        QVERIFY(!holder.activeCall());
        // The clock now stands at 10,800 ms, past the 10,000 of the sleep, which therefore comes
        // due while the room and clock still exist.
        f.sandbox.clock().advance(10'000); // the late answer ends the wait
    }
};

CORVESSA_TEST(LiveKitCallServiceTest)
#include "tst_live_kit_call_service.moc"
