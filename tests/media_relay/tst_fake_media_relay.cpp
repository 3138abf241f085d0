#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/fake_media_relay.h"
#include "platform/media_room/fake_media_room.h"
#include "platform/media_room/video_frame_sink.h"
#include "stand_fake_media_relay.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <cstdlib>

namespace {

// One program's side of a call: its own hub (as each process has) and its room.
struct Side {
    FakeMediaHub hub;
    FakeMediaRoom room{hub};
};

std::optional<MediaParticipant> remoteNamed(const MediaRoom &room, const QString &identity)
{
    for (const MediaParticipant &p : room.remoteParticipants())
        if (p.identity == identity)
            return p;
    return std::nullopt;
}

std::optional<MediaTrackPublication> trackOf(const std::optional<MediaParticipant> &participant, MediaTrackSource source)
{
    if (participant)
        for (const MediaTrackPublication &p : participant->publications)
            if (p.source == source)
                return p;
    return std::nullopt;
}

// Within what converting a video frame to a picture may round.
bool sameColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

class FakeMediaRelayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        _stand = std::make_unique<StandServer>();
        QVERIFY(_stand->start());
    }
    void cleanup() { _stand.reset(); }

    // Two programs in one room see each other, each other's tracks and pictures, mutes and data, and
    // the leaving.
    void twoProgramsMeetThroughTheStand()
    {
        Side ama;
        Side kofi;
        await(ama.room.connect(roomUrl(), QStringLiteral("fake:1:Ama"), {}));
        await(kofi.room.connect(roomUrl(), QStringLiteral("fake:2:Kofi"), {}));
        QTRY_VERIFY(remoteNamed(ama.room, QStringLiteral("2")).has_value());
        QTRY_VERIFY(remoteNamed(kofi.room, QStringLiteral("1")).has_value());
        QCOMPARE(remoteNamed(ama.room, QStringLiteral("2"))->name, QStringLiteral("Kofi"));
        QCOMPARE(StandFakeMediaRelay::of(*_stand)->members(QStringLiteral("call_9")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        await(kofi.room.setCameraEnabled(true));
        QTRY_VERIFY(trackOf(remoteNamed(ama.room, QStringLiteral("2")), MediaTrackSource::Camera).has_value());
        QVERIFY(!trackOf(remoteNamed(ama.room, QStringLiteral("2")), MediaTrackSource::Camera)->muted);
        // No pictures cross the relay: Kofi's camera shows on Ama's side in Kofi's own colour.
        VideoFrameSink kofiSeenByAma;
        ama.room.setVideoSink(remoteNamed(ama.room, QStringLiteral("2"))->sid, MediaTrackSource::Camera, &kofiSeenByAma);
        QTRY_VERIFY(!kofiSeenByAma.frame().isNull());
        const QImage picture = kofiSeenByAma.frame();
        QVERIFY(sameColour(picture.pixelColor(picture.rect().center()), FakeMediaRelay::videoColourOf(QStringLiteral("2"))));
        QVERIFY(FakeMediaRelay::videoColourOf(QStringLiteral("1")) != FakeMediaRelay::videoColourOf(QStringLiteral("2")));
        ama.room.setVideoSink(remoteNamed(ama.room, QStringLiteral("2"))->sid, MediaTrackSource::Camera, nullptr);
        await(kofi.room.setCameraEnabled(false));
        QTRY_VERIFY(trackOf(remoteNamed(ama.room, QStringLiteral("2")), MediaTrackSource::Camera)->muted);

        QSignalSpy data(&kofi.room, &MediaRoom::dataReceived);
        await(ama.room.publishData("VIDEO_UPGRADE_REQUEST:Дмитрий"));
        QTRY_COMPARE(data.size(), 1);
        QCOMPARE(data.at(0).at(0).toByteArray(), QByteArray("VIDEO_UPGRADE_REQUEST:Дмитрий"));
        QCOMPARE(data.at(0).at(1).value<std::optional<MediaParticipant>>()->identity, QStringLiteral("1"));

        await(kofi.room.disconnect());
        QTRY_VERIFY(ama.room.remoteParticipants().isEmpty());
        QTRY_COMPARE(StandFakeMediaRelay::of(*_stand)->members(QStringLiteral("call_9")), QStringList{QStringLiteral("1")});
    }

    // A newcomer is told who is already there, with what they publish.
    void aNewcomerSeesWhoIsThere()
    {
        Side ama;
        await(ama.room.connect(roomUrl(), QStringLiteral("fake:1:Ama"), {.publishMicrophone = true}));
        Side kofi;
        await(kofi.room.connect(roomUrl(), QStringLiteral("fake:2:Kofi"), {}));
        QTRY_VERIFY(trackOf(remoteNamed(kofi.room, QStringLiteral("1")), MediaTrackSource::Microphone).has_value());
    }

    // Two rooms of one program reach each other through their hub only: each sees the other once
    // and a data message arrives once. A third program's message, sent once it got the first one,
    // comes after any copy the relay could have sent on the same socket.
    void roomsOfOneProgramSeeEachOtherOnce()
    {
        FakeMediaHub hub;
        FakeMediaRoom first(hub);
        FakeMediaRoom second(hub);
        Side esi;
        await(first.connect(roomUrl(), QStringLiteral("fake:1:Ama"), {}));
        await(second.connect(roomUrl(), QStringLiteral("fake:2:Kofi"), {}));
        await(esi.room.connect(roomUrl(), QStringLiteral("fake:3:Esi"), {}));
        QTRY_COMPARE(second.remoteParticipants().size(), 2);
        QSignalSpy seenBySecond(&second, &MediaRoom::dataReceived);
        QSignalSpy seenByEsi(&esi.room, &MediaRoom::dataReceived);
        await(first.publishData("ping"));
        QTRY_COMPARE(seenByEsi.size(), 1);
        await(esi.room.publishData("sentinel"));
        QTRY_COMPARE(seenBySecond.size(), 2);
        QCOMPARE(seenBySecond.at(0).at(0).toByteArray(), QByteArray("ping"));
        QCOMPARE(seenBySecond.at(1).at(0).toByteArray(), QByteArray("sentinel"));
        QCOMPARE(first.remoteParticipants().size(), 2);
        QCOMPARE(second.remoteParticipants().size(), 2);
    }

    // With no relay where the url points, a room still works within its program.
    void withoutARelayTheRoomStaysLocal()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Side ama;
        await(ama.room.connect(QStringLiteral("fake://127.0.0.1:%1/call_9").arg(port), QStringLiteral("fake:1:Ama"), {}));
        ama.hub.join(QStringLiteral("call_9"), QStringLiteral("7"), QStringLiteral("Esi"));
        QCOMPARE(ama.room.state(), MediaRoomState::Connected);
        QVERIFY(remoteNamed(ama.room, QStringLiteral("7")).has_value());
    }

private:
    [[nodiscard]] QString roomUrl() const { return QStringLiteral("fake://127.0.0.1:%1/call_9").arg(_stand->port()); }

    std::unique_ptr<StandServer> _stand;
};

CORVESSA_TEST(FakeMediaRelayTest)
#include "tst_fake_media_relay.moc"
