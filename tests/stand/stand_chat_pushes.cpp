/*
 * Builds the realtime events of the chat world and hands each to StandRealtime with its channel. A
 * new message goes to every member's private user channel and then to the chat's own channel;
 * edits, deletions, group reads and group activity use the chat's channel alone. Event name,
 * channel prefix and id key follow from whether the chat is a group. The functions edit no message
 * themselves, so a route must change the world before it calls them.
 */
#include "stand_chat_pushes.h"

#include "realtime_server.h"
#include "stand_server.h"

namespace {

// Who is in a chat: the chat world's members; for a chat the world does not hold, a conversation
// numbered 1000 + a user's id is with that user and a group holds all users. The sender always
// hears their own message (their other devices show it too).
QList<qint64> chatMembers(StandWorld &world, const QString &chatKey, qint64 chatId, qint64 senderId)
{
    // The sender goes in first and is skipped in each branch below, so they get one push and not
    // two. For sender 1 and a conversation 1002 the world does not hold, the result is 1 and 2, or
    // just 1 if there is no user 2.
    QList<qint64> members{senderId};
    const auto kind = chatKey == u"group_id" ? StandChatWorld::Kind::Group : StandChatWorld::Kind::Conversation;
    if (const StandChatWorld::Chat *chat = world.chats().chat(kind, chatId)) {
        for (const qint64 member : chat->members)
            if (member != senderId)
                members.append(member);
    } else if (chatKey == u"group_id") {
        for (const StandWorld::User &user : world.users())
            if (user.id != senderId)
                members.append(user.id);
    } else if (const auto other = world.userById(chatId - 1000); other && other->id != senderId) {
        members.append(other->id);
    }
    return members;
}

QString chatChannelOf(const StandChatWorld::Chat &chat)
{
    return (chat.isGroup() ? QStringLiteral("private-group.%1") : QStringLiteral("private-conversation.%1")).arg(chat.id);
}

QString pushedTime(const QDateTime &at)
{
    // UTC with three decimals, such as "09:30:00.123Z"; the route answers use six.
    return at.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

namespace StandChatPushes {

// `message` is taken by value because a group's name is added to it; the caller's object stays as
// it was.
void broadcastToInboxes(StandServer &s, QJsonObject message, const QString &chatKey)
{
    const qint64 chatId = message.value(chatKey).toInteger();
    const qint64 senderId = message.value("sender_id").toInteger();
    const auto sender = s.world().userById(senderId);
    const bool group = chatKey == u"group_id";
    if (group) {
        const StandChatWorld::Chat *chat = s.world().chats().chat(StandChatWorld::Kind::Group, chatId);
        message.insert("group_name", chat ? chat->name : QStringLiteral("Group %1").arg(chatId));
    }
    // An unknown sender becomes null. The chat id is stored under the key named by `chatKey`, so
    // the payload has either "group_id" or "conversation_id" beside the message.
    const QJsonObject payload{{"message", message}, {"sender", sender ? StandWorld::toJson(*sender) : QJsonValue()}, {chatKey, chatId}};
    const QString event = group ? QStringLiteral("UserInboxGroupMessage") : QStringLiteral("UserInboxMessage");
    for (const qint64 member : chatMembers(s.world(), chatKey, chatId, senderId))
        StandRealtime::of(s).push(QStringLiteral("private-user.%1").arg(member), event, payload);
}

void pushNewMessage(StandServer &s, const QJsonObject &message, const QString &chatKey)
{
    broadcastToInboxes(s, message, chatKey);
    const bool group = chatKey == u"group_id";
    StandRealtime::of(s).push((group ? QStringLiteral("private-group.%1") : QStringLiteral("private-conversation.%1")).arg(message.value(chatKey).toInteger()),
                              group ? QStringLiteral("GroupMessageSent") : QStringLiteral("MessageSent"), message);
}

void pushEdit(StandServer &s, const StandChatWorld::Chat &chat, const StandChatWorld::Message &message)
{
    // Reads the new text and edit time from the stored message, so both must be set before the
    // call; without an edit time the key is left out.
    QJsonObject payload{{"id", message.id}, {"body", message.body}, {chat.isGroup() ? "group_id" : "conversation_id", chat.id}};
    if (message.editedAt)
        payload.insert("edited_at", pushedTime(*message.editedAt));
    StandRealtime::of(s).push(chatChannelOf(chat), chat.isGroup() ? QStringLiteral("GroupMessageEdited") : QStringLiteral("MessageEdited"), payload);
}

// Needs just the id, so it does not matter whether the message's content has been cleared by then.
void pushDeletion(StandServer &s, const StandChatWorld::Chat &chat, qint64 messageId)
{
    if (chat.isGroup())
        StandRealtime::of(s).push(chatChannelOf(chat), QStringLiteral("GroupMessageDeleted"), QJsonObject{{"message_id", messageId}, {"group_id", chat.id}});
    else
        StandRealtime::of(s).push(chatChannelOf(chat), QStringLiteral("MessageDeleted"),
                                  QJsonObject{{"message_id", messageId}, {"deleted_for_everyone", true}, {"conversation_id", chat.id}});
}

void pushGroupRead(StandServer &s, const StandChatWorld::Chat &group, qint64 messageId)
{
    // The read time is the moment of the push, not a stored value.
    StandRealtime::of(s).push(chatChannelOf(group), QStringLiteral("MessageStatusUpdated"),
                              QJsonObject{{"message_id", messageId}, {"status", "read"}, {"read_at", pushedTime(QDateTime::currentDateTimeUtc())}});
}

void pushGroupActivity(StandServer &s, const StandChatWorld::Chat &group, qint64 userId, bool recording, bool on)
{
    // The flag's name follows the activity and its value says whether it starts or stops:
    // recording with `on` false sends "UserRecording" with "is_recording" false. An unknown user
    // gets an empty name.
    const QString flag = recording ? QStringLiteral("is_recording") : QStringLiteral("is_typing");
    const auto user = s.world().userById(userId);
    StandRealtime::of(s).push(QStringLiteral("private-group.%1").arg(group.id),
                              recording ? QStringLiteral("UserRecording") : QStringLiteral("TypingInGroup"),
                              QJsonObject{{"user_id", userId}, {flag, on}, {"group_id", group.id}, {"user_name", user ? user->name : QString()}});
}

// Yes and no are given just for chats the world holds; the caller has to decide what an empty
// result means.
std::optional<bool> mayJoinChatChannel(StandServer &s, const QString &channel, qint64 userId)
{
    for (const auto &[prefix, kind] : {std::pair{QStringLiteral("private-conversation."), StandChatWorld::Kind::Conversation},
                                       std::pair{QStringLiteral("private-group."), StandChatWorld::Kind::Group}}) {
        if (!channel.startsWith(prefix))
            continue;
        bool ok = false;
        // Everything after the prefix must be a number. "private-group.31" is looked up as group
        // 31, while "private-group.31.call" fails to parse and gives no verdict.
        const qint64 id = channel.mid(prefix.size()).toLongLong(&ok);
        const StandChatWorld::Chat *chat = ok ? s.world().chats().chat(kind, id) : nullptr;
        if (!chat)
            return std::nullopt; // a chat the world does not hold, as the sending routes treat it
        return chat->hasMember(userId);
    }
    return std::nullopt;
}

} // namespace StandChatPushes
