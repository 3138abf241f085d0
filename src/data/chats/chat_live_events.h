#pragma once

#include "core/models/message.h"
#include "realtime/pusher_frame.h"
#include "utils/storage_url.h"

#include <QList>
#include <QString>

#include <optional>

// What the events of an open chat's channel say (a one-to-one conversation's or a group's: the
// shapes they share are read alike), read from their data alone:
// no channel, link or container, so whatever a peer or the service sends can be checked here.
// Each reader takes the event's data as a map (see mapInText for data sent as text) and gives
// what the event says, none when it names no message. A member of the wrong kind (an id that is
// no integer, a body that is no text) throws JsonFormatException naming it, and the channel logs
// that as the event's failure.
namespace ChatLiveEvents {

// Typing or recording: who (an id as a number or numeric text), whether on (true, 1 or "1") and
// the name the event gives ("user_name", else "name", else "Someone").
struct Activity {
    std::optional<qint64> userId;
    bool active = false;
    QString name;
};

// The end of a call whose messages a group shows: the session and, when given, its length.
struct CallEnd {
    qint64 sessionId = 0;
    std::optional<qint64> durationSeconds;
    friend bool operator==(const CallEnd &, const CallEnd &) = default;
};

// A delivery, read or status receipt of one message.
struct Receipt {
    qint64 messageId = 0;
    std::optional<QString> status;
    std::optional<QString> rawDeliveredAt;
    std::optional<QString> rawReadAt;
    friend bool operator==(const Receipt &, const Receipt &) = default;
};

// A new text of one message.
struct Edit {
    qint64 messageId = 0;
    std::optional<QString> body;
    std::optional<QString> rawEditedAt;
};

// A message that arrived, with the id its sender gave it before the service numbered it
// ("client_message_id", else "client_uuid"; empty without).
struct Arrival {
    Message message;
    QString clientId;
};

// Data sent as JSON text holding a map (encoded twice on its way), as data of its own; none for
// anything else.
[[nodiscard]] std::optional<PusherEventData> mapInText(const QJsonValue &data);

// "user_id" and the flag named `flagKey` ("is_typing", "is_recording").
[[nodiscard]] Activity activity(const PusherEventData &map, QStringView flagKey);
// A group's "UserRecording": as activity, but "is_recording" must be a boolean (absent is false);
// any other kind throws.
[[nodiscard]] Activity strictRecording(const PusherEventData &map);
// "MessageStatusUpdated": "message_id", "status", "delivered_at", "read_at".
[[nodiscard]] std::optional<Receipt> statusUpdate(const PusherEventData &map);
// "message.delivered": every id of "message_ids" (integers or numeric texts; others are left
// out), else the one "message_id", each with the status "delivered" and "delivered_at".
[[nodiscard]] QList<Receipt> deliveries(const PusherEventData &map);
// "message.read": every id of "message_ids" with the status "read" and "read_at". An id that is no
// integer ends the list there: the ids before it still count (the channel applies them, then
// logs the failure).
struct Reads {
    QList<Receipt> receipts;
    std::optional<QString> failure;
};
[[nodiscard]] Reads reads(const PusherEventData &map);
// "MessageEdited": "id", "body", "edited_at".
[[nodiscard]] std::optional<Edit> edit(const PusherEventData &map);
// "MessageDeleted": the "message_id" when "deleted_for_everyone" is true (or `always`: a group's
// deletions are for everyone); a deletion for the sender alone is none.
[[nodiscard]] std::optional<qint64> deletedForEveryone(const PusherEventData &map, bool always = false);
// "MessageSent": the message, flat or inside the service's broadcast ({"message": …}). A message
// that cannot be read throws.
[[nodiscard]] Arrival arrival(const PusherEventData &map, const StorageUrlResolver &urls);
// "CallSignal": whether it is an invitation, its "payload" (a map or JSON text of one) saying
// "action": "invite".
[[nodiscard]] bool isCallInvite(const PusherEventData &map);
// A group call channel's "CallSignal" that ends a call ("ended", "declined", "cancelled" or
// "canceled") of a session above 0 ("session_id", else "call_session_id", as text or number);
// none for any other. A "payload" that is neither a map nor JSON text of one throws.
[[nodiscard]] std::optional<CallEnd> callEnd(const PusherEventData &map);

} // namespace ChatLiveEvents
