#include "call_screens_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"

#include "core/session/current_user_provider.h"
#include "features/calls/ui/video_upgrade_banner.h"
#include "features/calls/ui/video_upgrade_controller.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QPushButton>

namespace {

// A voice call of Ada's with Chidi, answered and running.
struct UpgradeFixture : CallScreensFixture {
    // Ada and Chidi named `myName` and `peerRoomName` in the room.
    explicit UpgradeFixture(const QString &myName = QStringLiteral("Ada"), const QString &peerRoomName = QStringLiteral("Chidi Test"))
    {
        room = callFromChat(false, std::nullopt, myName);
        peerAnswers(room, peerRoomName);
        session = manager().currentSession()->id;
    }
    // A video-switch signal of the other side, through the service.
    void peerSignals(const QString &type, const QJsonValue &sessionId, const QString &requesterName = {})
    {
        QJsonObject payload{{"type", type}, {"session_id", sessionId}};
        if (!requesterName.isEmpty())
            payload.insert(QStringLiteral("requester_name"), requesterName);
        realtime().push(callChannel(), QStringLiteral("CallSignal"),
                        QJsonObject{{"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}});
    }
    [[nodiscard]] QList<QJsonObject> signalsSent()
    {
        QList<QJsonObject> sent;
        for (const StandRequest &request : requests("POST", QStringLiteral("/calls/%1/signal").arg(session)))
            sent.append(QJsonDocument::fromJson(request.json().value("payload").toString().toUtf8()).object());
        return sent;
    }
    [[nodiscard]] QList<QByteArray> dataSent() const
    {
        QList<QByteArray> sent;
        for (const FakeMediaHub::SentData &data : hub.sentData())
            if (data.room == room)
                sent.append(data.data);
        return sent;
    }
    // Asks the peer through the camera button and the confirmation.
    void askForVideo()
    {
        QTest::mouseClick(screen()->control(QStringLiteral("camera")), Qt::LeftButton);
        QPushButton *sw = nullptr;
        if (!QTest::qWaitFor([&sw, this] { return (sw = buttonIn(CentredModal::topOf(&window), QStringLiteral("Switch"))) != nullptr; }))
            qWarning("no confirmation");
        QTest::mouseClick(sw, Qt::LeftButton);
    }
    QString room;
    qint64 session = 0;
};

} // namespace

// A voice call becomes a video call when one side asks and the other accepts; each answer comes
// twice (a call signal and a room data message) and acts once.
class VideoUpgradeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The request goes out on both roads, names in UTF-8; the peer's accept turns the camera on.
    void askingSendsBothCopiesAndTheAcceptTurnsTheCameraOn()
    {
        UpgradeFixture f(QStringLiteral("Дмитрий"));
        LiveKitCallScreen *screen = f.screen();
        QVERIFY(screen->isCameraOff());
        f.askForVideo();
        QTRY_VERIFY(screen->videoUpgrade().awaitingResponse());
        QTRY_COMPARE(shownToast(), QStringLiteral("Video call request sent"));
        const QList<QJsonObject> sent = f.signalsSent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("type").toString(), QStringLiteral("video-upgrade-request"));
        QCOMPARE(sent.first().value("requester_name").toString(), QStringLiteral("Дмитрий"));
        QCOMPARE(f.dataSent(), QList<QByteArray>{QByteArrayLiteral("VIDEO_UPGRADE_REQUEST:") + QStringLiteral("Дмитрий").toUtf8()});
        QVERIFY(screen->showsVideoWaiting());
        QVERIFY(screen->isCameraOff());

        f.hub.sendData(f.room, QStringLiteral("3"), VideoUpgradeController::kAccepted);
        QTRY_VERIFY(!screen->isCameraOff());
        QVERIFY(!screen->videoUpgrade().awaitingResponse());
        QCOMPARE(shownToast(), QStringLiteral("Switched to video call"));
        QVERIFY(f.hub.members(f.room).first().publications.size() >= 2);
        QVERIFY(f.holder().activeCall()->isVideoEnabled);
        // The service's copy of the accept comes later and changes nothing.
        f.peerSignals(QStringLiteral("video-upgrade-accepted"), QString::number(f.session));
        QTest::qWait(100);
        QVERIFY(!screen->videoUpgrade().awaitingResponse());
    }

    // Asking names the user as their profile does, not by the stand-in name the room was joined
    // with from a chat.
    void askingNamesTheUser()
    {
        UpgradeFixture f(QStringLiteral("User"));
        QCOMPARE(await(f.container.read(currentUserProvider).result()).name, QStringLiteral("Ada Demo"));
        f.askForVideo();
        QTRY_COMPARE(f.signalsSent().size(), 1);
        QCOMPARE(f.signalsSent().first().value("requester_name").toString(), QStringLiteral("Ada Demo"));
        QTRY_COMPARE(f.dataSent(), QList<QByteArray>{QByteArrayLiteral("VIDEO_UPGRADE_REQUEST:Ada Demo")});
    }

