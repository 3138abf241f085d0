// Which camera and microphone a live may use, found as calls find them: the device stand-ins of the
// configuration in place of the machine's own, else the machine's camera list and the sound
// system's microphone permission. Then the program's own lobby and host page, wired as the
// program wires them, going live against the stand-in on a machine with stand-ins only.
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "core/session/session_keys.h"
#include "features/live/live_providers.h"
#include "features/live/ui/broadcast_streaming_screen.h"
#include "features/live/ui/live_broadcast_cards.h"
#include "features/live/ui/live_broadcast_screen.h"
#include "platform/media_room/media_permissions.h"
#include "platform/microphone/fake_microphone_permission.h"
#include "platform/share/fake_share_service.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_in_live_host.h"
#include "shell/live_deps.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/share_service_provider.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QPushButton>
#include <QTest>

namespace {

using Access = MediaPermissions::Access;
using Device = MediaPermissions::Device;
using Mic = MicrophonePermissionStatus;

} // namespace

class LiveDevicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void devicesAsCallsFindThem_data()
    {
        QTest::addColumn<bool>("cameraStandIn");
        QTest::addColumn<bool>("cameraListed");
        QTest::addColumn<bool>("soundStandIn");
        QTest::addColumn<Mic>("microphoneStatus");
        QTest::addColumn<QList<Mic>>("microphoneAnswers");
        QTest::addColumn<Access>("camera");
        QTest::addColumn<Access>("microphone");
        QTest::newRow("stand-ins on a bare machine") << true << false << true << Mic::noDevice << QList<Mic>() << Access::granted << Access::granted;
        QTest::newRow("the machine's own") << false << true << false << Mic::granted << QList<Mic>() << Access::granted << Access::granted;
        QTest::newRow("nothing at all") << false << false << false << Mic::noDevice << QList<Mic>() << Access::missing << Access::missing;
        QTest::newRow("microphone refused for good") << false << true << false << Mic::permanentlyDenied << QList<Mic>() << Access::granted
                                                     << Access::refused;
        QTest::newRow("microphone allowed on asking") << false << true << false << Mic::denied << QList<Mic>{Mic::granted} << Access::granted
                                                      << Access::granted;
        QTest::newRow("microphone still refused on asking") << false << true << false << Mic::denied << QList<Mic>{Mic::denied} << Access::granted
                                                            << Access::refused;
    }
    void devicesAsCallsFindThem()
    {
        QFETCH(bool, cameraStandIn);
        QFETCH(bool, cameraListed);
        QFETCH(bool, soundStandIn);
        QFETCH(Mic, microphoneStatus);
        QFETCH(QList<Mic>, microphoneAnswers);
        QFETCH(Access, camera);
        QFETCH(Access, microphone);
        MediaDeviceStandIns standIns;
        standIns.sound = soundStandIn;
        if (cameraStandIn)
            standIns.camera = QColor(Qt::darkCyan);
        FakeMicrophonePermission sound(microphoneStatus, microphoneAnswers);
        int listings = 0;
        DeviceMediaPermissions devices(standIns, sound, [&] {
            ++listings;
            return cameraListed;
        });
        QCOMPARE(await(devices.request(Device::camera)), camera);
        QCOMPARE(await(devices.request(Device::microphone)), microphone);
        // A stand-in is taken as it is: the machine is not asked.
        QCOMPARE(listings, cameraStandIn ? 0 : 1);
        QCOMPARE(sound.requests(), microphoneAnswers.isEmpty() ? 0 : 1);
    }

    // A machine with no camera and no sound system goes live through the program's own lobby and
    // host page once its configuration names stand-ins, as it calls with them; the lobby lists
    // the live, and ending it takes it off the list.
    void standInsLetTheProgramGoLive()
    {
        StandInLiveHost ada(StandOptions{}, QColor(Qt::darkCyan));
        const qint64 id = ada.goLive();
        QVERIFY(id > 0);
        QTRY_COMPARE(StandRealtime::of(ada.stand).subscriberCount(QStringLiteral("live-broadcast.%1").arg(id)), 1);
        QTRY_COMPARE(ada.lobby->view(), LiveBroadcastScreen::View::list);
        QCOMPARE(ada.lobby->cards()->cards().size(), 1);
        QCOMPARE(ada.lobby->cards()->cards().constFirst().broadcastId, std::optional<qint64>(id));

        QVERIFY(ada.endLive(id));
        QTRY_COMPARE(ada.lobby->view(), LiveBroadcastScreen::View::empty);
    }
};

CORVESSA_TEST(LiveDevicesTest)
#include "tst_live_devices.moc"
