// The media rooms' signalling frames as the websocket hands them over: any bytes read as a
// server message or as nothing, never a crash, and what is read is of the kind it says; a data
// packet reads as a payload or nothing. The requests the client writes from any texts read back
// on the server's side as those texts.
#include "fuzz_input.h"

#include "livekit_signal.pb.h"
#include "platform/media_room/livekit/livekit_signal_codec.h"

namespace {

namespace lk = corvessa::livekit;
using Kind = LiveKitSignalResponse::Kind;

bool payloadFitsKind(const LiveKitSignalResponse &response)
{
    const auto &p = response.payload;
    switch (response.kind) {
    case Kind::Join: return std::holds_alternative<LiveKitJoin>(p);
    case Kind::Answer:
    case Kind::Offer: return std::holds_alternative<LiveKitSessionDescription>(p);
    case Kind::Trickle: return std::holds_alternative<LiveKitTrickle>(p);
    case Kind::Update: return std::holds_alternative<LiveKitParticipantUpdate>(p);
    case Kind::TrackPublished: return std::holds_alternative<LiveKitTrackPublished>(p);
    case Kind::TrackUnpublished:
    case Kind::RefreshToken: return std::holds_alternative<QString>(p);
    case Kind::Leave: return std::holds_alternative<LiveKitLeave>(p);
    case Kind::Mute: return std::holds_alternative<LiveKitMute>(p);
    case Kind::Pong: return std::holds_alternative<qint64>(p);
    case Kind::Unknown: return std::holds_alternative<std::monostate>(p);
    }
    return false;
}

lk::SignalRequest serverReads(const QByteArray &frame)
{
    lk::SignalRequest request;
    FUZZ_CHECK(request.ParseFromArray(frame.constData(), static_cast<int>(frame.size())), "a request the client wrote parses");
    return request;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray frame(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto response = LiveKitSignalCodec::decodeResponse(frame))
        FUZZ_CHECK(payloadFitsKind(*response), "a read message holds what its kind says");
    if (const auto user = LiveKitSignalCodec::decodeUserData(frame))
        FUZZ_CHECK(user->payload.size() <= frame.size(), "a payload comes from inside its packet");

    FuzzInput input(data, size);
    const bool subscriber = input.byte() & 1;
    const QString first = input.text();
    const QString second = input.text();
    const lk::SignalRequest trickle = serverReads(LiveKitSignalCodec::trickle({first, subscriber ? LiveKitSignalTarget::Subscriber : LiveKitSignalTarget::Publisher}));
    FUZZ_CHECK(QString::fromStdString(trickle.trickle().candidateinit()) == first, "a candidate arrives as written");
    FUZZ_CHECK((trickle.trickle().target() == lk::SUBSCRIBER) == subscriber, "a candidate names its connection");
    const lk::SignalRequest offer = serverReads(LiveKitSignalCodec::offer({first, second}));
    FUZZ_CHECK(QString::fromStdString(offer.offer().type()) == first && QString::fromStdString(offer.offer().sdp()) == second, "an offer arrives as written");
    const lk::SignalRequest mute = serverReads(LiveKitSignalCodec::mute(second, subscriber));
    FUZZ_CHECK(QString::fromStdString(mute.mute().sid()) == second && mute.mute().muted() == subscriber, "a mute arrives as written");
    return 0;
}
