#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class StandServer;

// What the person on the other end of a conversation does, as the service tells the chat's
// members over the realtime link: a new message goes out as "MessageSent" on
// "private-conversation.<id>" and as "UserInboxMessage" to every member's "private-user.<id>";
// typing and recording as "UserTyping" / "UserRecording" on the conversation's channel.
// The control commands "say <conversation id> <text>" and "type <conversation id>" make the
// conversation's second member act (user 2 in Ada's chat with Ben).
namespace StandPeerActions {

// Tells the members of a conversation of a message already stored (its JSON as the service
// sends it).
void announceConversationMessage(StandServer &server, qint64 conversationId, const QJsonObject &message);

// Stores a message from `senderId` (the conversation's second member when none) and announces
// it. The stored message's JSON, or none when there is no such conversation.
std::optional<QJsonObject> say(StandServer &server, qint64 conversationId, const QString &text, std::optional<qint64> senderId = std::nullopt);

// "UserTyping" (or "UserRecording") from the conversation's second member, or `senderId`.
bool signalActivity(StandServer &server, qint64 conversationId, bool recording, bool active, std::optional<qint64> senderId = std::nullopt);

} // namespace StandPeerActions