    // A decline on both roads: one toast, from the first copy.
    void aDeclineComingTwiceIsToldOnce()
    {
        UpgradeFixture f;
        LiveKitCallScreen *screen = f.screen();
        f.askForVideo();
        QTRY_COMPARE(shownToast(), QStringLiteral("Video call request sent"));
        f.peerSignals(QStringLiteral("video-upgrade-declined"), f.session);
        QTRY_COMPARE(shownToast(), QStringLiteral("Video call declined"));
        QVERIFY(!screen->videoUpgrade().awaitingResponse());
        // The room's copy finds nothing pending: no "… declined video call" toast after it.
        f.hub.sendData(f.room, QStringLiteral("3"), VideoUpgradeController::kDeclined);
        QVERIFY(shownToast() != QStringLiteral("Chidi Test declined video call"));
        QVERIFY(!screen->videoUpgrade().awaitingResponse());
        QVERIFY(screen->isCameraOff());
    }

    // The first copy of a request shows the banner; the second changes nothing; another call's
    // request is not this one's. The banner names the peer as the call screen does, whatever name
    // the request carries (a program of an older make joins its room as "User").
    void theFirstRequestWins_data()
    {
        QTest::addColumn<QString>("first"); // "signal" or "data"
        QTest::addColumn<QString>("requesterName");
        QTest::addColumn<QJsonValue>("sessionId"); // of the signal; null: this call's
        QTest::addColumn<QString>("shown");        // none: no banner
        const QString chidi = QStringLiteral("Chidi Test wants to switch to video");
        QTest::newRow("the signal first") << QStringLiteral("signal") << QStringLiteral("Chidi") << QJsonValue() << chidi;
        QTest::newRow("the signal without a name") << QStringLiteral("signal") << QString() << QJsonValue() << chidi;
        QTest::newRow("the signal naming the room's stand-in") << QStringLiteral("signal") << QStringLiteral("User") << QJsonValue() << chidi;
        QTest::newRow("a session id that is no number: this call's")
            << QStringLiteral("signal") << QStringLiteral("Chidi") << QJsonValue(QStringLiteral("abc")) << chidi;
        QTest::newRow("another call's session") << QStringLiteral("signal") << QStringLiteral("Chidi") << QJsonValue(999999) << QString();
        QTest::newRow("the data first") << QStringLiteral("data") << QStringLiteral("Дмитрий") << QJsonValue() << chidi;
    }
    void theFirstRequestWins()
    {
        QFETCH(QString, first);
        QFETCH(QString, requesterName);
        QFETCH(QJsonValue, sessionId);
        QFETCH(QString, shown);
        // Chidi joins his room under the stand-in name an older program uses.
        UpgradeFixture f(QStringLiteral("Ada"), QStringLiteral("User"));
        LiveKitCallScreen *screen = f.screen();
        const QJsonValue session = sessionId.isNull() ? QJsonValue(QString::number(f.session)) : sessionId;
        if (first == u"signal")
            f.peerSignals(QStringLiteral("video-upgrade-request"), session, requesterName);
        else
            f.hub.sendData(f.room, QStringLiteral("3"), VideoUpgradeController::kRequestPrefix + requesterName.toUtf8());
        if (shown.isEmpty()) {
            QTest::qWait(150);
            QVERIFY(!screen->videoUpgradeBanner()->isVisible());
            return;
        }
        QTRY_VERIFY(screen->videoUpgradeBanner()->isVisible());
        QCOMPARE(screen->videoUpgradeBanner()->line(), shown);
        // The other copy afterwards leaves the banner as it is.
        if (first == u"signal")
            f.hub.sendData(f.room, QStringLiteral("3"), VideoUpgradeController::kRequestPrefix + QByteArrayLiteral("Other"));
        else
            f.peerSignals(QStringLiteral("video-upgrade-request"), QString::number(f.session), QStringLiteral("Other"));
        QTest::qWait(150);
        QCOMPARE(screen->videoUpgradeBanner()->line(), shown);
    }

    // Accepting turns the camera on and answers on both roads; declining answers on both.
    void theAskedSideAnswers_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Accept") << true;
        QTest::newRow("Decline") << false;
    }
    void theAskedSideAnswers()
    {
        QFETCH(bool, accept);
        UpgradeFixture f;
        LiveKitCallScreen *screen = f.screen();
        f.peerSignals(QStringLiteral("video-upgrade-request"), QString::number(f.session), QStringLiteral("Chidi"));
        QTRY_VERIFY(screen->videoUpgradeBanner()->isVisible());
        QTest::mouseClick(accept ? screen->videoUpgradeBanner()->acceptButton() : screen->videoUpgradeBanner()->declineButton(), Qt::LeftButton);
        QTRY_VERIFY(!screen->videoUpgradeBanner()->isVisible());
        const QString type = accept ? QStringLiteral("video-upgrade-accepted") : QStringLiteral("video-upgrade-declined");
        QTRY_COMPARE(f.signalsSent().size(), 1);
        QCOMPARE(f.signalsSent().first().value("type").toString(), type);
        QTRY_COMPARE(f.dataSent(), QList<QByteArray>{accept ? VideoUpgradeController::kAccepted : VideoUpgradeController::kDeclined});
        QCOMPARE(screen->isCameraOff(), !accept);
    }

    void theBannerLooksRight_data() { addThemeRows(); }
    void theBannerLooksRight()
    {
        const ThemeRow theme = useThemeRow();
        UpgradeFixture f;
        f.peerSignals(QStringLiteral("video-upgrade-request"), QString::number(f.session), QStringLiteral("Chidi Test"));
        QTRY_VERIFY(f.screen()->videoUpgradeBanner()->isVisible());
        saveScreenshot(&f.window, theme.picture(QStringLiteral("call_video_request")));
    }
};

CORVESSA_TEST(VideoUpgradeTest)

#include "tst_video_upgrade.moc"
