#include "call_screens_fixture.h"
#include "test_registry.h"

#include "features/calls/ui/call_video_tile.h"
#include "platform/media_room/fake_media_room.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QLabel>

// The in-call screen of a call placed from a chat: it opens over the window, connects its room,
// follows the peer in and out, and closes when the call ends, by the user or by the other side.
class LiveKitCallScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aCallFromAChatConnectsAndHangsUp()
    {
        CallScreensFixture f;
        const QString room = f.callFromChat();
        LiveKitCallScreen *screen = f.screen();
        QVERIFY(screen);
        QCOMPARE(f.hub.identities(room), QStringList{QStringLiteral("1")});
        QCOMPARE(screen->statusText(), QStringLiteral("Calling…"));
        QVERIFY(screen->room()->localParticipant().publication(MediaTrackSource::Microphone));

        f.control(QStringLiteral("answer"));
        QTRY_COMPARE(f.manager().state(), CallState::Connecting);
        f.hub.join(room, QStringLiteral("3"), QStringLiteral("Chidi Test"));
        QCOMPARE(f.manager().state(), CallState::Connected);
        QCOMPARE(screen->statusText(), QStringLiteral("00:00"));
        f.sandbox.clock().advance(5'000);
        QCOMPARE(screen->statusText(), QStringLiteral("00:05"));

        QTest::mouseClick(screen->control(QStringLiteral("microphone")), Qt::LeftButton);
        QTRY_VERIFY(screen->isMuted());
        QVERIFY(f.holder().activeCall()->isMuted);
        QVERIFY(f.hub.members(room).first().publications.first().muted);

        const qint64 session = f.manager().currentSession()->id;
        QPointer<LiveKitCallScreen> shown(screen);
        QTest::mouseClick(screen->control(QStringLiteral("hangUp")), Qt::LeftButton);
        QTRY_VERIFY(!shown);
        QCOMPARE(f.manager().state(), CallState::Ended);
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        QTRY_COMPARE(f.hub.identities(room), QStringList{QStringLiteral("3")});
        QVERIFY(!f.holder().activeCall());
    }

    // Hanging up tells the service before the media room goes: the other side sees this side
    // leave the room with the call's end already on its way, not a call still going.
    void theEndIsOnItsWayBeforeTheRoomIsLeft()
    {
        CallScreensFixture f;
        const QString room = f.callFromChat();
        QPointer<LiveKitCallScreen> screen(f.screen());
        f.control(QStringLiteral("answer"));
        QTRY_COMPARE(f.manager().state(), CallState::Connecting);
        // Chidi's own room, in this process, sees Ada come and go.
        FakeMediaRoom chidi(f.hub);
        await(chidi.connect(QStringLiteral("fake:") + room, QStringLiteral("fake:3:Chidi Test"), {}));
        QCOMPARE(f.manager().state(), CallState::Connected);
        QString callWhenLeft;
        QObject::connect(&chidi, &MediaRoom::participantDisconnected, &chidi, [&f, &callWhenLeft] { callWhenLeft = f.states.last(); });
        const qint64 session = f.manager().currentSession()->id;
        QTest::mouseClick(screen->control(QStringLiteral("hangUp")), Qt::LeftButton);
        QTRY_VERIFY(!callWhenLeft.isEmpty());
        QCOMPARE(callWhenLeft, callStateText(CallState::Ended));
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        QTRY_VERIFY(!screen);
    }

    void aPeerWhoLeavesIsHungUpOnAfterTenSeconds_data()
    {
        QTest::addColumn<qint64>("backAfterMs");
        QTest::addColumn<bool>("hungUp");
        QTest::newRow("gone for good: hung up at 10 s") << qint64(-1) << true;
        QTest::newRow("back at 9 s: the call goes on") << qint64(9'000) << false;
    }
    void aPeerWhoLeavesIsHungUpOnAfterTenSeconds()
    {
        QFETCH(qint64, backAfterMs);
        QFETCH(bool, hungUp);
        CallScreensFixture f;
        const QString room = f.callFromChat();
        QPointer<LiveKitCallScreen> screen(f.screen());
        f.hub.join(room, QStringLiteral("3"), QStringLiteral("Chidi Test"));
        const qint64 session = f.manager().currentSession()->id;
        f.hub.leave(room, QStringLiteral("3"));
        QCOMPARE(screen->statusText(), QStringLiteral("00:00"));
        f.sandbox.clock().advance(9'000);
        if (backAfterMs >= 0)
            f.hub.join(room, QStringLiteral("3"), QStringLiteral("Chidi Test"));
        f.sandbox.clock().advance(1'000);
        if (hungUp) {
            QTRY_VERIFY(!screen);
            QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
            QCOMPARE(f.manager().state(), CallState::Ended);
        } else {
            QVERIFY(!screen->isClosed());
            QCOMPARE(screen->statusText(), QStringLiteral("00:10"));
            QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
        }
    }

    // The peer ends the call from their side: the screen closes, the room is left, and no
    // second end is asked of the service.
    void theScreenClosesWhenThePeerEndsTheCall()
    {
        CallScreensFixture f;
        const QString room = f.callFromChat(true);
        QPointer<LiveKitCallScreen> screen(f.screen());
        QVERIFY(screen->room()->localParticipant().publication(MediaTrackSource::Camera));
        f.control(QStringLiteral("answer"));
        f.hub.join(room, QStringLiteral("3"), QStringLiteral("Chidi Test"));
        const qint64 session = f.manager().currentSession()->id;
        f.control(QStringLiteral("end-call"));
        QTRY_VERIFY(!screen);
        QTRY_VERIFY(!f.hub.identities(room).contains(QStringLiteral("1")));
        QVERIFY(!f.holder().activeCall());
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
    }

    // The peer leaving a call that started: a one-to-one call keeps its time until its end comes
    // (never "Calling…" again) and then closes; a group call waits for the others as at first.
    void thePeerLeavingAStartedCall_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("status");
        QTest::newRow("one to one: the call's time") << false << QStringLiteral("00:05");
        QTest::newRow("a group call: calling the others") << true << QStringLiteral("Calling…");
    }
    void thePeerLeavingAStartedCall()
    {
        QFETCH(bool, group);
        QFETCH(QString, status);
        CallScreensFixture f;
        const QString room = group ? f.callFromChat(false, 31) : f.callFromChat();
        QPointer<LiveKitCallScreen> screen(f.screen());
        const QString peer = group ? QStringLiteral("10") : QStringLiteral("3");
        if (group)
            f.hub.join(room, peer, QStringLiteral("Ben Sample"));
        else
            f.peerAnswers(room);
        f.sandbox.clock().advance(5'000);
        f.hub.leave(room, peer);
        QCOMPARE(screen->statusText(), status);
        if (group)
            return;
        f.control(QStringLiteral("end-call"));
        QTRY_VERIFY(!screen);
        QCOMPARE(f.manager().state(), CallState::Ended);
    }

    // The media server going away mid-call: while the room tries to get back the call waits;
    // once the room gives up, the screen says why at once, and the one-to-one call is hung up by
    // the alone rule 10 s later with the reason left on the window.
    void theMediaServerGoingAway_data()
    {
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("back while the room tries again") << true;
        QTest::newRow("the room gives up") << false;
    }
    void theMediaServerGoingAway()
    {
        QFETCH(bool, comesBack);
        CallScreensFixture f;
        const QString room = f.callFromChat();
        QPointer<LiveKitCallScreen> screen(f.screen());
        f.peerAnswers(room);
        const qint64 session = f.manager().currentSession()->id;
        f.sandbox.clock().advance(5'000);
        f.hub.interrupt(room);
        f.sandbox.clock().advance(11'000);
        QVERIFY(!screen->isClosed());
        QCOMPARE(screen->statusText(), QStringLiteral("00:16"));
        QVERIFY(screen->error().isEmpty());
        if (comesBack) {
            f.hub.restore(room);
            f.sandbox.clock().advance(LiveKitCallScreen::kAloneHangUpMs);
            QVERIFY(!screen->isClosed());
            QCOMPARE(screen->statusText(), QStringLiteral("00:26"));
            return;
        }
        const QString why = QStringLiteral("Could not reach the call server. Check your internet connection.");
        f.hub.drop(room, MediaDisconnectReason::ConnectionLost);
        QCOMPARE(screen->statusText(), QStringLiteral("Connection failed"));
        QCOMPARE(screen->error(), why);
        f.sandbox.clock().advance(LiveKitCallScreen::kAloneHangUpMs - 1);
        QVERIFY(!screen->isClosed());
        f.sandbox.clock().advance(1);
        QTRY_VERIFY(!screen);
        QCOMPARE(shownToast(), why);
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
    }

    // The grid of a group call: one tile per other member, then this side's, in columns by count.
    void aGroupCallShowsItsGrid_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("shot");
        QTest::newRow("one other: the single view") << 1 << 0 << QString();
        QTest::newRow("2 + me: 2 columns") << 2 << 2 << QString();
        QTest::newRow("3 + me: 2 columns") << 3 << 2 << QString();
        QTest::newRow("4 + me: 3 columns") << 4 << 3 << QString();
        QTest::newRow("8 + me: 3 × 3") << 8 << 3 << QStringLiteral("call_screen_grid_3x3");
    }
    void aGroupCallShowsItsGrid()
    {
        QFETCH(int, others);
        QFETCH(int, columns);
        QFETCH(QString, shot);
        CallScreensFixture f;
        const QString room = f.callFromChat(false, 31);
        LiveKitCallScreen *screen = f.screen();
        const QStringList names{"Ben Sample", "Chidi Test", "", "Dede", "Efua", "Fiifi", "Gifty", "Hassan"};
        for (int i = 0; i < others; ++i) {
            const QString identity = i == 2 ? QString() : QString::number(10 + i);
            f.hub.join(room, identity, names[i]);
            if (i % 3 == 1) {
                f.hub.publish(room, identity, MediaTrackSource::Camera);
                f.hub.sendVideoFrame(room, identity, MediaTrackSource::Camera, QColor::fromHsv(40 * i, 120, 160));
            }
        }
        QCOMPARE(screen->usesParticipantGrid(), columns > 0);
        if (columns > 0) {
            const QList<CallVideoTile *> tiles = screen->tiles();
            QCOMPARE(tiles.size(), others + 1);
            QCOMPARE(LiveKitCallScreen::gridColumns(int(tiles.size())), columns);
            QCOMPARE(tiles.first()->label(), QStringLiteral("Ben Sample"));
            if (others > 2)
                QCOMPARE(tiles[2]->label(), QStringLiteral("Guest"));
            // The tiles of one row share a top edge; the next row starts below them.
            QCOMPARE(tiles[columns - 1]->y(), tiles[0]->y());
            if (tiles.size() > columns)
                QVERIFY(tiles[columns]->y() > tiles[0]->y());
        }
        if (!shot.isEmpty())
            saveScreenshot(&f.window, shot);
    }

    // A video call with the peer's camera filling the window and the own camera at the top right.
    void aVideoCallShowsBothCameras()
    {
        CallScreensFixture f;
        const QString room = f.callFromChat(true);
        LiveKitCallScreen *screen = f.screen();
        f.hub.join(room, QStringLiteral("3"), QStringLiteral("Chidi Test"));
        f.hub.publish(room, QStringLiteral("3"), MediaTrackSource::Camera);
        f.hub.sendVideoFrame(room, QStringLiteral("3"), MediaTrackSource::Camera, QColor(0x5D, 0x8A, 0xA8));
        f.hub.sendVideoFrame(room, QStringLiteral("1"), MediaTrackSource::Camera, QColor(0xC9, 0x8B, 0x5A));
        f.sandbox.clock().advance(65'000);
        const QList<CallVideoTile *> tiles = screen->tiles();
        QCOMPARE(tiles.size(), 2);
        QVERIFY(tiles[0]->showsVideo());
        QCOMPARE(screen->statusText(), QStringLiteral("01:05"));
        const QImage shot = saveScreenshot(&f.window, QStringLiteral("call_screen_video"));
        // The peer's frame fills the window (flat colour, give or take the colour conversion).
        const QColor seen = shot.pixelColor(shot.width() / 3, shot.height() / 2);
        QVERIFY2(qAbs(seen.red() - 0x5D) < 8 && qAbs(seen.green() - 0x8A) < 8 && qAbs(seen.blue() - 0xA8) < 8, qPrintable(seen.name()));
        f.hub.setMuted(room, QStringLiteral("3"), MediaTrackSource::Camera, true);
        QVERIFY(!screen->tiles()[0]->showsVideo());
        saveScreenshot(&f.window, QStringLiteral("call_screen_voice"));
    }

    // Without a microphone the call cannot start: the dialog that says so is the one in front of
    // the call screen (what a click at the window's centre reaches), and it has the keyboard.
    void theMicrophoneDialogOpensAboveTheCallScreen()
    {
        CallScreensFixture f(MicrophonePermissionStatus::noDevice);
        f.openCallFromChat();
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        CentredModal *dialog = CentredModal::topOf(&f.window);
        QPointer<LiveKitCallScreen> screen(f.window.findChild<LiveKitCallScreen *>());
        QVERIFY(screen && screen->isVisible());
        const QList<QLabel *> texts = dialog->findChildren<QLabel *>();
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QLabel *l) { return l->text() == u"Microphone not found"; }));
        const QWidget *front = f.window.childAt(f.window.rect().center());
        QVERIFY2(front && (front == dialog || dialog->isAncestorOf(front)), front ? front->metaObject()->className() : "nothing");
        const QWidget *keyboard = f.window.focusWidget();
        QVERIFY2(keyboard && (keyboard == dialog || dialog->isAncestorOf(keyboard)), keyboard ? keyboard->metaObject()->className() : "nothing");
        saveScreenshot(&f.window, QStringLiteral("call_screen_no_microphone"));
        dialog->dismiss();
        QTRY_COMPARE(screen->error(), QStringLiteral("Microphone permission is required for calls"));
    }
};

CORVESSA_TEST(LiveKitCallScreenTest)

#include "tst_live_kit_call_screen.moc"
