#pragma once

#include "platform/media_room/livekit/livekit_signal_messages.h"

#include <QByteArray>

#include <optional>

// The client's side of the signalling wire: each request as the bytes of one binary frame, and
// a server frame read back. Pure functions, any thread.
namespace LiveKitSignalCodec {

[[nodiscard]] QByteArray offer(const LiveKitSessionDescription &description);
[[nodiscard]] QByteArray answer(const LiveKitSessionDescription &description);
[[nodiscard]] QByteArray trickle(const LiveKitTrickle &candidate);
[[nodiscard]] QByteArray addTrack(const LiveKitAddTrack &track);
[[nodiscard]] QByteArray mute(const QString &trackSid, bool muted);
[[nodiscard]] QByteArray leave(MediaDisconnectReason reason);
[[nodiscard]] QByteArray ping(qint64 timestampMs);

// A server frame; none when the bytes are no SignalResponse (cut short, or not the protocol).
[[nodiscard]] std::optional<LiveKitSignalResponse> decodeResponse(const QByteArray &frame);

// A DataPacket of the reliable kind carrying `payload` from `identity`, and the payload and
// sender read back from one (none when the packet carries no user payload or does not parse).
struct UserData {
    QByteArray payload;
    QString senderIdentity;
};
[[nodiscard]] QByteArray userDataPacket(const QByteArray &payload, const QString &identity);
[[nodiscard]] std::optional<UserData> decodeUserData(const QByteArray &packet);

} // namespace LiveKitSignalCodec
