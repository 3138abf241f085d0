// Two real media rooms in one room of the stand-in, which forwards each track unchanged: the
// microphone's tone arrives at the other side at its pitch and stops when muted (the other side
// sees the muted publication), the camera's pattern arrives frame after frame in its colour, also
// at once to a viewer who comes later and again after packets were lost, a data message goes
// there and back, a leave is seen at once, and a dropped signalling socket comes back connected
// with media flowing again. The audio outputs are the sound server's. A device slow to open does
// not hold the program, and one that cannot open is refused in words.
#include "heard_audio.h"
#include "media/stand_livekit.h"
#include "platform/media_room/livekit/gst_runtime.h"
#include "platform/media_room/livekit/livekit_media_room.h"
#include "remote_participant.h"
#include "stand_server.h"
#include "test_audio_outputs.h"
#include "test_registry.h"
#include "test_support.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLoopbackRoom = QStringLiteral("call_88");

// A tone (440 Hz) and a solid picture (red), played nowhere.
LiveKitMediaDevices loopbackDevices(int toneHz = 440, QRgb colour = 0xffff0000)
{
    LiveKitMediaDevices devices;
    devices.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=0.5").arg(toneHz);
    devices.camera = QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0x%1").arg(colour, 8, 16, QLatin1Char('0'));
    devices.audioOutput = QStringLiteral("fakesink sync=false");
    return devices;
}

// Whether `picture` is `colour` in its middle, give or take what VP8 and two colour conversions
// move a flat colour by.
bool middleIs(const QImage &picture, const QColor &colour)
{
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return std::abs(middle.red() - colour.red()) < 60 && std::abs(middle.green() - colour.green()) < 60 && std::abs(middle.blue() - colour.blue()) < 60;
}

// `device` behind a node that is read through (nothing in it) before the device starts, as the
// contract's rooms have it: a missing node is a device that cannot open.
QString behindNode(const QString &node, const QString &device)
{
    return QStringLiteral("filesrc location=\"%1\" num-buffers=0 ! fakesink async=false %2").arg(node, device);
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

// `ms` of a sine at `hz` (48 kHz mono, signed 16-bit) starting at `phase`, or silence at 0 Hz.
QByteArray toneOf(int hz, int ms, double phase = 0)
{
    const int n = HeardAudio::kSampleRate / 1000 * ms;
    QByteArray out(n * 2, Qt::Uninitialized);
    auto *pcm = reinterpret_cast<qint16 *>(out.data());
    for (int i = 0; i < n; ++i)
        pcm[i] = qint16(hz == 0 ? 0 : 16000 * std::sin(phase + 2 * M_PI * hz * i / HeardAudio::kSampleRate));
    return out;
}

} // namespace

class MediaLoopbackTest : public QObject {
    Q_OBJECT

    SystemClock _clock;
    std::unique_ptr<StandServer> _server;

