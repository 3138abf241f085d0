/*
 * Holds the tests a media room must pass whatever implements it. A subclass supplies a driver and
 * inherits the test slots, which QTest runs on it. For each run, init makes a driver and a room
 * name; the test opens its own rooms through the driver, lets the driver act as the other people,
 * the server or the devices, and reads the outcome from signals and participant lists. Checks that
 * retry cover what reaches a room through the event loop, while plain comparisons state what must
 * already hold at that point. The driver goes in cleanup, after the rooms the test held as locals.
 */
#pragma once

#include "platform/media_room/media_room.h"
#include "platform/media_room/video_frame_sink.h"
#include "test_support.h"

#include <QColor>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Makes media rooms of one kind and plays the far side of them: the people in a room, their
// tracks, data and frames, the connection and the devices. The fake rooms have one on a
// FakeMediaHub; the real room brings its own against a media server.
class MediaRoomDriver {
public:
    // Virtual because drivers are deleted through a base class pointer, the unique_ptr that
    // makeDriver returns.
    virtual ~MediaRoomDriver() = default;
    // Hands over a room that is not connected yet; the caller owns it and connects it with url()
    // and token().
    [[nodiscard]] virtual std::unique_ptr<MediaRoom> makeRoom() = 0;
    [[nodiscard]] virtual QString url(const QString &room) const = 0;
    // The token is what tells a room who it is: connect takes no identity or name of its own, yet
    // the local participant must show both.
    [[nodiscard]] virtual QString token(const QString &room, const QString &identity, const QString &name) const = 0;
    // Must also work while none of this side's rooms is connected:
    // connectingShowsWhoIsThereInOrder fills the room first and connects afterwards.
    virtual void remoteJoins(const QString &room, const QString &identity, const QString &name) = 0;
    // Tests call this while the person still has a track published, so the room has to report the
    // lost track without a remoteUnpublishes before it.
    virtual void remoteLeaves(const QString &room, const QString &identity) = 0;
    virtual void remotePublishes(const QString &room, const QString &identity, MediaTrackSource source) = 0;
    virtual void remoteUnpublishes(const QString &room, const QString &identity, MediaTrackSource source) = 0;
    virtual void remoteMutes(const QString &room, const QString &identity, MediaTrackSource source, bool muted) = 0;
    // The tests use two levels: 0.8 has to count as speaking and 0 has to end it. Where the
    // threshold lies between them is left open.
    virtual void remoteSpeaks(const QString &room, const QString &identity, double level) = 0;
    virtual void remoteSendsData(const QString &room, const QString &identity, const QByteArray &data) = 0;
    // The whole picture should have the one colour, since the test samples just its middle pixel.
    virtual void remoteSendsFrame(const QString &room, const QString &identity, MediaTrackSource source, const QColor &colour) = 0;
    // A break the room is expected to survive: it goes to Reconnecting and stays there until
    // restore. With drop, by contrast, the room ends up Disconnected.
    virtual void interrupt(const QString &room) = 0;
    virtual void restore(const QString &room) = 0;
    // The reason given here must come out unchanged in the room's disconnected signal.
    virtual void drop(const QString &room, MediaDisconnectReason reason) = 0;
    // Applies to one attempt: the connect after the refused one has to succeed without any call to
    // lift the refusal.
    virtual void refuseNextConnect(const QString &room, const QString &error) = 0;
    // Makes switching this source on fail with the error; an empty error lifts the failure again.
    virtual void failDevice(MediaTrackSource source, const QString &error) = 0;
};

// Lets localSwitches_data put the source in a test column, whose values are stored by metatype.
// The macro specialises a template, so it stands at global scope, ahead of the class that uses it.
Q_DECLARE_METATYPE(MediaTrackSource)

// What every media room does, whatever is behind it. A subclass names the driver; each test
// makes its own rooms in a room of its own.
class MediaRoomContract : public QObject {
    Q_OBJECT
protected:
    // Called by init before each test and each data row, so it must return a new driver every
    // time; the contract owns the result.
    [[nodiscard]] virtual std::unique_ptr<MediaRoomDriver> makeDriver() = 0;

private:
    std::unique_ptr<MediaRoomDriver> _driver;
    // Never reset, so a data row also gets a number of its own and no two runs of one test object
    // share a room name.
    int _roomNumber = 0;
    QString _room;

