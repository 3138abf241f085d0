// What a WebRTC peer writes for the server: each media line's msid naming the track (replacing
// webrtcbin's own, in the section and its ssrc lines), the msid read back by media line, and a
// TURN server's credentials escaped into webrtcbin's url form.
#include "platform/media_room/livekit/webrtc_peer.h"
#include "test_registry.h"

#include <QTest>

namespace {

const QString kTwoLineOffer = QStringLiteral(
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE audio0 video1\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio0\r\na=sendonly\r\na=msid:webrtctransceiver0 a1\r\na=ssrc:1 msid:webrtctransceiver0 a1\r\na=ssrc:1 cname:x\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:video1\r\na=sendonly\r\n");

} // namespace

class WebRtcPeerSdpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void msidsNameEachTrack()
    {
        const QString sdp = WebRtcPeer::withMsids(kTwoLineOffer, {{QStringLiteral("audio0"), QStringLiteral("PA_1 TR_local_1")}, {QStringLiteral("video1"), QStringLiteral("PA_1 TR_local_2")}});
        QCOMPARE(WebRtcPeer::msidOf(sdp, QStringLiteral("audio0")), QStringLiteral("PA_1 TR_local_1"));
        QCOMPARE(WebRtcPeer::msidOf(sdp, QStringLiteral("video1")), QStringLiteral("PA_1 TR_local_2"));
        QVERIFY(!sdp.contains(QStringLiteral("webrtctransceiver0")));
        QCOMPARE(sdp.count(QStringLiteral("a=msid:")), 2);
        QVERIFY(sdp.contains(QStringLiteral("a=ssrc:1 cname:x\r\n")));
        QVERIFY(sdp.startsWith(QStringLiteral("v=0\r\n")));
        // A line not named keeps what it had; an unknown mid has none.
        const QString untouched = WebRtcPeer::withMsids(kTwoLineOffer, {});
        QCOMPARE(WebRtcPeer::msidOf(untouched, QStringLiteral("audio0")), QStringLiteral("webrtctransceiver0 a1"));
        QCOMPARE(WebRtcPeer::msidOf(untouched, QStringLiteral("video1")), QString());
        QCOMPARE(WebRtcPeer::msidOf(untouched, QStringLiteral("data2")), QString());
    }

    void turnServerUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QString>("expected");
        QTest::newRow("udp") << "turn:127.0.0.1:3478?transport=udp" << "7" << "stand-turn" << "turn://7:stand-turn@127.0.0.1:3478?transport=udp";
        QTest::newRow("tls") << "turns:turn.example:443?transport=tcp" << "u" << "p" << "turns://u:p@turn.example:443?transport=tcp";
        QTest::newRow("credentials that would break the url") << "turn:h:3478" << "a@b:c" << "p/w@d:" << "turn://a%40b%3Ac:p%2Fw%40d%3A@h:3478";
    }
    void turnServerUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, username);
        QFETCH(QString, credential);
        QFETCH(QString, expected);
        QCOMPARE(WebRtcPeer::turnServerUri(url, username, credential), expected);
    }
};

CORVESSA_TEST(WebRtcPeerSdpTest)
#include "tst_webrtc_peer_sdp.moc"
