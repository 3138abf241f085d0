// The signalling wire as a LiveKit server writes and reads it: every server message this client
// handles, built with the protocol's own field numbers, reads back as the room's types (ICE
// servers with their credentials, both peer connections' candidates, muted publications, who
// left); every request the client writes reads back on the server's side; cut or foreign frames
// read as nothing, so the socket can skip them.
#include "livekit_signal.pb.h"
#include "platform/media_room/livekit/livekit_signal_client.h"
#include "platform/media_room/livekit/livekit_signal_codec.h"
#include "test_registry.h"

#include <QTest>

namespace lk = corvessa::livekit;

namespace {

// Serialized messages may contain zero bytes. Going through std::string keeps the length, so
// nothing is cut at the first of them.
QByteArray wireFrame(const google::protobuf::MessageLite &message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

// There is no default case, so a compiler that checks switches can point out a newly added kind.
// The return after the switch is reached only by a value outside the enum.
QString kindName(MediaTrackKind kind)
{
    switch (kind) {
    case MediaTrackKind::Audio: return QStringLiteral("audio");
    case MediaTrackKind::Video: return QStringLiteral("video");
    case MediaTrackKind::Data: return QStringLiteral("data");
    }
    return {};
}

// These words appear literally in the expected texts of the rows, for example "screen" for
// ScreenShare, so changing one means changing the rows too.
QString sourceName(MediaTrackSource source)
{
    switch (source) {
    case MediaTrackSource::Camera: return QStringLiteral("camera");
    case MediaTrackSource::Microphone: return QStringLiteral("microphone");
    case MediaTrackSource::ScreenShare: return QStringLiteral("screen");
    case MediaTrackSource::ScreenShareAudio: return QStringLiteral("screen-audio");
    case MediaTrackSource::Unknown: return QStringLiteral("unknown");
    }
    return {};
}

// The mute mark brings its own leading space and follows the source directly, so an unmuted track
// ends without a trailing blank: "TR_1 audio microphone muted" against "TR_2 video camera".
QString describeTrack(const MediaTrackPublication &track)
{
    return QStringLiteral("%1 %2 %3%4").arg(track.sid, kindName(track.kind), sourceName(track.source), track.muted ? QStringLiteral(" muted") : QString());
}

// The brackets are written even without publications, so "PA_3 3 Chidi Test []" shows that no
// tracks were read, which a missing part would leave unclear.
QString describeParticipant(const MediaParticipant &p)
{
    QStringList tracks;
    for (const MediaTrackPublication &track : p.publications)
        tracks.append(describeTrack(track));
    return QStringLiteral("%1 %2 %3 [%4]").arg(p.sid, p.identity, p.name, tracks.join(QStringLiteral(", ")));
}

// Keeps the order of the list, so a row also fails when participants are read in a different order
// from the one they were written in.
QString describeParticipants(const QList<MediaParticipant> &participants)
{
    QStringList out;
    for (const MediaParticipant &p : participants)
        out.append(describeParticipant(p));
    return out.join(QStringLiteral("; "));
}

// Everything except Subscriber is named publisher, so only the subscriber rows prove that the
// target was really read.
QString targetName(LiveKitSignalTarget target)
{
    return target == LiveKitSignalTarget::Subscriber ? QStringLiteral("subscriber") : QStringLiteral("publisher");
}

// One line that says everything the client read from a frame.
QString describeResponse(const std::optional<LiveKitSignalResponse> &response)
{
    // No value means the frame could not be parsed. A frame that parses but holds nothing the
    // client handles has a value of kind Unknown, and the rows keep the two apart.
    if (!response)
        return QStringLiteral("unreadable");
    using Kind = LiveKitSignalResponse::Kind;
    // Each case takes the payload type that belongs to its kind. std::get throws when the variant
    // holds another type, so a decoder that pairs a kind with the wrong payload fails the row as
    // well.
    const auto &payload = response->payload;
    switch (response->kind) {
    case Kind::Join: {
        const auto &join = std::get<LiveKitJoin>(payload);
        QStringList ice;
        // Username and credential are printed only when they are set, so a STUN server without
        // them shows just its URL and an invented empty credential would be noticed.
        for (const MediaIceServer &server : join.iceServers)
            ice.append(server.urls.join(u',') + (server.username ? QStringLiteral(" user=") + *server.username : QString())
                       + (server.credential ? QStringLiteral(" credential=") + *server.credential : QString()));
        // The first arg() call fills %1 to %6 with texts in one pass. Each number then takes the
        // lowest marker left, the interval %7 and the timeout %8, so the order of the calls
        // matters.
        return QStringLiteral("join %1 (%2) as %3; others: %4; ice: %5; %6; ping %7 s / %8 s")
            .arg(join.roomName, join.roomSid, describeParticipant(join.participant), describeParticipants(join.otherParticipants), ice.join(QStringLiteral(" | ")),
                 join.subscriberPrimary ? QStringLiteral("subscriber primary") : QStringLiteral("publisher primary"))
            .arg(join.pingIntervalS)
            .arg(join.pingTimeoutS);
    }
    // The first word comes from the kind and the second from the description's own type field,
    // hence "answer answer v=0 answer". Offers share this payload type, so printing both shows a
    // mix-up of either.
    case Kind::Answer: return QStringLiteral("answer ") + std::get<LiveKitSessionDescription>(payload).type + u' ' + std::get<LiveKitSessionDescription>(payload).sdp;
    case Kind::Offer: return QStringLiteral("offer ") + std::get<LiveKitSessionDescription>(payload).type + u' ' + std::get<LiveKitSessionDescription>(payload).sdp;
    case Kind::Trickle: {
        const auto &trickle = std::get<LiveKitTrickle>(payload);
        return QStringLiteral("trickle %1 %2").arg(targetName(trickle.target), trickle.candidateInit);
    }
    case Kind::Update: {
        const auto &update = std::get<LiveKitParticipantUpdate>(payload);
        // Both lists are always printed, so a participant sorted into the wrong one changes the
        // line in two places.
        return QStringLiteral("update present: %1; departed: %2").arg(describeParticipants(update.present), describeParticipants(update.departed));
    }
    case Kind::TrackPublished: {
        const auto &published = std::get<LiveKitTrackPublished>(payload);
        return QStringLiteral("published %1 as %2 \"%3\"").arg(published.cid, describeTrack(published.track), published.name);
    }
    // The payload is a bare QString here and for RefreshToken, so only the kind tells a track's
    // sid from a token.
    case Kind::TrackUnpublished: return QStringLiteral("unpublished ") + std::get<QString>(payload);
    case Kind::Leave: {
        const auto &leave = std::get<LiveKitLeave>(payload);
        return QStringLiteral("leave %1%2").arg(mediaDisconnectReasonName(leave.reason), leave.canReconnect ? QStringLiteral(", may reconnect") : QString());
    }
    case Kind::Mute: {
        const auto &mute = std::get<LiveKitMute>(payload);
        return QStringLiteral("mute %1 %2").arg(mute.trackSid, mute.muted ? QStringLiteral("on") : QStringLiteral("off"));
    }
    case Kind::RefreshToken: return QStringLiteral("refresh ") + std::get<QString>(payload);
    case Kind::Pong: return QStringLiteral("pong %1").arg(std::get<qint64>(payload));
    case Kind::Unknown: return QStringLiteral("unknown");
    }
    return {};
}

// One line that says everything the server read from a request.
QString describeRequest(const QByteArray &frame)
{
    lk::SignalRequest request;
    // Parses with the generated protobuf class and not with the client's codec, so a mistake made
    // in both directions of the codec cannot cancel itself out.
    if (!request.ParseFromArray(frame.constData(), static_cast<int>(frame.size())))
        return QStringLiteral("unreadable");
    const auto text = [](const std::string &s) { return QString::fromStdString(s); };
    switch (request.message_case()) {
    case lk::SignalRequest::kOffer: return QStringLiteral("offer %1 %2").arg(text(request.offer().type()), text(request.offer().sdp()));
    case lk::SignalRequest::kAnswer: return QStringLiteral("answer %1 %2").arg(text(request.answer().type()), text(request.answer().sdp()));
    case lk::SignalRequest::kTrickle:
        return QStringLiteral("trickle %1 %2").arg(request.trickle().target() == lk::SUBSCRIBER ? QStringLiteral("subscriber") : QStringLiteral("publisher"),
                                                   text(request.trickle().candidateinit()));
    case lk::SignalRequest::kAddTrack: {
        const lk::AddTrackRequest &add = request.add_track();
        // Type and source are printed as wire numbers, which tests how the client's enums map to
        // the protocol's. The two flags follow the size with no separator and show only when set,
        // as in "0x0 muted no-dtx" for a size of 0 by 0.
        return QStringLiteral("add_track %1 \"%2\" type %3 source %4 %5x%6%7%8")
            .arg(text(add.cid()), text(add.name()))
            .arg(int(add.type()))
            .arg(int(add.source()))
            .arg(add.width())
            .arg(add.height())
            .arg(add.muted() ? QStringLiteral(" muted") : QString(), add.disable_dtx() ? QStringLiteral(" no-dtx") : QString());
    }
    case lk::SignalRequest::kMute: return QStringLiteral("mute %1 %2").arg(text(request.mute().sid()), request.mute().muted() ? QStringLiteral("on") : QStringLiteral("off"));
    case lk::SignalRequest::kLeave: return QStringLiteral("leave reason %1").arg(int(request.leave().reason()));
    case lk::SignalRequest::kPing: return QStringLiteral("ping %1").arg(request.ping());
    // Reached when the bytes parse but none of the requests known here is set, which differs from
    // "unreadable" above.
    case lk::SignalRequest::MESSAGE_NOT_SET: return QStringLiteral("unknown");
    }
    return {};
}

// Marks the participant as active. A row that needs someone who has left must set the state again
// after this call, or it will be overwritten.
void fillParticipant(lk::ParticipantInfo *info, const char *sid, const char *identity, const char *name)
{
    info->set_sid(sid);
    info->set_identity(identity);
    info->set_name(name);
    info->set_state(lk::ParticipantInfo::ACTIVE);
}

// The new track belongs to the participant message and goes to the end of its list, so the order
// of these calls is the order in the expected text.
void addTrack(lk::ParticipantInfo *info, const char *sid, lk::TrackType type, lk::TrackSource source, bool muted)
{
    lk::TrackInfo *track = info->add_tracks();
    track->set_sid(sid);
    track->set_type(type);
    track->set_source(source);
    track->set_muted(muted);
}

// Builds one join that touches the harder parts together: an own participant without tracks,
// another with one muted and one open track, and ICE servers with and without credentials. The
// cut-frame rows shorten this same frame, so it must stay valid when whole.
QByteArray joinFrame()
{
    lk::SignalResponse response;
    lk::JoinResponse *join = response.mutable_join();
    join->mutable_room()->set_sid("RM_1");
    join->mutable_room()->set_name("call_7");
    fillParticipant(join->mutable_participant(), "PA_1", "1", "Ada Demo");
    lk::ParticipantInfo *ben = join->add_other_participants();
    fillParticipant(ben, "PA_2", "2", "Ben Sample");
    addTrack(ben, "TR_1", lk::AUDIO, lk::MICROPHONE, true);
    addTrack(ben, "TR_2", lk::VIDEO, lk::CAMERA, false);
    join->add_ice_servers()->add_urls("stun:stun.example:3478");
    lk::ICEServer *turn = join->add_ice_servers();
    turn->add_urls("turn:turn.example:3478?transport=udp");
    turn->add_urls("turns:turn.example:5349");
    turn->set_username("ada");
    turn->set_credential("s3cret");
    join->set_subscriber_primary(true);
    join->set_ping_interval(5);
    join->set_ping_timeout(15);
    return wireFrame(response);
}

} // namespace

// Needs neither server nor clock. The two codec tables pair a frame with one line of text, and the
// describe functions turn what was read into that line, so a failure shows the complete message
// and not just one field.
class TestLiveKitSignalCodec : public QObject {
    Q_OBJECT

private slots:
    void serverMessagesReadAsTheRoomsTypes_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("read");

