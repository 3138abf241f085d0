// Two real media rooms in one room of the stand-in, which forwards each track unchanged: the
// microphone's tone arrives at the other side at its pitch and stops when muted (the other side
// sees the muted publication), the camera's pattern arrives frame after frame in its colour, also
// at once to a viewer who comes later and again after packets were lost, a data message goes
// there and back, a leave is seen at once, and a dropped signalling socket
// comes back connected with media flowing again. The audio outputs are the sound server's.
#include "heard_audio.h"
#include "media/stand_livekit.h"
#include "platform/media_room/livekit/livekit_media_room.h"
#include "remote_participant.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QString kLoopbackRoom = QStringLiteral("call_88");

// A tone of 440 Hz and a solid red picture, played nowhere.
LiveKitMediaDevices loopbackDevices()
{
    LiveKitMediaDevices devices;
    devices.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    devices.camera = QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xffff0000");
    devices.audioOutput = QStringLiteral("fakesink sync=false");
    return devices;
}


// While alive, the VP8 encoders this process makes send a keyframe at their start and then only
// when a receiver asks for one, as an encoder told to save its bits does: a picture that arrives
// at a viewer who joins later proves the viewer's request reached the sender. GStreamer has no
// way to take a tracing hook back, so the one hook stays and looks at a flag.
class KeyframesOnlyOnRequest {
public:
    KeyframesOnlyOnRequest()
    {
        static GstTracer *const tracer = [] {
            const GType type = g_type_register_static_simple(GST_TYPE_TRACER, "CorvessaKeyframeTracer", sizeof(GstTracerClass), nullptr,
                                                             sizeof(GstTracer), nullptr, GTypeFlags(0));
            auto *made = static_cast<GstTracer *>(g_object_new(type, nullptr));
            gst_object_ref_sink(made);
            // "bin-add-post": an element joins a bin with its properties set (a parsed chain's too).
            const auto onAdded = +[](GObject *, GstClockTime, GstBin *, GstElement *element, gboolean added) {
                GstElementFactory *factory = gst_element_get_factory(element);
                if (added && stretched.load() && factory && g_strcmp0(GST_OBJECT_NAME(factory), "vp8enc") == 0)
                    g_object_set(element, "keyframe-max-dist", G_MAXINT, nullptr);
            };
            gst_tracing_register_hook(made, "bin-add-post", G_CALLBACK(onAdded));
            return made;
        }();
        Q_UNUSED(tracer);
        stretched = true;
    }
    ~KeyframesOnlyOnRequest() { stretched = false; }
    KeyframesOnlyOnRequest(const KeyframesOnlyOnRequest &) = delete;
    KeyframesOnlyOnRequest &operator=(const KeyframesOnlyOnRequest &) = delete;

private:
    static inline std::atomic<bool> stretched{false};
};

} // namespace

class MediaLoopbackTest : public QObject {
    Q_OBJECT

    SystemClock _clock;
    std::unique_ptr<StandServer> _server;