    // Returns a room that has finished connecting, so callers can use it at once. A refused
    // connect throws out of here instead of returning a room that isn't connected.
    std::unique_ptr<MediaRoom> connected(const QString &identity, const QString &name = {})
    {
        std::unique_ptr<MediaRoom> room = _driver->makeRoom();
        await(room->connect(_driver->url(_room), _driver->token(_room, identity, name), MediaConnectOptions{}));
        return room;
    }
    // Keeps the order of the list, which lets callers check the order of the participants as well
    // as who they are.
    static QStringList identitiesOf(const QList<MediaParticipant> &participants)
    {
        QStringList found;
        for (const MediaParticipant &p : participants)
            found.append(p.identity);
        return found;
    }

private Q_SLOTS:
    void init()
    {
        _driver = makeDriver();
        // Incremented before use: the first run gets contract_1, the second contract_2.
        _room = QStringLiteral("contract_%1").arg(++_roomNumber);
    }
    // QTest calls this after a failed test too. The test function has returned by then, so its
    // local rooms are gone before the driver they came from.
    void cleanup() { _driver.reset(); }

    void connectingShowsWhoIsThereInOrder()
    {
        // Chidi (3) joins before Ben (2), so the expected order 3, 2 is the order of joining; a
        // list sorted by identity would give 2, 3 and fail.
        _driver->remoteJoins(_room, QStringLiteral("3"), QStringLiteral("Chidi"));
        _driver->remoteJoins(_room, QStringLiteral("2"), QStringLiteral("Ben"));
        std::unique_ptr<MediaRoom> room = _driver->makeRoom();
        // A spy counts from the moment it is made, so it has to exist before connect.
        QSignalSpy connectedSpy(room.get(), &MediaRoom::connected);
        QCOMPARE(room->state(), MediaRoomState::Disconnected);
        await(room->connect(_driver->url(_room), _driver->token(_room, QStringLiteral("1"), QStringLiteral("Ada")), MediaConnectOptions{}));
        QCOMPARE(room->state(), MediaRoomState::Connected);
        QCOMPARE(connectedSpy.size(), 1);
        QCOMPARE(room->localParticipant().identity, QStringLiteral("1"));
        QCOMPARE(room->localParticipant().name, QStringLiteral("Ada"));
        // Compared without retrying: the people already present must be listed by the time connect
        // completes.
        QCOMPARE(identitiesOf(room->remoteParticipants()), (QStringList{"3", "2"}));
        QCOMPARE(room->remoteParticipants().first().name, QStringLiteral("Chidi"));
        // setVideoSink finds a participant by sid, so an empty one would leave that person's video
        // out of reach.
        QVERIFY(!room->remoteParticipants().first().sid.isEmpty());
    }

