/*
 * Runs the shared media room contract against the in-process fake, and checks which kind of room
 * the factory picks for a url. The driver owns one hub, passes its address to the factory when a
 * room is made, and turns each remote action into a call on that same hub, so the local room and
 * the scripted far side meet there. The factory test stands apart: it uses a hub of its own, and
 * its expected outcomes depend on whether CORVESSA_REAL_MEDIA_BUILT is defined.
 */
#include "media_room_contract.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/fake_media_room.h"
#include "platform/media_room/media_room_factory.h"
#include "test_registry.h"

#ifdef CORVESSA_REAL_MEDIA_BUILT
#include "platform/media_room/livekit/livekit_media_room.h"
#endif

namespace {

// The far side of fake rooms: the hub's scripts.
class FakeMediaRoomDriver final : public MediaRoomDriver {
public:
    // Goes through the factory with a fake url instead of constructing the fake directly, so the
    // contract tests depend on the factory's choice as well.
    std::unique_ptr<MediaRoom> makeRoom() override { return MediaRoomFactory(&_hub).create(url(QStringLiteral("any"))); }
    QString url(const QString &room) const override { return QStringLiteral("fake://127.0.0.1:8787/") + room; }
    // The room name is ignored: identity "u1" and name "Ada" give "fake:u1:Ada". The two-argument
    // arg() fills both places in one pass, so a "%2" inside the identity is not replaced.
    QString token(const QString &, const QString &identity, const QString &name) const override { return QStringLiteral("fake:%1:%2").arg(identity, name); }
    void remoteJoins(const QString &room, const QString &identity, const QString &name) override { _hub.join(room, identity, name); }
    void remoteLeaves(const QString &room, const QString &identity) override { _hub.leave(room, identity); }
    void remotePublishes(const QString &room, const QString &identity, MediaTrackSource source) override { _hub.publish(room, identity, source); }
    void remoteUnpublishes(const QString &room, const QString &identity, MediaTrackSource source) override { _hub.unpublish(room, identity, source); }
    void remoteMutes(const QString &room, const QString &identity, MediaTrackSource source, bool muted) override { _hub.setMuted(room, identity, source, muted); }
    void remoteSpeaks(const QString &room, const QString &identity, double level) override { _hub.setAudioLevel(room, identity, level); }
    void remoteSendsData(const QString &room, const QString &identity, const QByteArray &data) override { _hub.sendData(room, identity, data); }
    void remoteSendsFrame(const QString &room, const QString &identity, MediaTrackSource source, const QColor &colour) override
    {
        _hub.sendVideoFrame(room, identity, source, colour);
    }
    void interrupt(const QString &room) override { _hub.interrupt(room); }
    void restore(const QString &room) override { _hub.restore(room); }
    void drop(const QString &room, MediaDisconnectReason reason) override { _hub.drop(room, reason); }
    void refuseNextConnect(const QString &room, const QString &error) override { _hub.failNextConnect(room, error); }
    // The failure is set per source on the hub and names no room, unlike the calls above.
    void failDevice(MediaTrackSource source, const QString &error) override { _hub.failDevice(source, error); }

private:
    FakeMediaHub _hub;
};

} // namespace

// The media room contract on the fake room.
class FakeMediaRoomContractTest : public MediaRoomContract {
    Q_OBJECT
protected:
    // A new driver brings a new hub, so nothing scripted through one driver carries over to the
    // next.
    std::unique_ptr<MediaRoomDriver> makeDriver() override { return std::make_unique<FakeMediaRoomDriver>(); }

private Q_SLOTS:
    // Which room a url asks for: fake ones here, the real one only in a build that has it.
    void theFactoryChoosesByTheUrl_data()
    {
        // An empty failure means that creation must succeed, and then real tells which kind is
        // due. Otherwise failure is the exact message to expect.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("real");
        QTest::addColumn<QString>("failure");
#ifdef CORVESSA_REAL_MEDIA_BUILT
        // Left null, which isEmpty() also accepts, so the websocket rows expect a room here and an
        // exception in the other build.
        const QString realFailure;
#else
        const QString realFailure = QStringLiteral("Real media rooms are not built in (configure with -DCORVESSA_REAL_MEDIA=ON)");
#endif
        QTest::newRow("fake, in process") << "fake:call_5" << false << "";
        QTest::newRow("fake, through the stand-in") << "fake://127.0.0.1:8787/call_5" << false << "";
        QTest::newRow("websocket") << "wss://media.example/rtc" << true << realFailure;
        QTest::newRow("plain websocket") << "ws://127.0.0.1:7880" << true << realFailure;
        // The message repeats the url in full. The false in real plays no part when the factory
        // throws, because the kind is checked only after a room was returned.
        QTest::newRow("other") << "http://x/y" << false << "Unsupported media room url: http://x/y";
    }
    void theFactoryChoosesByTheUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, real);
        QFETCH(QString, failure);
        // Declared outside the try block, so the hub outlives the room made from it.
        FakeMediaHub hub;
        try {
            std::unique_ptr<MediaRoom> room = MediaRoomFactory(&hub).create(url);
            QVERIFY(failure.isEmpty());
#ifdef CORVESSA_REAL_MEDIA_BUILT
            // The class is known only in this build. The return keeps a real room away from the
            // fake checks below.
            if (real) {
                QVERIFY(qobject_cast<LiveKitMediaRoom *>(room.get()));
                return;
            }
#endif
            // Without real rooms, a websocket row should have thrown already, so arriving here
            // with real set is a failure.
            QVERIFY(!real);
            QVERIFY(qobject_cast<FakeMediaRoom *>(room.get()));
        } catch (const MediaRoomException &e) {
            // Catches a refusal in a row that expected a room, before the texts are compared.
            QVERIFY(!failure.isEmpty());
            QCOMPARE(e.message(), failure);
        }
    }
};

CORVESSA_TEST(FakeMediaRoomContractTest)
#include "tst_media_room_contract.moc"