    [[nodiscard]] QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_server->port()); }

    std::unique_ptr<LiveKitMediaRoom> joined(const QString &identity, const QString &name, MediaConnectOptions options = {})
    {
        auto room = std::make_unique<LiveKitMediaRoom>(_clock, loopbackDevices());
        PublishOptions publish;
        publish.captureSize = QSize(320, 240);
        room->setPublishOptions(publish);
        await(room->connect(url(), StandLiveKit::of(*_server)->token(kLoopbackRoom, identity, name), options));
        return room;
    }

    // Once `viewer` sees `identity`'s camera published, each picture of it arrives in `frames`.
    [[nodiscard]] bool watchCamera(LiveKitMediaRoom &viewer, const QString &identity, VideoFrameSink &sink, QList<QImage> &frames)
    {
        const auto published = [&viewer, &identity] {
            const std::optional<MediaParticipant> p = remoteParticipant(viewer, identity);
            return p && p->publication(MediaTrackSource::Camera);
        };
        if (!QTest::qWaitFor(published, 5000))
            return false;
        connect(&sink, &VideoFrameSink::frameChanged, this, [&frames](const QImage &frame) { frames.append(frame); });
        viewer.setVideoSink(remoteParticipant(viewer, identity)->sid, MediaTrackSource::Camera, &sink);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        StandOptions options;
        options.media = QStringLiteral("real");
        _server = std::make_unique<StandServer>(options);
        QVERIFY(_server->start() != 0);
    }
    void cleanup() { _server.reset(); }

    void theToneArrivesAndMuteSilencesIt()
    {
        // Through the echo canceller, noise suppressor and gain control, as a microphone goes.
        QVERIFY(LiveKitMediaRoom::voiceProcessingInstalled());
        std::unique_ptr<LiveKitMediaRoom> listener = joined(QStringLiteral("2"), QStringLiteral("Listener"));
        HeardAudio heard(*listener);
        std::unique_ptr<LiveKitMediaRoom> speaker = joined(QStringLiteral("1"), QStringLiteral("Дмитрий"));
        await(speaker->setMicrophoneEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(heard.since(0).size() >= HeardAudio::kSampleRate * 2, 15000); // a second of tone
        qint64 from = heard.now();
        QTRY_VERIFY_WITH_TIMEOUT(heard.since(from).size() >= HeardAudio::kSampleRate * 2, 5000);
        QVERIFY2(HeardAudio::rms(heard.since(from)) > 0.1, qPrintable(QString::number(HeardAudio::rms(heard.since(from)))));
        QVERIFY2(std::abs(HeardAudio::pitch(heard.since(from)) - 440) <= 5, qPrintable(QString::number(HeardAudio::pitch(heard.since(from)))));
        QVERIFY(remoteParticipant(*listener, QStringLiteral("1"))->publication(MediaTrackSource::Microphone)->subscribed);
        QVERIFY(remoteParticipant(*listener, QStringLiteral("1"))->isSpeaking);

        await(speaker->setMicrophoneEnabled(false));
        const qint64 mutedAt = heard.now();
        QTRY_VERIFY(remoteParticipant(*listener, QStringLiteral("1"))->publication(MediaTrackSource::Microphone)->muted);
        // Silence within half a second, and the others go on hearing it (a muted microphone sends
        // silence rather than nothing).
        QTest::qWait(2000);
        QVERIFY(!heard.since(mutedAt + 500).isEmpty());
        QVERIFY2(HeardAudio::rms(heard.since(mutedAt + 500)) < 0.01, qPrintable(QString::number(HeardAudio::rms(heard.since(mutedAt + 500)))));

        await(speaker->setMicrophoneEnabled(true));
        QTRY_VERIFY(!remoteParticipant(*listener, QStringLiteral("1"))->publication(MediaTrackSource::Microphone)->muted);
        from = heard.now();
        QTRY_VERIFY_WITH_TIMEOUT(HeardAudio::rms(heard.since(from)) > 0.1, 5000);
    }

    void theCameraArrivesFrameAfterFrame()
    {
        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> camera = joined(QStringLiteral("1"), QStringLiteral("Camera"));
        // Added mid-call: the publisher renegotiates.
        await(camera->setCameraEnabled(true));
        VideoFrameSink sink;
        QList<QImage> frames;
        QVERIFY(watchCamera(*viewer, QStringLiteral("1"), sink, frames));
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 15000);
        frames.clear();
        QTest::qWait(2000);
        QVERIFY2(frames.size() >= 20, qPrintable(QString::number(frames.size())));
        const QImage picture = frames.last();
        QCOMPARE(picture.size(), QSize(320, 240));
        const QColor middle = picture.pixelColor(160, 120);
        QVERIFY2(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60, qPrintable(middle.name()));
    }

    // A viewer who joins a room where a camera is on sees it within a couple of seconds, and
    // again after packets were lost on the way, also when the sender makes keyframes only on
    // request: the viewer starts between keyframes, and goes on after a loss, by asking for one
    // through the stand-in.
    void aLateViewerSeesTheCameraAtOnceAndAfterALoss_data()
    {
        QTest::addColumn<bool>("keyframesOnRequestOnly");
        QTest::newRow("keyframes every two seconds") << false;
        QTest::newRow("keyframes only on request") << true;
    }
    void aLateViewerSeesTheCameraAtOnceAndAfterALoss()
    {
        QFETCH(bool, keyframesOnRequestOnly);
        std::optional<KeyframesOnlyOnRequest> stretched;
        if (keyframesOnRequestOnly)
            stretched.emplace();
        std::unique_ptr<LiveKitMediaRoom> camera = joined(QStringLiteral("1"), QStringLiteral("Camera"));
        await(camera->setCameraEnabled(true));
        std::unique_ptr<LiveKitMediaRoom> first = joined(QStringLiteral("2"), QStringLiteral("First"));
        VideoFrameSink firstSink;
        QList<QImage> firstFrames;
        QVERIFY(watchCamera(*first, QStringLiteral("1"), firstSink, firstFrames));
        QTRY_VERIFY_WITH_TIMEOUT(!firstFrames.isEmpty(), 15000);

        std::unique_ptr<LiveKitMediaRoom> late = joined(QStringLiteral("3"), QStringLiteral("Late"));
        VideoFrameSink sink;
        QList<QImage> frames;
        QVERIFY(watchCamera(*late, QStringLiteral("1"), sink, frames));
        QTRY_VERIFY2_WITH_TIMEOUT(frames.size() >= 20, qPrintable(QString::number(frames.size())), 4000);

        StandLiveKit *stand = StandLiveKit::of(*_server);
        const int requestsBefore = stand->keyframeRequestsFrom(kLoopbackRoom, QStringLiteral("3"));
        QVERIFY(stand->losePackets(kLoopbackRoom, QStringLiteral("3"), 10));
        QTRY_VERIFY_WITH_TIMEOUT(stand->keyframeRequestsFrom(kLoopbackRoom, QStringLiteral("3")) > requestsBefore, 3000);
        frames.clear();
        QTRY_VERIFY2_WITH_TIMEOUT(frames.size() >= 20, qPrintable(QString::number(frames.size())), 4000);
        const QColor middle = frames.last().pixelColor(160, 120);
        QVERIFY2(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60, qPrintable(middle.name()));
    }

    void aDataMessageGoesThereAndBack()
    {
        std::unique_ptr<LiveKitMediaRoom> echo = joined(QStringLiteral("2"), QStringLiteral("Echo"));
        connect(echo.get(), &MediaRoom::dataReceived, echo.get(), [room = echo.get()](const QByteArray &data) { await(room->publishData(data)); });
        std::unique_ptr<LiveKitMediaRoom> caller = joined(QStringLiteral("1"), QStringLiteral("Caller"));
        QSignalSpy received(caller.get(), &MediaRoom::dataReceived);
        const QByteArray message = QStringLiteral("VIDEO_UPGRADE_REQUEST:Дмитрий").toUtf8();
        await(caller->publishData(message));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 5000);
        QCOMPARE(received.first().at(0).toByteArray(), message);
        QCOMPARE(received.first().at(1).value<std::optional<MediaParticipant>>()->identity, QStringLiteral("2"));
    }

    // A message sent while the room rejoins goes once it is back.
    void aMessageWhileRejoiningArrivesAfter()
    {
        std::unique_ptr<LiveKitMediaRoom> listener = joined(QStringLiteral("2"), QStringLiteral("Listener"));
        QSignalSpy received(listener.get(), &MediaRoom::dataReceived);
        std::unique_ptr<LiveKitMediaRoom> sender = joined(QStringLiteral("1"), QStringLiteral("Sender"));
        QSignalSpy reconnected(sender.get(), &MediaRoom::reconnected);
        QVERIFY(StandLiveKit::of(*_server)->dropSocket(kLoopbackRoom, QStringLiteral("1")));
        QTRY_COMPARE(sender->state(), MediaRoomState::Reconnecting);
        await(sender->publishData("VIDEO_UPGRADE_REQUEST:Sender"));
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, int(LiveKitMediaRoom::kReconnectGraceMs));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
        QCOMPARE(received.first().at(0).toByteArray(), QByteArray("VIDEO_UPGRADE_REQUEST:Sender"));
        QCOMPARE(received.first().at(1).value<std::optional<MediaParticipant>>()->identity, QStringLiteral("1"));
    }

    void aLeaveIsSeenAtOnce()
    {
        std::unique_ptr<LiveKitMediaRoom> staying = joined(QStringLiteral("2"), QStringLiteral("Staying"));
        std::unique_ptr<LiveKitMediaRoom> leaving = joined(QStringLiteral("1"), QStringLiteral("Leaving"));
        QTRY_VERIFY(remoteParticipant(*staying, QStringLiteral("1")));
        QSignalSpy left(staying.get(), &MediaRoom::participantDisconnected);
        await(leaving->disconnect());
        QCOMPARE(leaving->state(), MediaRoomState::Disconnected);
        QTRY_VERIFY_WITH_TIMEOUT(left.size() == 1, 1000);
        QVERIFY(!remoteParticipant(*staying, QStringLiteral("1")));
    }

    // A camera the server takes off the room stops being shown as published; switched on again,
    // it is published anew and its picture arrives.
    void aTrackTheServerWithdrawsIsPublishedAnew()
    {
        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> camera = joined(QStringLiteral("1"), QStringLiteral("Camera"));
        await(camera->setCameraEnabled(true));
        const auto seenCamera = [&viewer] {
            const std::optional<MediaParticipant> p = remoteParticipant(*viewer, QStringLiteral("1"));
            return p ? p->publication(MediaTrackSource::Camera) : std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seenCamera(), 5000);
        const QString withdrawnSid = seenCamera()->sid;
        QSignalSpy withdrawn(camera.get(), &MediaRoom::localTrackUnpublished);
        QVERIFY(StandLiveKit::of(*_server)->unpublishTrack(kLoopbackRoom, QStringLiteral("1"), QStringLiteral("camera")));
        QTRY_COMPARE(withdrawn.size(), 1);
        QVERIFY(!camera->localParticipant().publication(MediaTrackSource::Camera));
        QTRY_VERIFY(!seenCamera());

        await(camera->setCameraEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(seenCamera() && seenCamera()->sid != withdrawnSid, 5000);
        VideoFrameSink sink;
        viewer->setVideoSink(remoteParticipant(*viewer, QStringLiteral("1"))->sid, MediaTrackSource::Camera, &sink);
        QTRY_VERIFY_WITH_TIMEOUT(!sink.frame().isNull(), 15000);
        const QColor middle = sink.frame().pixelColor(160, 120);
        QVERIFY2(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60, qPrintable(middle.name()));
    }

    // A rejoin makes this side a new participant with a sid of its own: the preview set under
    // the one before goes on showing this side's camera.
    void theOwnPictureOutlivesARejoin()
    {
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Camera"));
        await(room->setCameraEnabled(true));
        VideoFrameSink preview;
        room->setVideoSink(room->localParticipant().sid, MediaTrackSource::Camera, &preview);
        QSignalSpy frames(&preview, &VideoFrameSink::frameChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 5000);
        const QString before = room->localParticipant().sid;
        QSignalSpy reconnected(room.get(), &MediaRoom::reconnected);
        QVERIFY(StandLiveKit::of(*_server)->dropSocket(kLoopbackRoom, QStringLiteral("1")));
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, int(LiveKitMediaRoom::kReconnectGraceMs));
        QVERIFY(room->localParticipant().sid != before);
        QTRY_VERIFY(room->localParticipant().publication(MediaTrackSource::Camera));
        frames.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 5000);
    }

    // The outputs are the sound server's, by their labels, after the system's default; a chosen
    // output that goes away gives way to the default.
    void theOutputsAreTheSoundServers()
    {
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Listener"));
        const QList<MediaAudioOutput> outputs = room->audioOutputs();
        QCOMPARE(outputs.first(), (MediaAudioOutput{QStringLiteral("default"), QStringLiteral("System default")}));
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, await(room->setAudioOutput(QStringLiteral("no-such-output"))));
        QCOMPARE(room->audioOutput(), QStringLiteral("default"));
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        if (outputs.size() < 2 || pactl.isEmpty())
            QSKIP("No sound server to list outputs or to take one away");
        for (const MediaAudioOutput &output : outputs)
            QVERIFY(!output.label.isEmpty());
        QProcess load;
        load.start(pactl, {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=corvessa_vanishing")});
        QVERIFY(load.waitForFinished() && load.exitCode() == 0);
        const QString module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
        const auto listed = [&room] {
            const QList<MediaAudioOutput> now = room->audioOutputs();
            return std::any_of(now.cbegin(), now.cend(), [](const MediaAudioOutput &o) { return o.id == u"corvessa_vanishing"; });
        };
        QTRY_VERIFY(listed());
        await(room->setAudioOutput(QStringLiteral("corvessa_vanishing")));
        QCOMPARE(room->audioOutput(), QStringLiteral("corvessa_vanishing"));
        QCOMPARE(QProcess::execute(pactl, {QStringLiteral("unload-module"), module}), 0);
        QTRY_COMPARE(room->audioOutput(), QStringLiteral("default"));
        QVERIFY(!listed());
    }

    // The desktop's own camera, when the machine has none, is refused in plain words; the call
    // goes on.
    void aMissingCameraIsRefused()
    {
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Camera"));
        LiveKitMediaDevices own = loopbackDevices();
        own.camera = LiveKitMediaDevices{}.camera;
        LiveKitMediaRoom desktop(_clock, own);
        await(desktop.connect(url(), StandLiveKit::of(*_server)->token(kLoopbackRoom, QStringLiteral("2"), QStringLiteral("Desktop")), {}));
        try {
            await(desktop.setCameraEnabled(true));
            QSKIP("This machine has a camera");
        } catch (const MediaRoomException &e) {
            QCOMPARE(e.message(), QStringLiteral("Failed to enable camera: no camera was found"));
        }
        QCOMPARE(desktop.state(), MediaRoomState::Connected);
        QVERIFY(!desktop.localParticipant().publication(MediaTrackSource::Camera));
        QTRY_VERIFY(remoteParticipant(*room, QStringLiteral("2")));
    }

    void aDroppedSocketRejoinsAndMediaFlowsAgain()
    {
        std::unique_ptr<LiveKitMediaRoom> listener = joined(QStringLiteral("2"), QStringLiteral("Listener"));
        HeardAudio heard(*listener);
        std::unique_ptr<LiveKitMediaRoom> speaker = joined(QStringLiteral("1"), QStringLiteral("Speaker"));
        await(speaker->setMicrophoneEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(HeardAudio::rms(heard.since(0)) > 0.1, 15000);
        QSignalSpy reconnecting(speaker.get(), &MediaRoom::reconnecting);
        QSignalSpy reconnected(speaker.get(), &MediaRoom::reconnected);
        QSignalSpy disconnected(speaker.get(), &MediaRoom::disconnected);
        QVERIFY(StandLiveKit::of(*_server)->dropSocket(kLoopbackRoom, QStringLiteral("1")));
        QTRY_COMPARE(reconnecting.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, int(LiveKitMediaRoom::kReconnectGraceMs));
        QCOMPARE(speaker->state(), MediaRoomState::Connected);
        QCOMPARE(disconnected.size(), 0);
        QTRY_VERIFY(speaker->localParticipant().publication(MediaTrackSource::Microphone));
        const qint64 from = heard.now();
        QTRY_VERIFY_WITH_TIMEOUT(HeardAudio::rms(heard.since(from)) > 0.1, 15000);
    }
};

CORVESSA_TEST(MediaLoopbackTest)
#include "tst_media_loopback.moc"
