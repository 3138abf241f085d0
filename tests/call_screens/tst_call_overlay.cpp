#include "call_screens_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"

#include "features/calls/ui/call_rating_sheet.h"
#include "features/chats/ui/chat_pane_views.h"
#include "features/calls/ui/live_kit_call_overlay.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace {

// Ada's window with the minimised call's bar over it, as the root view places it.
struct OverlayFixture : CallScreensFixture {
    OverlayFixture() : overlay(new LiveKitCallOverlay(LiveKitCallOverlay::depsFrom(container), &window)) {}

    // A call with Chidi (or a group call with `others` members in the room) answered, running
    // for `seconds`, then minimised from its screen.
    QString minimisedCall(int seconds = 3, std::optional<qint64> groupId = std::nullopt, int others = 1)
    {
        room = callFromChat(false, groupId);
        peerAnswers(room);
        for (int i = 1; i < others; ++i)
            hub.join(room, QString::number(10 + i), QStringLiteral("Guest %1").arg(i));
        sandbox.clock().advance(seconds * 1000);
        QPointer<LiveKitCallScreen> shown(screen());
        QAbstractButton *minimize = shown->control(QStringLiteral("minimize"));
        if (!minimize->isVisible())
            qWarning("no minimise button on a connected call");
        QTest::mouseClick(minimize, Qt::LeftButton);
        if (!QTest::qWaitFor([&shown] { return !shown; }))
            qWarning("the call screen stayed open");
        return room;
    }
    [[nodiscard]] bool ratingAsked() const
    {
        CentredModal *modal = CentredModal::topOf(const_cast<QWidget *>(static_cast<const QWidget *>(&window)));
        return modal && !modal->isClosed() && modal->findChild<CallRatingSheet *>();
    }
    void click(QPoint at) { QTest::mouseClick(overlay, Qt::LeftButton, {}, at); }

    LiveKitCallOverlay *overlay;
    QString room;
};

} // namespace