    [[nodiscard]] QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_server->port()); }

    std::unique_ptr<LiveKitMediaRoom> joined(const QString &identity, const QString &name, MediaConnectOptions options = {},
                                             const LiveKitMediaDevices &devices = loopbackDevices())
    {
        auto room = std::make_unique<LiveKitMediaRoom>(_clock, devices);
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
    void initTestCase()
    {
        QVERIFY(GstRuntime::ensureStarted());
        TestAudioOutputs::install();
    }
    void init()
    {
        StandOptions options;
        options.media = QStringLiteral("real");
        _server = std::make_unique<StandServer>(options);
        QVERIFY(_server->start() != 0);
    }
    void cleanup() { _server.reset(); }

    // The pitch read off what a side heard is the tone's across the gaps a decoder fills when
    // packets come late (silence, a wave cut short), and still tells one tone from another.
    void thePitchReadLooksPastConcealedGaps_data()
    {
        QTest::addColumn<QByteArray>("heard");
        QTest::addColumn<double>("pitch");
        QTest::newRow("a steady tone") << toneOf(440, 1000) << 440.0;
        QTest::newRow("another tone") << toneOf(550, 1000) << 550.0;
        QByteArray silences;
        QByteArray cut;
        QByteArray pieces;
        for (int i = 0; i < 4; ++i) {
            silences += toneOf(440, 300) + toneOf(0, 40);
            cut += toneOf(440, 300, 1.3 * i); // each piece starts where the last one did not end
            pieces += toneOf(440, 80) + toneOf(0, 20);
        }
        QTest::newRow("gaps of silence") << silences << 440.0;
        QTest::newRow("waves cut short") << cut << 440.0;
        QTest::newRow("only pieces shorter than the steady stretch") << pieces << 0.0;
        QByteArray noisy = toneOf(440, 1000);
        auto *pcm = reinterpret_cast<qint16 *>(noisy.data());
        for (qsizetype i = 0; i < noisy.size() / 2; ++i)
            pcm[i] = qint16(pcm[i] + (i % 3 - 1) * 1500); // hiss that crosses zero again near each crossing
        QTest::newRow("a tone with hiss") << noisy << 440.0;
        QTest::newRow("silence") << toneOf(0, 1000) << 0.0;
    }
    void thePitchReadLooksPastConcealedGaps()
    {
        QFETCH(QByteArray, heard);
        QFETCH(double, pitch);
        const double read = HeardAudio::pitch(heard);
        QVERIFY2(std::abs(read - pitch) <= 1, qPrintable(QString::number(read)));
    }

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

    // A switch made as the room comes back from a rejoin, while it publishes its tracks again, lands
    // on those tracks: the other side sees each source published once, as the switch left it. The
    // switched source is the first the rejoin brings back, so once the other one is there the
    // rejoin is done.
    void aSwitchWhileRejoiningPublishesOnce_data()
    {
        QTest::addColumn<MediaTrackSource>("switched");
        QTest::addColumn<bool>("on");
        QTest::newRow("microphone muted") << MediaTrackSource::Microphone << false;
        QTest::newRow("microphone on again") << MediaTrackSource::Microphone << true;
        QTest::newRow("camera off") << MediaTrackSource::Camera << false;
        QTest::newRow("camera on again") << MediaTrackSource::Camera << true;
    }
    void aSwitchWhileRejoiningPublishesOnce()
    {
        QFETCH(MediaTrackSource, switched);
        QFETCH(bool, on);
        const MediaTrackSource other = switched == MediaTrackSource::Camera ? MediaTrackSource::Microphone : MediaTrackSource::Camera;
        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Switching"));
        const auto setEnabled = [&room](MediaTrackSource source, bool enabled) {
            return source == MediaTrackSource::Camera ? room->setCameraEnabled(enabled) : room->setMicrophoneEnabled(enabled);
        };
        await(setEnabled(switched, true));
        await(setEnabled(other, true));
        const auto seen = [&viewer](MediaTrackSource source) {
            QList<MediaTrackPublication> found;
            if (const std::optional<MediaParticipant> p = remoteParticipant(*viewer, QStringLiteral("1")))
                std::copy_if(p->publications.cbegin(), p->publications.cend(), std::back_inserter(found),
                             [source](const MediaTrackPublication &publication) { return publication.source == source; });
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen(switched).size() == 1 && seen(other).size() == 1, 5000);

        std::shared_ptr<PendingTask> switching;
        connect(room.get(), &MediaRoom::reconnected, this, [&] { switching = startPending(setEnabled(switched, on)); });
        StandLiveKit &stand = *StandLiveKit::of(*_server);
        const qsizetype requestsBefore = stand.requestsOf(QStringLiteral("1")).size();
        QVERIFY(stand.dropSocket(kLoopbackRoom, QStringLiteral("1")));
        QTRY_VERIFY_WITH_TIMEOUT(switching && switching->done, int(LiveKitMediaRoom::kReconnectGraceMs));
        QCOMPARE(switching->failure, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(room->localParticipant().publication(other), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(seen(other).size() == 1 && !seen(switched).isEmpty(), 5000);
        QCOMPARE(seen(switched).size(), 1);
        QTRY_COMPARE(seen(switched).first().muted, !on);
        const auto publicationsOf = [&room](MediaTrackSource source) {
            const QList<MediaTrackPublication> all = room->localParticipant().publications;
            return std::count_if(all.cbegin(), all.cend(), [source](const MediaTrackPublication &p) { return p.source == source; });
        };
        QCOMPARE(publicationsOf(switched), 1);
        QCOMPARE(publicationsOf(other), 1);
        const QStringList sinceTheDrop = stand.requestsOf(QStringLiteral("1")).mid(requestsBefore);
        const QString switchedName = switched == MediaTrackSource::Camera ? QStringLiteral("camera") : QStringLiteral("microphone");
        QCOMPARE(sinceTheDrop.count(QStringLiteral("add_track ") + switchedName), 1);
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

    // A camera switched on just as the socket drops is published once the room is back, once:
    // its publication in progress is handed to the rejoin instead of waiting out its deadline.
    void aSwitchAsTheSocketDropsIsPublishedAfterTheRejoin()
    {
        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Switching"));
        QSignalSpy reconnected(room.get(), &MediaRoom::reconnected);
        const std::shared_ptr<PendingTask> switching = startPending(room->setCameraEnabled(true));
        QVERIFY(StandLiveKit::of(*_server)->dropSocket(kLoopbackRoom, QStringLiteral("1")));
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, int(LiveKitMediaRoom::kReconnectGraceMs));
        QTRY_VERIFY_WITH_TIMEOUT(switching->done, 5000);
        QCOMPARE(switching->failure, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(room->localParticipant().publication(MediaTrackSource::Camera), 5000);
        const auto cameras = [&viewer] {
            const std::optional<MediaParticipant> p = remoteParticipant(*viewer, QStringLiteral("1"));
            return p ? std::count_if(p->publications.cbegin(), p->publications.cend(),
                                     [](const MediaTrackPublication &publication) { return publication.source == MediaTrackSource::Camera; })
                     : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(cameras(), 1, 5000);
        QCOMPARE(room->localParticipant().publications.size(), 1);
    }

    // A chosen output that goes away (a headset pulled out) gives way to the system's default and
    // leaves the list; one plugged in meanwhile joins it, by its label.
    void aVanishedOutputGivesWayToTheDefault()
    {
        const QString headset = QStringLiteral("corvessa_headset");
        const QString speakers = QStringLiteral("corvessa_speakers");
        TestAudioOutputs::plugIn(headset, QStringLiteral("Headset"));
        const auto pullOutBoth = qScopeGuard([&] {
            TestAudioOutputs::pullOut(headset);
            TestAudioOutputs::pullOut(speakers);
        });
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Listener"));
        const auto listed = [&room](const QString &id) {
            const QList<MediaAudioOutput> outputs = room->audioOutputs();
            const auto it = std::find_if(outputs.cbegin(), outputs.cend(), [&id](const MediaAudioOutput &o) { return o.id == id; });
            return it == outputs.cend() ? QString() : it->label;
        };
        QTRY_COMPARE(listed(headset), QStringLiteral("Headset"));
        QCOMPARE(room->audioOutputs().first().id, QStringLiteral("default"));
        await(room->setAudioOutput(headset));
        QCOMPARE(room->audioOutput(), headset);

        QSignalSpy changed(room.get(), &MediaRoom::changed);
        TestAudioOutputs::pullOut(headset);
        QTRY_COMPARE(room->audioOutput(), QStringLiteral("default"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(listed(headset), QString());
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, await(room->setAudioOutput(headset)));

        TestAudioOutputs::plugIn(speakers, QStringLiteral("Speakers"));
        QTRY_COMPARE(listed(speakers), QStringLiteral("Speakers"));
        await(room->setAudioOutput(speakers));
        QCOMPARE(room->audioOutput(), speakers);
    }

    // A room playing on the desktop's own output asks the sound server for its outputs as it
    // joins, aside: when the call's picker opens they are there, even from a slow server.
    void theOutputsAreReadyWhenThePickerOpens()
    {
        const QString headset = QStringLiteral("corvessa_headset");
        TestAudioOutputs::plugIn(headset, QStringLiteral("Headset"));
        TestAudioOutputs::setStartDelay(1000);
        const auto restore = qScopeGuard([&] {
            TestAudioOutputs::setStartDelay(0);
            TestAudioOutputs::pullOut(headset);
        });
        LiveKitMediaDevices desktop = loopbackDevices();
        desktop.audioOutput = LiveKitMediaDevices{}.audioOutput;
        const int startsBefore = TestAudioOutputs::startsAnswered();
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Listener"), {}, desktop);
        QTRY_VERIFY_WITH_TIMEOUT(TestAudioOutputs::startsAnswered() > startsBefore, 5000);
        QElapsedTimer opening;
        opening.start();
        const QList<MediaAudioOutput> outputs = room->audioOutputs();
        QVERIFY2(opening.elapsed() < 500, qPrintable(QStringLiteral("the list took %1 ms").arg(opening.elapsed())));
        QVERIFY(std::any_of(outputs.cbegin(), outputs.cend(), [&headset](const MediaAudioOutput &o) { return o.id == headset; }));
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

    // A camera slow to open (its node opens only once something writes to it, a second later) does
    // not hold the program while it is switched on: its timer keeps time meanwhile, and the track
    // arrives once the device opened.
    void aSlowDeviceDoesNotHoldTheProgram()
    {
        QTemporaryDir nodes;
        const QByteArray node = QFile::encodeName(nodes.filePath(QStringLiteral("camera")));
        QCOMPARE(::mkfifo(node.constData(), 0600), 0);
        LiveKitMediaDevices devices = loopbackDevices();
        devices.camera = behindNode(QFile::decodeName(node), devices.camera);
        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Camera"), {}, devices);

        // The writer comes after a second and stays, so later opens of the node go through at once.
        std::atomic<bool> finished{false};
        std::thread writer([&node, &finished] {
            QThread::msleep(1000);
            int fd = -1;
            while (fd < 0 && !finished) {
                fd = ::open(node.constData(), O_WRONLY | O_NONBLOCK); // fails until a reader waits
                if (fd < 0)
                    QThread::msleep(5);
            }
            while (!finished)
                QThread::msleep(5);
            if (fd >= 0)
                ::close(fd);
        });
        const auto stopWriter = qScopeGuard([&] {
            finished = true;
            writer.join();
        });
        QElapsedTimer elapsed;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, elapsed.elapsed() - lastTick);
            lastTick = elapsed.elapsed();
        });
        elapsed.start();
        ticker.start();
        await(room->setCameraEnabled(true));
        ticker.stop();
        QVERIFY2(elapsed.elapsed() >= 900, qPrintable(QString::number(elapsed.elapsed()))); // the device did hold the publication
        QVERIFY2(longestGap < 400, qPrintable(QStringLiteral("the timer waited %1 ms").arg(longestGap)));
        QVERIFY(room->localParticipant().publication(MediaTrackSource::Camera));
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*viewer, QStringLiteral("1")) && remoteParticipant(*viewer, QStringLiteral("1"))->publication(MediaTrackSource::Camera), 5000);
    }

    // A device that cannot open is refused in plain words, and the call goes on without it.
    void aDeviceThatCannotOpenIsRefused_data()
    {
        QTest::addColumn<MediaTrackSource>("source");
        QTest::addColumn<QString>("failure");
        QTest::newRow("microphone") << MediaTrackSource::Microphone << QStringLiteral("Failed to enable microphone: the device could not be opened");
        QTest::newRow("camera") << MediaTrackSource::Camera << QStringLiteral("Failed to enable camera: the device could not be opened");
    }
    void aDeviceThatCannotOpenIsRefused()
    {
        QFETCH(MediaTrackSource, source);
        QFETCH(QString, failure);
        QTemporaryDir nodes;
        const QString missing = nodes.filePath(QStringLiteral("unplugged"));
        LiveKitMediaDevices devices = loopbackDevices();
        devices.microphone = behindNode(missing, devices.microphone);
        devices.camera = behindNode(missing, devices.camera);
        std::unique_ptr<LiveKitMediaRoom> room = joined(QStringLiteral("1"), QStringLiteral("Unplugged"), {}, devices);
        const auto switchOn = [&room, source] { return source == MediaTrackSource::Camera ? room->setCameraEnabled(true) : room->setMicrophoneEnabled(true); };
        QCOMPARE(failureTextOf(switchOn()), failure);
        QCOMPARE(room->state(), MediaRoomState::Connected);
        QVERIFY(!room->localParticipant().publication(source));
        // Plugged in, it is published.
        QFile node(missing);
        QVERIFY(node.open(QIODevice::WriteOnly));
        await(switchOn());
        QVERIFY(room->localParticipant().publication(source));
    }

    // After either side's signalling socket dropped and it rejoined, each side hears the other's
    // tone at its pitch and sees the other's picture in its colour. The side that rejoined is
    // offered anew the tracks the other kept publishing all along, under the sids it knew them by.
    void bothSidesHearAndSeeEachOtherAfterARejoin_data()
    {
        QTest::addColumn<int>("rejoining");
        QTest::newRow("the first in the room rejoins") << 0;
        QTest::newRow("the second in the room rejoins") << 1;
    }
    void bothSidesHearAndSeeEachOtherAfterARejoin()
    {
        QFETCH(int, rejoining);
        struct Side {
            QString identity;
            int toneHz;
            QColor colour;
            std::unique_ptr<LiveKitMediaRoom> room;
            std::unique_ptr<HeardAudio> heard;
            VideoFrameSink sink;
        };
        std::array<Side, 2> sides{Side{QStringLiteral("1"), 440, QColor(0xff, 0, 0), {}, {}, {}},
                                  Side{QStringLiteral("2"), 660, QColor(0, 0, 0xff), {}, {}, {}}};
        for (Side &side : sides) {
            side.room = joined(side.identity, side.identity, {}, loopbackDevices(side.toneHz, side.colour.rgba()));
            side.heard = std::make_unique<HeardAudio>(*side.room);
            await(side.room->setMicrophoneEnabled(true));
            await(side.room->setCameraEnabled(true));
        }
        // Each side, from `sinceMs` of its own clock on, hears the other's tone and sees the
        // other's picture, its sink set anew for the other's sid of now as a call screen does.
        const auto hearsAndSeesTheOther = [&sides](Side &side, qint64 sinceMs) {
            const Side &other = &side == &sides[0] ? sides[1] : sides[0];
            QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*side.room, other.identity)
                                         && remoteParticipant(*side.room, other.identity)->publication(MediaTrackSource::Camera),
                                     10000);
            side.sink.setFrame(QImage());
            side.room->setVideoSink(remoteParticipant(*side.room, other.identity)->sid, MediaTrackSource::Camera, &side.sink);
            QTRY_VERIFY2_WITH_TIMEOUT(HeardAudio::rms(side.heard->since(sinceMs)) > 0.1, qPrintable(side.identity + QStringLiteral(" hears nothing")), 15000);
            const qint64 from = side.heard->now();
            QTRY_VERIFY_WITH_TIMEOUT(side.heard->since(from).size() >= HeardAudio::kSampleRate * 2, 5000); // a second
            const double pitch = HeardAudio::pitch(side.heard->since(from));
            QVERIFY2(std::abs(pitch - other.toneHz) <= 40, qPrintable(side.identity + QStringLiteral(" hears ") + QString::number(pitch)));
            QTRY_VERIFY2_WITH_TIMEOUT(!side.sink.frame().isNull() && middleIs(side.sink.frame(), other.colour),
                                      qPrintable(side.identity + QStringLiteral(" does not see ") + other.colour.name()), 15000);
        };
        for (Side &side : sides) {
            hearsAndSeesTheOther(side, 0);
            if (QTest::currentTestFailed())
                return;
        }

        Side &dropped = sides[rejoining];
        QSignalSpy reconnected(dropped.room.get(), &MediaRoom::reconnected);
        QVERIFY(StandLiveKit::of(*_server)->dropSocket(kLoopbackRoom, dropped.identity));
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, int(LiveKitMediaRoom::kReconnectGraceMs));
        for (Side &side : sides) {
            hearsAndSeesTheOther(side, side.heard->now());
            if (QTest::currentTestFailed())
                return;
        }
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
