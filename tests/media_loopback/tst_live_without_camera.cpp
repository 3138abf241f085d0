// A machine with no camera and no sound system goes live through the program's own lobby and
// host page, wired as the program wires them, its configuration naming stand-ins for the devices
// (FAKE_CAMERA, FAKE_MICROPHONE), against the stand-in's real media rooms (`--media real`): a
// viewer who joins the live's room sees the host's camera in the stand-in's colour.
#include "media/stand_livekit.h"
#include "platform/media_room/livekit/livekit_media_room.h"
#include "remote_participant.h"
#include "stand_in_live_host.h"
#include "test_registry.h"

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
        StandOptions options;
        options.media = QStringLiteral("real");
        StandInLiveHost ada(options, kStandInColour);
        const qint64 id = ada.goLive();
        QVERIFY(id > 0);

        // Ben joins the live's room as a viewer does and watches Ada's camera.
        SystemClock clock;
        LiveKitMediaDevices quiet;
        quiet.audioOutput = QStringLiteral("fakesink sync=false");
        LiveKitMediaRoom viewer(clock, quiet);
        await(viewer.connect(QStringLiteral("ws://127.0.0.1:%1").arg(ada.stand.port()),
                             StandLiveKit::of(ada.stand)->token(QStringLiteral("live-%1").arg(id), QStringLiteral("2"), QStringLiteral("Ben Sample")), {}));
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

        QVERIFY(ada.endLive(id));
        await(viewer.disconnect());
    }
};

CORVESSA_TEST(LiveWithoutCameraTest)
#include "tst_live_without_camera.moc"
