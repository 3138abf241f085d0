// corvessa-stand-peer: a participant of a real media room made of GStreamer's test sources. It
// joins `--url` with `--token` (or a token it asks `corvessa-stand --control` for), publishes a
// tone of `--tone` Hz and a solid picture of `--colour`, and sends every data message it receives
// back to the room. It stays until it is stopped or the room ends.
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
    try {
        co_await room.connect(url, token, MediaConnectOptions{{}, true, true, true});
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
    parser.addOptions({url, token, tone, colour});
    parser.process(app);
    if (!parser.isSet(url) || !parser.isSet(token)) {
        QTextStream(stderr) << "corvessa-stand-peer: --url and --token are needed" << Qt::endl;
        return 2;
    }
    const int hz = parser.value(tone).toInt();
    bool colourOk = false;
    const uint argb = parser.value(colour).toUInt(&colourOk, 16);
    if (hz <= 0 || hz > 20000 || !colourOk) {
        QTextStream(stderr) << "corvessa-stand-peer: --tone takes 1..20000 Hz and --colour 0xAARRGGBB" << Qt::endl;
        return 2;
    }
    LiveKitMediaDevices devices;
    devices.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(hz);
    devices.camera = QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=%1").arg(argb);
    devices.audioOutput = QStringLiteral("fakesink sync=false");
    SystemClock clock;
    LiveKitMediaRoom room(clock, devices);
    PublishOptions publish;
    publish.captureSize = QSize(640, 360);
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