    void peopleComeAndGo()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        QSignalSpy joined(room.get(), &MediaRoom::participantConnected);
        QSignalSpy left(room.get(), &MediaRoom::participantDisconnected);
        QSignalSpy changed(room.get(), &MediaRoom::changed);
        QSignalSpy subscribed(room.get(), &MediaRoom::trackSubscribed);
        QSignalSpy unsubscribed(room.get(), &MediaRoom::trackUnsubscribed);
        _driver->remoteJoins(_room, QStringLiteral("3"), QStringLiteral("Chidi"));
        QTRY_COMPARE(joined.size(), 1);
        QCOMPARE(joined.first().first().value<MediaParticipant>().identity, QStringLiteral("3"));
        _driver->remotePublishes(_room, QStringLiteral("3"), MediaTrackSource::Microphone);
        QTRY_COMPARE(subscribed.size(), 1);
        // What they sent goes with them, before they do.
        qsizetype unsubscribedAsTheyLeft = -1;
        // Notes how many tracks had been unsubscribed at the moment the person left. The right
        // order gives 1; leaving first would give 0, and -1 would mean this never ran. Comparing
        // the two spies afterwards could not tell the order.
        QObject::connect(room.get(), &MediaRoom::participantDisconnected, room.get(), [&] { unsubscribedAsTheyLeft = unsubscribed.size(); });
        _driver->remoteLeaves(_room, QStringLiteral("3"));
        QTRY_COMPARE(left.size(), 1);
        QCOMPARE(unsubscribedAsTheyLeft, 1);
        // The signal carries the publication as its second argument, hence index 1.
        QCOMPARE(unsubscribed.first().at(1).value<MediaTrackPublication>().source, MediaTrackSource::Microphone);
        QVERIFY(room->remoteParticipants().isEmpty());
        // Joining, publishing and leaving make three events, but just two signals are required, so
        // a room may announce some of them together.
        QVERIFY(changed.size() >= 2);
        // Two rooms of this side in one room see each other.
        std::unique_ptr<MediaRoom> second = connected(QStringLiteral("9"), QStringLiteral("Second"));
        // The first room learns of the newcomer through an event and needs the retry; the second
        // knows who is there once its connect is done.
        QTRY_COMPARE(identitiesOf(room->remoteParticipants()), QStringList{"9"});
        QCOMPARE(identitiesOf(second->remoteParticipants()), QStringList{"1"});
        await(second->disconnect());
        QTRY_VERIFY(room->remoteParticipants().isEmpty());
    }

    void remoteTracksBySource()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        _driver->remoteJoins(_room, QStringLiteral("3"), QStringLiteral("Chidi"));
        QSignalSpy published(room.get(), &MediaRoom::trackPublished);
        QSignalSpy subscribed(room.get(), &MediaRoom::trackSubscribed);
        QSignalSpy muted(room.get(), &MediaRoom::trackMuted);
        QSignalSpy unsubscribed(room.get(), &MediaRoom::trackUnsubscribed);
        QSignalSpy unpublished(room.get(), &MediaRoom::trackUnpublished);
        _driver->remotePublishes(_room, QStringLiteral("3"), MediaTrackSource::Camera);
        QTRY_COMPARE(subscribed.size(), 1);
        // Checked without a wait, because the publication has to be announced no later than the
        // subscription to it.
        QCOMPARE(published.size(), 1);
        // This is a copy taken now. A later mute doesn't show in it, which is why the checks below
        // ask the room for the publication again.
        const std::optional<MediaTrackPublication> camera = room->remoteParticipants().first().publication(MediaTrackSource::Camera);
        QVERIFY(camera);
        QCOMPARE(camera->kind, MediaTrackKind::Video);
        QVERIFY(!camera->muted);
        QVERIFY(camera->subscribed);
        QVERIFY(!room->remoteParticipants().first().publication(MediaTrackSource::Microphone));
        _driver->remoteMutes(_room, QStringLiteral("3"), MediaTrackSource::Camera, true);
        QTRY_COMPARE(muted.size(), 1);
        QVERIFY(room->remoteParticipants().first().publication(MediaTrackSource::Camera)->muted);
        _driver->remoteUnpublishes(_room, QStringLiteral("3"), MediaTrackSource::Camera);
        QTRY_COMPARE(unpublished.size(), 1);
        // By the time the track is reported unpublished, its unsubscription must have been
        // reported as well.
        QCOMPARE(unsubscribed.size(), 1);
        QVERIFY(!room->remoteParticipants().first().publication(MediaTrackSource::Camera));
    }

    void levels()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        _driver->remoteJoins(_room, QStringLiteral("3"), {});
        _driver->remoteSpeaks(_room, QStringLiteral("3"), 0.8);
        // The join was not waited for, so the list may still be empty; testing that first keeps
        // first() from being called on an empty list.
        QTRY_VERIFY(!room->remoteParticipants().isEmpty() && room->remoteParticipants().first().isSpeaking);
        _driver->remoteSpeaks(_room, QStringLiteral("3"), 0);
        QTRY_VERIFY(!room->remoteParticipants().first().isSpeaking);
    }

    void localSwitches_data()
    {
        QTest::addColumn<MediaTrackSource>("source");
        // Says what switching off does: the microphone and camera stay published but muted, while
        // a screen share is taken down altogether.
        QTest::addColumn<bool>("offUnpublishes");
        QTest::newRow("microphone") << MediaTrackSource::Microphone << false;
        QTest::newRow("camera") << MediaTrackSource::Camera << false;
        QTest::newRow("screen share") << MediaTrackSource::ScreenShare << true;
    }
    void localSwitches()
    {
        QFETCH(MediaTrackSource, source);
        QFETCH(bool, offUnpublishes);
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        // Connects second, so it already lists the first room's participant, and the first() calls
        // on its list below have something to return.
        std::unique_ptr<MediaRoom> other = connected(QStringLiteral("2"));
        if (source == MediaTrackSource::ScreenShare && room->screenShareSources().isEmpty())
            QSKIP("This display has no screen or window to share");
        QSignalSpy localPublished(room.get(), &MediaRoom::localTrackPublished);
        // Gives the three switches one shape, so the steps below are the same for each row.
        const auto setEnabled = [&room, source](bool on) -> QCoro::Task<> {
            if (source == MediaTrackSource::Microphone)
                return room->setMicrophoneEnabled(on);
            if (source == MediaTrackSource::Camera)
                return room->setCameraEnabled(on);
            // Sharing needs the id of a screen or window, and the first one offered is used;
            // switching off passes none.
            return room->setScreenShareEnabled(on, on ? std::optional<QString>(room->screenShareSources().value(0).id) : std::nullopt);
        };
        // A device that fails must make the switch throw and leave nothing published, not even a
        // muted track.
        _driver->failDevice(source, QStringLiteral("No device"));
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, await(setEnabled(true)));
        QVERIFY(!room->localParticipant().publication(source));
        _driver->failDevice(source, {});
        await(setEnabled(true));
        // The spy was there during the failed attempt too, so a count of 1 also shows that the
        // failure announced no track.
        QCOMPARE(localPublished.size(), 1);
        QVERIFY(!room->localParticipant().publication(source)->muted);
        QTRY_VERIFY(other->remoteParticipants().first().publication(source).has_value());
        await(setEnabled(false));
        if (offUnpublishes) {
            QVERIFY(!room->localParticipant().publication(source));
            QTRY_VERIFY(!other->remoteParticipants().first().publication(source));
        } else {
            QVERIFY(room->localParticipant().publication(source)->muted);
            QTRY_VERIFY(other->remoteParticipants().first().publication(source)->muted);
        }
    }

    void dataBothWays()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        std::unique_ptr<MediaRoom> other = connected(QStringLiteral("2"));
        _driver->remoteJoins(_room, QStringLiteral("3"), {});
        QSignalSpy received(room.get(), &MediaRoom::dataReceived);
        QSignalSpy otherReceived(other.get(), &MediaRoom::dataReceived);
        _driver->remoteSendsData(_room, QStringLiteral("3"), "VIDEO_UPGRADE_REQUEST:Chidi");
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().at(0).toByteArray(), QByteArray("VIDEO_UPGRADE_REQUEST:Chidi"));
        QCOMPARE(received.first().at(1).value<std::optional<MediaParticipant>>()->identity, QStringLiteral("3"));
        await(room->publishData("VIDEO_UPGRADE_ACCEPTED"));
        // Two messages by now: Chidi's request went to everyone in the room, this one included,
        // and the acceptance follows it. That is why the checks below read the last entry.
        QTRY_COMPARE(otherReceived.size(), 2);
        QCOMPARE(otherReceived.last().at(0).toByteArray(), QByteArray("VIDEO_UPGRADE_ACCEPTED"));
        QCOMPARE(otherReceived.last().at(1).value<std::optional<MediaParticipant>>()->identity, QStringLiteral("1"));
        // Read after the other room has the message; the 1 is still Chidi's request.
        QCOMPARE(received.size(), 1); // never back to the sender
    }

    void theConnectionMoves()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        _driver->remoteJoins(_room, QStringLiteral("3"), {});
        // Publishes a microphone before the break, so there is a track to mute while the
        // connection is away.
        await(room->setMicrophoneEnabled(true));
        QSignalSpy reconnecting(room.get(), &MediaRoom::reconnecting);
        QSignalSpy reconnected(room.get(), &MediaRoom::reconnected);
        QSignalSpy disconnected(room.get(), &MediaRoom::disconnected);
        _driver->interrupt(_room);
        QTRY_COMPARE(room->state(), MediaRoomState::Reconnecting);
        QCOMPARE(reconnecting.size(), 1);
        // A mute meanwhile holds once the connection is back.
        await(room->setMicrophoneEnabled(false));
        _driver->restore(_room);
        QTRY_COMPARE(room->state(), MediaRoomState::Connected);
        QCOMPARE(reconnected.size(), 1);
        // Reads the publication afresh on each retry, and the check below tests that it exists
        // before looking at its muted flag.
        const auto microphone = [&room] { return room->localParticipant().publication(MediaTrackSource::Microphone); };
        QTRY_VERIFY(microphone() && microphone()->muted);
        _driver->drop(_room, MediaDisconnectReason::ServerShutdown);
        QTRY_COMPARE(room->state(), MediaRoomState::Disconnected);
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(disconnected.first().first().value<MediaDisconnectReason>(), MediaDisconnectReason::ServerShutdown);
        // Nobody may stay listed after a drop, although Chidi never left the room himself.
        QVERIFY(room->remoteParticipants().isEmpty());
    }

    void aRefusedConnect()
    {
        _driver->refuseNextConnect(_room, QStringLiteral("unauthorized"));
        std::unique_ptr<MediaRoom> room = _driver->makeRoom();
        QSignalSpy disconnected(room.get(), &MediaRoom::disconnected);
        // A refusal shows twice: connect throws to its caller, and disconnected is emitted once
        // with JoinFailure, even though the room was never connected.
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, await(room->connect(_driver->url(_room), _driver->token(_room, QStringLiteral("1"), {}), {})));
        QCOMPARE(room->state(), MediaRoomState::Disconnected);
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(disconnected.first().first().value<MediaDisconnectReason>(), MediaDisconnectReason::JoinFailure);
        // The next connect goes through.
        await(room->connect(_driver->url(_room), _driver->token(_room, QStringLiteral("1"), {}), {}));
        QCOMPARE(room->state(), MediaRoomState::Connected);
    }

    void leavingAndReleasing()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        std::unique_ptr<MediaRoom> other = connected(QStringLiteral("2"));
        QSignalSpy disconnected(room.get(), &MediaRoom::disconnected);
        QSignalSpy otherLeft(other.get(), &MediaRoom::participantDisconnected);
        await(room->disconnect());
        QCOMPARE(room->state(), MediaRoomState::Disconnected);
        QCOMPARE(disconnected.first().first().value<MediaDisconnectReason>(), MediaDisconnectReason::ClientInitiated);
        QTRY_COMPARE(otherLeft.size(), 1);
        // Leaving a room already left must neither throw nor emit disconnected again, so the count
        // stays at 1.
        await(room->disconnect()); // nothing more
        QCOMPARE(disconnected.size(), 1);
        room->release();
        // Releasing twice is allowed. After it the room is finished: connecting and sending data
        // both throw.
        room->release();
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, await(room->connect(_driver->url(_room), _driver->token(_room, QStringLiteral("1"), {}), {})));
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, await(room->publishData("x")));
    }

    void audioOutputs()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        const QList<MediaAudioOutput> outputs = room->audioOutputs();
        QVERIFY(!outputs.isEmpty());
        // Takes the last output, which differs from the first wherever the device list has more
        // than one.
        await(room->setAudioOutput(outputs.last().id));
        QCOMPARE(room->audioOutput(), outputs.last().id);
        // An unknown id must throw and leave the earlier choice in place, as the next line checks.
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, await(room->setAudioOutput(QStringLiteral("no-such-output"))));
        QCOMPARE(room->audioOutput(), outputs.last().id);
    }

    void videoReachesItsSink()
    {
        std::unique_ptr<MediaRoom> room = connected(QStringLiteral("1"));
        _driver->remoteJoins(_room, QStringLiteral("3"), {});
        _driver->remotePublishes(_room, QStringLiteral("3"), MediaTrackSource::Camera);
        // The sid for the sink comes from the participant list, so both the person and the camera
        // have to be there first.
        QTRY_VERIFY(!room->remoteParticipants().isEmpty() && room->remoteParticipants().first().publication(MediaTrackSource::Camera));
        VideoFrameSink sink;
        QSignalSpy frames(&sink, &VideoFrameSink::frameChanged);
        room->setVideoSink(room->remoteParticipants().first().sid, MediaTrackSource::Camera, &sink);
        _driver->remoteSendsFrame(_room, QStringLiteral("3"), MediaTrackSource::Camera, QColor(0x20, 0xc0, 0x40));
        // A live camera's earlier pictures may still be on their way: the colour follows them.
        const auto middle = [&sink] {
            const QImage image = sink.frame();
            // Before the first picture the frame is null and has no pixel to read; 0 stands in for
            // it, which is far from the green awaited, so the retry goes on.
            return image.isNull() ? QRgb(0) : image.pixel(image.width() / 2, image.height() / 2);
        };
        // Close is enough, within a tolerance of 8, because video coding can shift a colour
        // slightly.
        QTRY_VERIFY2(nearColour(middle(), qRgb(0x20, 0xc0, 0x40), 8), qPrintable(QColor(middle()).name()));
        // Another source, or no sink, gets nothing.
        room->setVideoSink(room->remoteParticipants().first().sid, MediaTrackSource::Camera, nullptr);
        // Counted after the sink is detached, so pictures that arrived earlier don't matter.
        const qsizetype seen = frames.size();
        _driver->remoteSendsFrame(_room, QStringLiteral("3"), MediaTrackSource::Camera, Qt::red);
        // That nothing arrives can't be waited for with a retry, so the event loop runs for 20 ms
        // to give a stray red frame time to show up.
        QTest::qWait(20);
        QCOMPARE(frames.size(), seen);
    }
};
