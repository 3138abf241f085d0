#include "call_screens_fixture.h"
#include "features/calls/fake_media_script_listener.h"
#include "features/calls/incoming_call_ringer.h"
#include "features/calls/ui/call_video_tile.h"
#include "features/calls/ui/video_upgrade_banner.h"
#include "test_registry.h"

#include <QAbstractButton>
#include <QJsonArray>

namespace {

constexpr qint64 kMediaHikers = 31; // a group Ada is in

// Ada signed in as the program does it (the ringer and the stand-in's media scripts heard on
// her channel), so the stand-in's commands play the other side of her calls.
struct MediaCommandsFixture : CallScreensFixture {
    MediaCommandsFixture()
    {
        await(container.read(incomingCallRingerProvider).start(kMe));
        container.read(fakeMediaScriptListenerProvider).start(kMe);
        if (!QTest::qWaitFor([this] { return realtime().subscriberCount(QStringLiteral("private-user.1")) == 1; }))
            qWarning("the user channel was never subscribed");
    }
    [[nodiscard]] std::optional<MediaParticipant> remote(const QString &identity) const
    {
        for (const MediaParticipant &p : screen()->room()->remoteParticipants())
            if (p.identity == identity)
                return p;
        return std::nullopt;
    }
};

} // namespace

// The stand-in's commands for the media side of a call: a group call others are already in with
// video, the other side muting, and its request to switch to video.
class CallMediaCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aGroupCallEightAreIn()
    {
        MediaCommandsFixture f;
        const QString said = f.control(QStringLiteral("group-call %1 video --join 8").arg(kMediaHikers));
        QVERIFY2(said.contains(u"8 joined with video"), qPrintable(said));
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        LiveKitCallScreen *screen = f.screen();
        QTest::mouseClick(screen->ringButton(QStringLiteral("accept")), Qt::LeftButton);
        QTRY_VERIFY(screen->room() && screen->room()->state() == MediaRoomState::Connected);
        QTRY_COMPARE(screen->room()->remoteParticipants().size(), 8);
        QTRY_VERIFY(screen->usesParticipantGrid());
        QCOMPARE(screen->tiles().size(), 9);
        QCOMPARE(LiveKitCallScreen::gridColumns(9), 3);
        // Everyone else shows their picture; one of them speaks.
        int withVideo = 0;
        for (const CallVideoTile *tile : screen->tiles())
            withVideo += tile->showsVideo() ? 1 : 0;
        QVERIFY2(withVideo >= 8, qPrintable(QString::number(withVideo)));
        const QList<MediaParticipant> others = screen->room()->remoteParticipants();
        QVERIFY(std::any_of(others.begin(), others.end(), [](const MediaParticipant &p) { return p.audioLevel > 0.5; }));
        saveScreenshot(&f.window, QStringLiteral("call_group_eight_joined"));
        // The service counts them in.
        const qint64 session = screen->inputs().sessionId;
        QVERIFY(f.server.world().calls.sessions.value(session).value("participants").toArray().size() >= 2);
    }

    // The other side answers as a person does: the screen leaves "Calling…" for the running call,
    // and shows them with their picture while their tone is heard; when the call ends they leave
    // the room.
    void theScriptedAnswerJoinsWithSoundAndPicture()
    {
        MediaCommandsFixture f;
        const QString room = f.callFromChat();
        LiveKitCallScreen *screen = f.screen();
        QCOMPARE(screen->statusText(), QStringLiteral("Calling…"));
        const QString said = f.control(QStringLiteral("answer"));
        QVERIFY2(said.contains(QStringLiteral("joined room %1").arg(room)), qPrintable(said));
        QTRY_COMPARE(f.manager().state(), CallState::Connected);
        QTRY_VERIFY(f.remote(QStringLiteral("3")));
        const MediaParticipant chidi = *f.remote(QStringLiteral("3"));
        QCOMPARE(chidi.name, QStringLiteral("Chidi Test"));
        QVERIFY(chidi.publication(MediaTrackSource::Microphone) && !chidi.publication(MediaTrackSource::Microphone)->muted);
        QVERIFY(chidi.publication(MediaTrackSource::Camera) && !chidi.publication(MediaTrackSource::Camera)->muted);
        QTRY_VERIFY(f.remote(QStringLiteral("3"))->audioLevel > 0.5);
        QTRY_VERIFY(screen->tiles().first()->showsVideo());
        QCOMPARE(screen->statusText(), QStringLiteral("00:00"));
        f.sandbox.clock().advance(3'000);
        QCOMPARE(screen->statusText(), QStringLiteral("00:03"));
        saveScreenshot(&f.window, QStringLiteral("call_scripted_answer"));

        QPointer<LiveKitCallScreen> shown(screen);
        QTest::mouseClick(screen->control(QStringLiteral("hangUp")), Qt::LeftButton);
        QTRY_VERIFY(!shown);
        QTRY_VERIFY(!f.hub.identities(room).contains(QStringLiteral("3")));
    }

    // A call the stand-in places to the user comes from a person whose program is in the room: once
    // the user accepts, the caller is there with sound and picture, not "Waiting…".
    void anAcceptedCallFindsItsCallerInTheRoom()
    {
        MediaCommandsFixture f;
        const QString said = f.control(QStringLiteral("call 3 video"));
        QVERIFY2(said.contains(u"calls user 1"), qPrintable(said));
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        LiveKitCallScreen *screen = f.screen();
        QTest::mouseClick(screen->ringButton(QStringLiteral("accept")), Qt::LeftButton);
        QTRY_VERIFY(screen->room() && screen->room()->state() == MediaRoomState::Connected);
        QTRY_VERIFY(f.remote(QStringLiteral("3")));
        QCOMPARE(f.remote(QStringLiteral("3"))->name, QStringLiteral("Chidi Test"));
        QTRY_VERIFY(f.remote(QStringLiteral("3"))->audioLevel > 0.5);
        QTRY_VERIFY(screen->tiles().first()->showsVideo());
        saveScreenshot(&f.window, QStringLiteral("call_incoming_accepted"));
    }

    void theOtherSideMutes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("muted");
        QTest::newRow("mute") << QStringLiteral("mute") << true;
        QTest::newRow("mute off") << QStringLiteral("mute off") << false;
    }
    void theOtherSideMutes()
    {
        QFETCH(QString, command);
        QFETCH(bool, muted);
        MediaCommandsFixture f;
        const QString room = f.callFromChat();
        f.peerAnswers(room);
        f.hub.publish(room, QStringLiteral("3"), MediaTrackSource::Microphone, !muted);
        f.control(command);
        QTRY_VERIFY(f.remote(QStringLiteral("3")) && f.remote(QStringLiteral("3"))->publication(MediaTrackSource::Microphone)
                    && f.remote(QStringLiteral("3"))->publication(MediaTrackSource::Microphone)->muted == muted);
    }

    void theOtherSideAsksForVideo()
    {
        MediaCommandsFixture f;
        const QString room = f.callFromChat();
        f.peerAnswers(room);
        f.control(QStringLiteral("video-request Chidi"));
        QTRY_VERIFY(f.screen()->videoUpgradeBanner()->isVisible());
        // Named as the call screen names the peer, whatever name the request carries.
        QCOMPARE(f.screen()->videoUpgradeBanner()->line(), QStringLiteral("Chidi Test wants to switch to video"));
    }
};

CORVESSA_TEST(CallMediaCommandsTest)

#include "tst_call_media_commands.moc"
