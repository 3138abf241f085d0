#pragma once

#include "stand_chat_world.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class StandServer;

// The realtime pushes of the chat world, as the service sends them.
namespace StandChatPushes {

// "UserInboxMessage" (or "UserInboxGroupMessage" when `chatKey` is "group_id") on the private
// user channel of every member of the message's chat, the sender included (their other devices
// show it too): the message under "message", the sender and the chat id beside it.
void broadcastToInboxes(StandServer &s, QJsonObject message, const QString &chatKey);

// A new message of any kind (text, media, poll, contact, location) as the service announces it:
// on every member's inbox, and on the chat's own channel ("MessageSent" on
// "private-conversation.<id>", "GroupMessageSent" on "private-group.<id>"), for the open chats of
// the members.
void pushNewMessage(StandServer &s, const QJsonObject &message, const QString &chatKey);

// An edit of a message on its chat's channel: "MessageEdited" or "GroupMessageEdited" with the
// message's `id`, its new `body` and `edited_at`.
void pushEdit(StandServer &s, const StandChatWorld::Chat &chat, const StandChatWorld::Message &message);

// A deletion for everyone on the chat's channel: "MessageDeleted" with `message_id` and
// `deleted_for_everyone`, or "GroupMessageDeleted" with `message_id` alone.
void pushDeletion(StandServer &s, const StandChatWorld::Chat &chat, qint64 messageId);

// A member read a group message: "MessageStatusUpdated" with `message_id`, `status` "read" and
// `read_at` on "private-group.<id>".
void pushGroupRead(StandServer &s, const StandChatWorld::Chat &group, qint64 messageId);

// Someone typing ("TypingInGroup") or recording ("UserRecording") in a group, on
// "private-group.<id>", with their `user_name`; conversations go through StandPeerActions.
void pushGroupActivity(StandServer &s, const StandChatWorld::Chat &group, qint64 userId, bool recording, bool on);

// Whether a user may join a private chat channel of the world: "private-conversation.<id>" and
// "private-group.<id>" only for the chat's members; none when the channel is not a chat channel
// or names a chat the world does not hold.
std::optional<bool> mayJoinChatChannel(StandServer &s, const QString &channel, qint64 userId);

} // namespace StandChatPushes