        QTest::newRow("join with ICE servers and a muted other") << joinFrame()
            << "join call_7 (RM_1) as PA_1 1 Ada Demo []; others: PA_2 2 Ben Sample [TR_1 audio microphone muted, TR_2 video camera]; "
               "ice: stun:stun.example:3478 | turn:turn.example:3478?transport=udp,turns:turn.example:5349 user=ada credential=s3cret; "
               "subscriber primary; ping 5 s / 15 s";
        {
            lk::SignalResponse r;
            r.mutable_answer()->set_type("answer");
            r.mutable_answer()->set_sdp("v=0 answer");
            QTest::newRow("answer to the publisher") << wireFrame(r) << "answer answer v=0 answer";
        }
        {
            lk::SignalResponse r;
            r.mutable_offer()->set_type("offer");
            r.mutable_offer()->set_sdp("v=0 offer");
            QTest::newRow("offer to the subscriber") << wireFrame(r) << "offer offer v=0 offer";
        }
        // Both targets are tried, because a decoder that ignored the field would still get one of
        // the two right.
        for (const lk::SignalTarget target : {lk::PUBLISHER, lk::SUBSCRIBER}) {
            lk::SignalResponse r;
            r.mutable_trickle()->set_candidateinit(R"({"candidate":"candidate:1 1 UDP 1 127.0.0.1 5000 typ host","sdpMid":"0"})");
            r.mutable_trickle()->set_target(target);
            // Used for the row's tag and for the expected text, so each row names the target it
            // tests.
            const QString name = target == lk::SUBSCRIBER ? QStringLiteral("subscriber") : QStringLiteral("publisher");
            QTest::newRow(qPrintable(QStringLiteral("candidate for the ") + name)) << wireFrame(r)
                << QStringLiteral(R"(trickle %1 {"candidate":"candidate:1 1 UDP 1 127.0.0.1 5000 typ host","sdpMid":"0"})").arg(name);
        }
        {
            lk::SignalResponse r;
            lk::ParticipantInfo *ben = r.mutable_update()->add_participants();
            fillParticipant(ben, "PA_2", "2", "Ben Sample");
            addTrack(ben, "TR_1", lk::AUDIO, lk::MICROPHONE, true);
            addTrack(ben, "TR_3", lk::VIDEO, lk::SCREEN_SHARE, false);
            lk::ParticipantInfo *chidi = r.mutable_update()->add_participants();
            fillParticipant(chidi, "PA_3", "3", "Chidi Test");
            // Overrides the active state that fillParticipant() has just set. It is this state,
            // and not absence from the update, that puts a participant on the departed list.
            chidi->set_state(lk::ParticipantInfo::DISCONNECTED);
            QTest::newRow("update: a muted publication, one who left") << wireFrame(r)
                << "update present: PA_2 2 Ben Sample [TR_1 audio microphone muted, TR_3 video screen]; departed: PA_3 3 Chidi Test []";
        }
        {
            // The track's type is never set here, yet the line expects "audio". An unset enum
            // reads as value 0, which is the audio type, as "type 0" in the microphone request
            // further down also shows.
            lk::SignalResponse r;
            r.mutable_track_published()->set_cid("mic-1");
            r.mutable_track_published()->mutable_track()->set_sid("TR_9");
            r.mutable_track_published()->mutable_track()->set_name("microphone");
            r.mutable_track_published()->mutable_track()->set_source(lk::MICROPHONE);
            r.mutable_track_published()->mutable_track()->set_muted(true);
            QTest::newRow("track published") << wireFrame(r) << "published mic-1 as TR_9 audio microphone muted \"microphone\"";
        }
        {
            lk::SignalResponse r;
            r.mutable_track_unpublished()->set_track_sid("TR_9");
            QTest::newRow("track unpublished") << wireFrame(r) << "unpublished TR_9";
        }
        {
            lk::SignalResponse r;
            r.mutable_leave()->set_reason(lk::ROOM_DELETED);
            QTest::newRow("leave: room deleted") << wireFrame(r) << "leave room_deleted";
            // Reuses the message from the row above, which is already serialized and so stays
            // unchanged. The new reason replaces room_deleted, and a duplicate identity is read as
            // the client's participant_removed.
            r.mutable_leave()->set_reason(lk::DUPLICATE_IDENTITY);
            r.mutable_leave()->set_can_reconnect(true);
            QTest::newRow("leave: another connection took the identity") << wireFrame(r) << "leave participant_removed, may reconnect";
        }
        {
            lk::SignalResponse r;
            r.mutable_mute()->set_sid("TR_9");
            r.mutable_mute()->set_muted(true);
            QTest::newRow("server mutes a track") << wireFrame(r) << "mute TR_9 on";
        }
        {
            lk::SignalResponse r;
            r.set_refresh_token("eyJ.new.token");
            QTest::newRow("refreshed token") << wireFrame(r) << "refresh eyJ.new.token";
        }
        {
            lk::SignalResponse r;
            // Too large for 32 bits, so a pong narrowed anywhere on its way would come back as a
            // different number.
            r.set_pong(1'800'000'000'123);
            QTest::newRow("pong") << wireFrame(r) << "pong 1800000000123";
        }
        // Field 10 (speakers changed): a message of the protocol this client does not read.
        QTest::newRow("a message the client does not handle") << QByteArray("\x52\x00", 2) << "unknown";
        // Zero bytes are a valid protobuf message with nothing set, so this reads as unknown and
        // not as unreadable.
        QTest::newRow("empty frame") << QByteArray() << "unknown";