// The minimised call: its bar shows who, how long and how many; it reopens the call, goes to
// its chat, ends it, goes when the other side ends it, and is dragged only within the window.
class CallOverlayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aMinimisedCallShowsItsBar()
    {
        OverlayFixture f;
        f.minimisedCall(3);
        QVERIFY(f.overlay->isVisible());
        QCOMPARE(f.overlay->nameText(), QStringLiteral("Chidi Test"));
        QCOMPARE(f.overlay->statusText(), QStringLiteral("00:03 • 2"));
        f.sandbox.clock().advance(2'000);
        QCOMPARE(f.overlay->statusText(), QStringLiteral("00:05 • 2"));
        QVERIFY(f.overlay->showsChatButton());
        QCOMPARE(f.overlay->position(), LiveKitCallOverlay::kStart);
        // The call goes on: the room is still joined, the manager still busy.
        QVERIFY(f.hub.identities(f.room).contains(QStringLiteral("1")));
        QCOMPARE(f.manager().state(), CallState::Connected);
        f.hub.interrupt(f.room);
        QCOMPARE(f.overlay->statusText(), QStringLiteral("Reconnecting…"));
    }

    // Minimise is offered only once the room is connected.
    void minimiseWaitsForTheConnection_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("reconnecting") << QStringLiteral("reconnecting");
        QTest::newRow("connect failed") << QStringLiteral("failed");
    }
    void minimiseWaitsForTheConnection()
    {
        QFETCH(QString, state);
        OverlayFixture f;
        if (state == u"failed") {
            await(f.manager().startCall(QStringLiteral("voice"), CallsFixture::kPeer));
            const qint64 session = f.manager().currentSession()->id;
            const QString room = QStringLiteral("call_%1").arg(session);
            f.hub.failNextConnect(room, QStringLiteral("could not establish pc connection"));
            const LiveKitTokenResult credentials = await(f.gateway().fetchRoomToken(room));
            startPending(f.gateway().pushLiveKitCallScreenOnRoot(OutgoingCallScreen{.sessionId = session,
                                                                                   .peerAvatarUrl = std::nullopt,
                                                                                   .peerName = QStringLiteral("Chidi Test"),
                                                                                   .roomName = room,
                                                                                   .token = credentials.token,
                                                                                   .serverUrl = credentials.url,
                                                                                   .isVideo = false,
                                                                                   .conversationId = 11,
                                                                                   .groupId = std::nullopt}));
            QTRY_VERIFY(f.screen() && !f.screen()->error().isEmpty());
        } else {
            const QString room = f.callFromChat();
            f.hub.interrupt(room);
        }
        LiveKitCallScreen *screen = f.screen();
        QVERIFY(!screen->canMinimize());
        QVERIFY(!screen->control(QStringLiteral("minimize"))->isVisible());
        screen->minimizeCall();
        QVERIFY(!f.holder().isMinimized());
        QVERIFY(!f.overlay->isVisible());
        QCOMPARE(f.screen(), screen);
    }

    // A click on the bar opens the call again on the same room, and the bar goes.
    void theBarReopensTheCall()
    {
        OverlayFixture f;
        f.minimisedCall(4);
        QPointer<MediaRoom> held = f.holder().activeCall()->room;
        f.click(QPoint(60, LiveKitCallOverlay::kHeight / 2));
        QTRY_VERIFY(f.screen());
        QCOMPARE(f.screen()->room(), held.data());
        QVERIFY(!f.overlay->isVisible());
        QCOMPARE(f.screen()->statusText(), QStringLiteral("00:04"));
        // The reopened screen hangs up as any other: the room is left, the call ended.
        const qint64 session = f.manager().currentSession()->id;
        QTest::mouseClick(f.screen()->control(QStringLiteral("hangUp")), Qt::LeftButton);
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        QTRY_VERIFY(!f.hub.identities(f.room).contains(QStringLiteral("1")));
    }

    // The other side hangs up while the call is minimised: the bar goes, the room is left and
    // the call asks for its rating.
    void theBarGoesWhenThePeerEndsTheCall()
    {
        OverlayFixture f;
        f.minimisedCall(6);
        f.control(QStringLiteral("end-call"));
        QTRY_VERIFY(!f.overlay->isVisible());
        QTRY_VERIFY(!f.hub.identities(f.room).contains(QStringLiteral("1")));
        QVERIFY(!f.holder().activeCall());
        QTRY_VERIFY(f.ratingAsked());
    }

    // The red button ends a one-to-one call, and leaves a group call others are still in.
    void theBarEndsOrLeaves_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("request");
        QTest::newRow("one to one: end") << false << QStringLiteral("end");
        QTest::newRow("group with others: leave") << true << QStringLiteral("leave");
    }
    void theBarEndsOrLeaves()
    {
        QFETCH(bool, group);
        QFETCH(QString, request);
        OverlayFixture f;
        f.minimisedCall(2, group ? std::optional<qint64>(31) : std::nullopt, group ? 4 : 1);
        if (group)
            QCOMPARE(f.overlay->statusText(), QStringLiteral("00:02 • 5"));
        const qint64 session = f.holder().activeCall()->sessionId;
        f.click(f.overlay->endButtonRect().center());
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/%2").arg(session).arg(request)).size(), 1);
        QTRY_VERIFY(!f.overlay->isVisible());
        QVERIFY(!f.holder().activeCall());
        QTRY_VERIFY(!f.hub.identities(f.room).contains(QStringLiteral("1")));
    }

    // Dragged far to the right and down, the bar stops at the window's edges, whatever its size.
    void theBarStaysInsideTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("small window") << QSize(800, 600);
        QTest::newRow("wide window") << QSize(1600, 1000);
    }
    void theBarStaysInsideTheWindow()
    {
        QFETCH(QSize, window);
        OverlayFixture f;
        f.window.resize(window);
        f.minimisedCall();
        const QPoint grab(60, 20);
        QTest::mousePress(f.overlay, Qt::LeftButton, {}, grab);
        QTest::mouseMove(f.overlay, grab + QPoint(30, 0));
        QTest::mouseMove(f.overlay, grab + QPoint(5000, 5000));
        QTest::mouseRelease(f.overlay, Qt::LeftButton, {}, grab);
        QCOMPARE(f.overlay->position(), QPoint(window.width() - f.overlay->width(), window.height() - f.overlay->height()));
        QVERIFY(f.overlay->isVisible()); // a drag is not a click
        QCOMPARE(f.screen(), nullptr);
        // A smaller window pulls the bar back in.
        f.window.resize(window / 2);
        QCOMPARE(f.overlay->geometry().bottomRight(), QPoint(window.width() / 2 - 1, window.height() / 2 - 1));
    }

    void theBarLooksRight_data() { addThemeRows(); }
    void theBarLooksRight()
    {
        const ThemeRow theme = useThemeRow();
        OverlayFixture f;
        // The chat with Chidi under the bar, as the program shows it.
        ConversationViewInputs chat;
        chat.conversationId = 11;
        chat.title = QStringLiteral("Chidi Test");
        User peer;
        peer.id = CallsFixture::kPeer;
        peer.name = chat.title;
        chat.peer = peer;
        (new QVBoxLayout(&f.window))->setContentsMargins(0, 0, 0, 0);
        f.window.layout()->addWidget(f.container.read(chatPaneViewsProvider).conversationView(chat, theme.dark, &f.window));
        f.minimisedCall(7);
        QTest::qWait(300); // the chat's history arrives from the stand-in
        saveScreenshot(&f.window, theme.picture(QStringLiteral("call_overlay")));
    }
};

CORVESSA_TEST(CallOverlayTest)

#include "tst_call_overlay.moc"
