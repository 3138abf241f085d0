#pragma once

#include <QJsonObject>

class StandServer;

// The messages a call leaves in its chat, as the service posts them: the caller's message with
// the call's `call_data` (status, session_id, call_link, type, caller_id, and group_id with
// is_group for a group call) in the conversation of the two people or in the group. A call that
// starts posts a joinable "calling" message; its end turns that one final and posts the outcome:
// "ended" with the seconds from the first answer to the end as `duration`, "declined", or
// "missed" (`missed` true) for a call nobody answered. The type is the call's at that moment, so
// a call that became video ends as a video call. Each is stored in the chat world, listed by the
// history routes and pushed like any other new message.
namespace StandCallMessages {
// Posts the started call's message and notes its id in `session` ("message_id").
void callStarted(StandServer &s, QJsonObject &session);
// Marks the started message final and posts the outcome of the ended `session`.
void callEnded(StandServer &s, const QJsonObject &session);
} // namespace StandCallMessages