        const QByteArray join = joinFrame();
        // The join's length prefix still promises the full size, so both this half and the frame
        // one byte short below must be refused outright, not read as a partial join.
        QTest::newRow("join cut in half") << join.left(join.size() / 2) << "unreadable";
        QTest::newRow("join missing its last byte") << join.chopped(1) << "unreadable";
        // The tag announces a length that never comes. The explicit size of 1 keeps the array to
        // that single byte.
        QTest::newRow("a field tag and nothing after") << QByteArray("\x0a", 1) << "unreadable";
        QTest::newRow("not the protocol") << QByteArray("{\"join\":{}}") << "unreadable";
    }
    void serverMessagesReadAsTheRoomsTypes()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, read);
        QCOMPARE(describeResponse(LiveKitSignalCodec::decodeResponse(frame)), read);
    }

    void requestsReadOnTheServersSide_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("read");

        QTest::newRow("offer") << LiveKitSignalCodec::offer({QStringLiteral("offer"), QStringLiteral("v=0 o=- 1")}) << "offer offer v=0 o=- 1";
        QTest::newRow("answer") << LiveKitSignalCodec::answer({QStringLiteral("answer"), QStringLiteral("v=0 a")}) << "answer answer v=0 a";
        QTest::newRow("candidate for the publisher") << LiveKitSignalCodec::trickle({QStringLiteral("{\"candidate\":\"a\"}"), LiveKitSignalTarget::Publisher})
                                                     << "trickle publisher {\"candidate\":\"a\"}";
        QTest::newRow("candidate for the subscriber") << LiveKitSignalCodec::trickle({QStringLiteral("{\"candidate\":\"b\"}"), LiveKitSignalTarget::Subscriber})
                                                      << "trickle subscriber {\"candidate\":\"b\"}";
        // The values after the source are width, height, muted and the flag that turns DTX off.
        // Both flags are false here, so the line ends at 1280x720, while the microphone below sets
        // both and gets "muted no-dtx".
        LiveKitAddTrack camera{QStringLiteral("cam-1"), QStringLiteral("camera"), MediaTrackKind::Video, MediaTrackSource::Camera, 1280, 720, false, false};
        QTest::newRow("add the camera") << LiveKitSignalCodec::addTrack(camera) << "add_track cam-1 \"camera\" type 1 source 1 1280x720";
        LiveKitAddTrack mic{QStringLiteral("mic-1"), QStringLiteral("microphone"), MediaTrackKind::Audio, MediaTrackSource::Microphone, 0, 0, true, true};
        QTest::newRow("add a muted microphone without DTX") << LiveKitSignalCodec::addTrack(mic) << "add_track mic-1 \"microphone\" type 0 source 2 0x0 muted no-dtx";
        QTest::newRow("mute") << LiveKitSignalCodec::mute(QStringLiteral("TR_1"), true) << "mute TR_1 on";
        // Unmuting sends the same message with the flag off, so the track's sid must still be
        // there for the server to know which one is meant.
        QTest::newRow("unmute") << LiveKitSignalCodec::mute(QStringLiteral("TR_1"), false) << "mute TR_1 off";
        // The number is the protocol's value for a leave the client started, so this row pins the
        // mapping from MediaDisconnectReason.
        QTest::newRow("leave") << LiveKitSignalCodec::leave(MediaDisconnectReason::ClientInitiated) << "leave reason 1";
        // Also beyond 32 bits, this time on the way out, and a different number from the pong row.
        QTest::newRow("ping") << LiveKitSignalCodec::ping(1'800'000'000'456) << "ping 1800000000456";
    }
    void requestsReadOnTheServersSide()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, read);
        QCOMPARE(describeRequest(frame), read);
    }

    void userDataTravelsInAReliablePacket()
    {
        // The non-ASCII letters take more than one byte each in UTF-8, so a packet that counted
        // characters or converted the text would not return the same payload.
        const QByteArray payload = QStringLiteral("VIDEO_UPGRADE_REQUEST:Дмитрий").toUtf8();
        const QByteArray packet = LiveKitSignalCodec::userDataPacket(payload, QStringLiteral("7"));
        lk::DataPacket wire;
        // User data is wrapped in a DataPacket and not in a SignalRequest. It is parsed first with
        // the generated class to check the delivery kind, which decodeUserData() does not show
        // here.
        QVERIFY(wire.ParseFromArray(packet.constData(), static_cast<int>(packet.size())));
        QCOMPARE(wire.kind(), lk::DataPacket::RELIABLE);
        const auto read = LiveKitSignalCodec::decodeUserData(packet);
        QVERIFY(read);
        QCOMPARE(QString::fromUtf8(read->payload), QStringLiteral("VIDEO_UPGRADE_REQUEST:Дмитрий"));
        QCOMPARE(read->senderIdentity, QStringLiteral("7"));
        // A packet cut in half must give no value, so a shortened text is not handed on as if it
        // were complete.
        QVERIFY(!LiveKitSignalCodec::decodeUserData(packet.left(packet.size() / 2)));
    }

    // The version named is the one built; the token is encoded into the query.
    void signalUrlNamesTheServersRtcPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("autoSubscribe");
        QTest::addColumn<QString>("signalUrl");
        // A ws address keeps its scheme and port, and only the path and the query are added.
        QTest::newRow("ws with a port") << "ws://127.0.0.1:7880" << true << "ws://127.0.0.1:7880/rtc?access_token=a.b.c&auto_subscribe=1&protocol=7";
        // https becomes wss, the prefix path is kept, and its closing slash is not doubled:
        // /livekit/ turns into /livekit/rtc.
        QTest::newRow("https under a prefix") << "https://media.example/livekit/" << true << "wss://media.example/livekit/rtc?access_token=a.b.c&auto_subscribe=1&protocol=7";
        // Here the address has no path at all, and the flag must be written as 0 and not left out.
        QTest::newRow("no automatic subscription") << "wss://media.example" << false << "wss://media.example/rtc?access_token=a.b.c&auto_subscribe=0&protocol=7";
    }
    void signalUrlNamesTheServersRtcPath()
    {
        QFETCH(QString, url);
        QFETCH(bool, autoSubscribe);
        QFETCH(QString, signalUrl);
        // Called on the class, so no client or connection is needed. The fixed token has only
        // letters and dots, which stay as they are in a query, so the expected URLs can be written
        // out plainly.
        QCOMPARE(LiveKitSignalClient::signalUrl(url, QStringLiteral("a.b.c"), autoSubscribe).toString(), signalUrl);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated moc code has to be included after
// it, as the next line does; without it the test would not link.
CORVESSA_TEST(TestLiveKitSignalCodec)
#include "tst_livekit_signal_codec.moc"
