// corvessa-stand-peer: a participant of a real media room made of GStreamer's test sources. It
// joins `--url` with `--token` (or a token it asks `corvessa-stand --control` for), publishes a
// tone of `--tone` Hz and a solid picture of `--colour` at `--size`, and sends every data message
// it receives back to the room. It stays until it is stopped or the room ends. A bench may give
// devices of its own instead (`--microphone`, `--camera`, `--output`: GStreamer fragments, the
// first ending in raw audio, the second in raw video, the third one element taking raw audio).
#include "platform/media_room/livekit/livekit_media_room.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

namespace {

qint64 heardStandPeerSamples = 0;

QCoro::Task<> runStandPeer(LiveKitMediaRoom &room, QString url, QString token)
{
    const MediaConnectOptions options{{}, true, true, true};
    try {
        co_await room.connect(url, token, options);
        QTextStream(stdout) << "joined as " << room.localParticipant().identity << Qt::endl;
    } catch (const MediaRoomException &e) {
        QTextStream(stderr) << "corvessa-stand-peer: " << e.message() << Qt::endl;
        QCoreApplication::exit(1);
    }
}

// Sends a message back; one that cannot go (the room reconnecting) is dropped, as a peer would.
QCoro::Task<> echoStandPeer(LiveKitMediaRoom &room, QByteArray data)
{
    try {
        co_await room.publishData(data);
    } catch (const MediaRoomException &e) {
        QTextStream(stderr) << "corvessa-stand-peer: " << e.message() << Qt::endl;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A test participant of a real media room"));
    parser.addHelpOption();
    const QCommandLineOption url(QStringLiteral("url"), QStringLiteral("The media server, ws://127.0.0.1:<port>"), QStringLiteral("url"));
    const QCommandLineOption token(QStringLiteral("token"), QStringLiteral("The room's token (corvessa-stand --control media-token)"), QStringLiteral("token"));
    const QCommandLineOption tone(QStringLiteral("tone"), QStringLiteral("The tone's pitch in Hz"), QStringLiteral("hz"), QStringLiteral("440"));
    const QCommandLineOption colour(QStringLiteral("colour"), QStringLiteral("The picture's colour, 0xAARRGGBB"), QStringLiteral("argb"), QStringLiteral("0xff00c000"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The picture's size, WxH"), QStringLiteral("size"), QStringLiteral("640x360"));
    const QCommandLineOption microphone(QStringLiteral("microphone"), QStringLiteral("A GStreamer fragment ending in raw audio, in place of the tone"),
                                        QStringLiteral("fragment"));
    const QCommandLineOption camera(QStringLiteral("camera"), QStringLiteral("A GStreamer fragment ending in raw video, in place of the picture"),
                                    QStringLiteral("fragment"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("The GStreamer element that plays what it hears (default: none)"),
                                    QStringLiteral("element"), QStringLiteral("fakesink sync=false"));
    parser.addOptions({url, token, tone, colour, size, microphone, camera, output});
    parser.process(app);
    if (!parser.isSet(url) || !parser.isSet(token)) {
        QTextStream(stderr) << "corvessa-stand-peer: --url and --token are needed" << Qt::endl;
        return 2;
    }
    const int hz = parser.value(tone).toInt();
    bool colourOk = false;
    const uint argb = parser.value(colour).toUInt(&colourOk, 16);
    const QStringList sizeParts = parser.value(size).split(u'x');
    const QSize pictureSize(sizeParts.value(0).toInt(), sizeParts.value(1).toInt());
    if (hz <= 0 || hz > 20000 || !colourOk || sizeParts.size() != 2 || pictureSize.width() < 16 || pictureSize.height() < 16 || pictureSize.width() > 3840
        || pictureSize.height() > 2160) {
        QTextStream(stderr) << "corvessa-stand-peer: --tone takes 1..20000 Hz, --colour 0xAARRGGBB and --size WxH (16x16 to 3840x2160)" << Qt::endl;
        return 2;
    }
    LiveKitMediaDevices devices;
    devices.microphone = parser.isSet(microphone) ? parser.value(microphone) : QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(hz);
    devices.camera = parser.isSet(camera) ? parser.value(camera) : QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=%1").arg(argb);
    devices.audioOutput = parser.value(output);
    SystemClock clock;
    LiveKitMediaRoom room(clock, devices);
    PublishOptions publish;
    publish.captureSize = pictureSize;
    room.setPublishOptions(publish);
    QObject::connect(&room, &MediaRoom::dataReceived, &room, [&room](const QByteArray &data) {
        QCoro::connect(echoStandPeer(room, data), &room, [] {});
    });
    QObject::connect(&room, &MediaRoom::disconnected, &app, [] { QCoreApplication::exit(0); });
    // What it hears and sees, every two seconds: the far side of a manual check.
    QObject::connect(&room, &MediaRoom::trackSubscribed, &room, [&room](const MediaParticipant &p, const MediaTrackPublication &publication) {
        QTextStream(stdout) << "receiving " << (publication.kind == MediaTrackKind::Video ? "video" : "audio") << " of " << p.identity << Qt::endl;
        if (publication.kind == MediaTrackKind::Video) {
            auto *sink = new VideoFrameSink(&room);
            QObject::connect(sink, &VideoFrameSink::frameChanged, sink, [sink] { sink->setProperty("frames", sink->property("frames").toInt() + 1); });
            room.setVideoSink(p.sid, publication.source, sink);
        }
    });
    QObject::connect(&room, &LiveKitMediaRoom::remoteAudio, &room, [](const QString &, const QByteArray &samples) { heardStandPeerSamples += samples.size() / 2; });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &room, [&room] {
        QTextStream out(stdout);
        out << "state " << mediaRoomStateName(room.state()) << ", samples heard " << std::exchange(heardStandPeerSamples, 0);
        for (VideoFrameSink *sink : room.findChildren<VideoFrameSink *>()) {
            out << ", frames " << sink->property("frames").toInt();
            sink->setProperty("frames", 0);
        }
        for (const MediaParticipant &p : room.remoteParticipants())
            out << ", " << p.identity << (p.isSpeaking ? " speaking" : " quiet");
        out << Qt::endl;
    });
    report.start(2000);
    QCoro::connect(runStandPeer(room, parser.value(url), parser.value(token)), &app, [] {});
    return app.exec();
}
