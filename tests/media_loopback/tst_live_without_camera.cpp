// A machine with no camera and no sound system goes live through the program's own lobby and
// host page, wired as the program wires them, its configuration naming stand-ins for the devices
// (FAKE_CAMERA, FAKE_MICROPHONE), against the stand-in's real media rooms (`--media real`): a
// viewer who joins the live's room sees the host's camera in the stand-in's colour.
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "core/session/session_keys.h"
#include "features/live/ui/broadcast_streaming_screen.h"
#include "features/live/ui/live_broadcast_screen.h"
#include "media/stand_livekit.h"
#include "platform/media_room/livekit/livekit_media_room.h"
#include "platform/share/fake_share_service.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "remote_participant.h"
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

const QColor kStandInColour(Qt::darkCyan);

bool near(const QColor &seen, const QColor &expected)
{
    return std::abs(seen.red() - expected.red()) < 24 && std::abs(seen.green() - expected.green()) < 24 && std::abs(seen.blue() - expected.blue()) < 24;
}

} // namespace

class LiveWithoutCameraTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aViewerSeesTheStandInCamera()
    {
        TestSandbox sandbox;
        StandOptions options;
        options.media = QStringLiteral("real");
        StandServer stand(options);
        QVERIFY(stand.start() > 0);
        sandbox.env().loadFromText(stand.envFileText() + QStringLiteral("FAKE_CAMERA=%1\nFAKE_MICROPHONE=granted\n").arg(kStandInColour.name()));
        await(sandbox.secrets().write(SessionKeys::authToken, stand.world().issueToken(1)));
        SnackbarHelper::setClock(&sandbox.clock());
        ProviderContainer c;
        sandbox.install(c);
        c.overrideWith(shareServiceProvider, [](ProviderContainer &) -> std::unique_ptr<ShareService> { return std::make_unique<FakeShareService>(); });
        QWidget window;
        window.resize(960, 700);
        auto *lobby = new LiveBroadcastScreen(liveBroadcastScreenDeps(c), false, &window);
        lobby->resize(window.size());
        window.show();
        QTRY_COMPARE(lobby->view(), LiveBroadcastScreen::View::empty);
        QTRY_VERIFY(c.read(currentUserProvider).value().hasValue());

        lobby->goLiveButton()->click();
        QTRY_VERIFY(window.findChild<BroadcastStreamingScreen *>() || SnackbarHelper::activeToast());
        QCOMPARE(SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(), QString());
        QPointer<BroadcastStreamingScreen> host = window.findChild<BroadcastStreamingScreen *>();
        QTRY_COMPARE_WITH_TIMEOUT(host->stage(), BroadcastStreamingScreen::Stage::countingDown, kSettleMs);
        sandbox.clock().advance(3000);
        QCOMPARE(host->stage(), BroadcastStreamingScreen::Stage::live);
        const qint64 id = host->broadcastId();

        // Ben joins the live's room as a viewer does and watches Ada's camera.
        SystemClock clock;
        LiveKitMediaDevices quiet;
        quiet.audioOutput = QStringLiteral("fakesink sync=false");
        LiveKitMediaRoom viewer(clock, quiet);
        await(viewer.connect(QStringLiteral("ws://127.0.0.1:%1").arg(stand.port()),
                             StandLiveKit::of(stand)->token(QStringLiteral("live-%1").arg(id), QStringLiteral("2"), QStringLiteral("Ben Sample")), {}));
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(viewer, QStringLiteral("1")) && remoteParticipant(viewer, QStringLiteral("1"))->publication(MediaTrackSource::Camera),
                                 kSettleMs);
        VideoFrameSink sink;
        QList<QImage> frames;
        connect(&sink, &VideoFrameSink::frameChanged, this, [&frames](const QImage &frame) { frames.append(frame); });
        viewer.setVideoSink(remoteParticipant(viewer, QStringLiteral("1"))->sid, MediaTrackSource::Camera, &sink);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5, kSettleMs);
        const QImage picture = frames.last();
        const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        QVERIFY2(near(middle, kStandInColour), qPrintable(middle.name()));
        viewer.setVideoSink(remoteParticipant(viewer, QStringLiteral("1"))->sid, MediaTrackSource::Camera, nullptr);

        host->onEndPressed();
        QTRY_VERIFY(buttonIn(&window, QStringLiteral("End now")));
        buttonIn(&window, QStringLiteral("End now"))->click();
        QTRY_VERIFY(!host || host->isClosed());
        QCOMPARE(stand.world().live.broadcasts.value(id).status, QStringLiteral("ended"));
        await(viewer.disconnect());
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
        await(c.read(pusherServiceProvider).disconnect());
    }
};

CORVESSA_TEST(LiveWithoutCameraTest)
#include "tst_live_without_camera.moc"
