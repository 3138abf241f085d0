// A real media room in this process and `corvessa-stand-peer` in a process of its own, both in one
// room of the stand-in (`--media real`), as the far side of a manual call joins: the peer's tone
// arrives at its pitch, its picture frame after frame in its colour, and a data message comes
// back from it as it was sent.
#include "heard_audio.h"
#include "media/stand_livekit.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Room and identity go into the peer's token and are matched again in peer() and in the data
// message's sender, so both sides must keep using these constants.
const QString kPeerRoom = QStringLiteral("call_77");
const QString kPeerIdentity = QStringLiteral("9");
// The peer's picture: solid blue, 320 × 180.
const QString kPeerColour = QStringLiteral("0xff2040e0");
// The picture checks compare against this size exactly and read the middle pixel at (160, 90).
const QSize kPeerSize(320, 180);

} // namespace

// The peer is started once in initTestCase() and shared by the test slots. Each slot waits for the
// track or message it needs, so none relies on an earlier one having run.
class MediaPeerProcessTest : public QObject {
    Q_OBJECT

    SystemClock _clock;
    std::unique_ptr<StandServer> _server;
    QProcess _peer;
    std::unique_ptr<LiveKitMediaRoom> _room;
    // Built on `*_room`, so it has to be destroyed before the room.
    std::unique_ptr<HeardAudio> _heard;

    // Looks the peer up afresh at each call and hands back a copy, so the polling macros see the
    // current state. Empty until the peer has joined.
    [[nodiscard]] std::optional<MediaParticipant> peer() const
    {
        for (const MediaParticipant &p : _room->remoteParticipants())
            if (p.identity == kPeerIdentity)
                return p;
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        StandOptions options;
        options.media = QStringLiteral("real");
        _server = std::make_unique<StandServer>(options);
        QVERIFY(_server->start() != 0);
        const QString url = QStringLiteral("ws://127.0.0.1:%1").arg(_server->port());
        StandLiveKit &livekit = *StandLiveKit::of(*_server);

        _room = std::make_unique<LiveKitMediaRoom>(_clock, listeningDevices());
        _heard = std::make_unique<HeardAudio>(*_room);
        // The listener joins first, as "1", so the peer's arrival as "9" can be watched from
        // inside the room.
        await(_room->connect(url, livekit.token(kPeerRoom, QStringLiteral("1"), QStringLiteral("Listener")), {}));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its own leaks at a kill are GStreamer's, not what this test is about.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        _peer.setProcessEnvironment(env);
        _peer.setProcessChannelMode(QProcess::ForwardedChannels); // what it hears and sees, beside the test's log
        // The program's path comes from the environment. With the variable unset nothing starts,
        // and the check below fails with the process's error text.
        _peer.start(qEnvironmentVariable("CORVESSA_STAND_PEER"),
                    {QStringLiteral("--url"), url, QStringLiteral("--token"), livekit.token(kPeerRoom, kPeerIdentity, QStringLiteral("Дмитрий")),
                     QStringLiteral("--colour"), kPeerColour, QStringLiteral("--size"), QStringLiteral("%1x%2").arg(kPeerSize.width()).arg(kPeerSize.height())});
        QVERIFY2(_peer.waitForStarted(), qPrintable(_peer.errorString()));
        // A started process has not yet joined: only its appearance among the remote participants
        // shows that.
        QTRY_VERIFY_WITH_TIMEOUT(peer().has_value(), 30000);
    }
    void cleanupTestCase()
    {
        // Qt Test runs this even when initTestCase() failed, so the process may not be running and
        // the pointers may be null; each call here copes with both.
        _peer.terminate();
        if (!_peer.waitForFinished(10000))
            _peer.kill();
        _heard.reset();
        _room.reset();
        _server.reset();
    }

    void thePeersToneArrivesAtItsPitch()
    {
        QTRY_VERIFY_WITH_TIMEOUT(peer() && peer()->publication(MediaTrackSource::Microphone), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(_heard->since(0).size() >= HeardAudio::kSampleRate * 2, 15000); // a second of tone
        // Start-up sound is left out: level and pitch are measured on a fresh second that begins
        // here.
        const qint64 from = _heard->now();
        QTRY_VERIFY_WITH_TIMEOUT(_heard->since(from).size() >= HeardAudio::kSampleRate * 2, 5000);
        const QByteArray second = _heard->since(from);
        QVERIFY2(HeardAudio::rms(second) > 0.1, qPrintable(QString::number(HeardAudio::rms(second))));
        // Accepts 435 to 445 Hz.
        QVERIFY2(std::abs(HeardAudio::pitch(second) - 440) <= 5, qPrintable(QString::number(HeardAudio::pitch(second))));
        QTRY_VERIFY(peer()->isSpeaking);
    }

    void thePeersPictureArrivesFrameAfterFrame()
    {
        QTRY_VERIFY_WITH_TIMEOUT(peer() && peer()->publication(MediaTrackSource::Camera), 15000);
        VideoFrameSink sink;
        QList<QImage> frames;
        connect(&sink, &VideoFrameSink::frameChanged, this, [&frames](const QImage &frame) { frames.append(frame); });
        _room->setVideoSink(peer()->sid, MediaTrackSource::Camera, &sink);
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 15000);
        // The first frame only proves the track has started. Counting restarts here, so 20 frames
        // in the two seconds below mean at least ten a second.
        frames.clear();
        QTest::qWait(2000);
        _room->setVideoSink(peer()->sid, MediaTrackSource::Camera, nullptr);
        QVERIFY2(frames.size() >= 20, qPrintable(QString::number(frames.size())));
        const QImage picture = frames.last();
        QCOMPARE(picture.size(), kPeerSize);
        const QColor middle = picture.pixelColor(kPeerSize.width() / 2, kPeerSize.height() / 2);
        // Each channel may be off by at most 15: red 17 to 47, green 49 to 79, blue 209 to 239.
        QVERIFY2(std::abs(middle.red() - 0x20) < 16 && std::abs(middle.green() - 0x40) < 16 && std::abs(middle.blue() - 0xe0) < 16, qPrintable(middle.name()));
    }

    void aDataMessageComesBackFromThePeer()
    {
        // Listens before the message is sent, so a quick answer cannot be missed.
        QSignalSpy received(_room.get(), &MediaRoom::dataReceived);
        // The Cyrillic name makes the payload more than ASCII, so the comparison below also covers
        // multi-byte UTF-8.
        const QByteArray message = QStringLiteral("VIDEO_UPGRADE_REQUEST:Дмитрий").toUtf8();
        await(_room->publishData(message));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 5000);
        QCOMPARE(received.first().at(0).toByteArray(), message);
        // A value of another type would come out as an empty optional, which the next check
        // catches before it is dereferenced.
        const auto sender = received.first().at(1).value<std::optional<MediaParticipant>>();
        QVERIFY(sender.has_value());
        // The sender must be "9", not this room's own "1": the bytes came back through the peer.
        QCOMPARE(sender->identity, kPeerIdentity);
        QCOMPARE(sender->name, QStringLiteral("Дмитрий"));
    }
};

CORVESSA_TEST(MediaPeerProcessTest)
#include "tst_media_peer_process.moc"
