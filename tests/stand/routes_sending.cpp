// Sending messages to conversations and groups: the stored copy echoes the client UUID and the
// attachment ids, and the sender is the user the bearer token belongs to. Every stored message
// is broadcast to the inboxes of the people in its chat, as the service does.
#include "realtime_server.h"
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QJsonArray>

namespace {

using namespace StandJson;

QJsonObject sentMessage(StandServer &s, const StandRequest &r, const QString &chatKey)
{
    static qint64 nextId = 7000;
    const QJsonObject body = r.json();
    const auto sender = s.world().userForToken(r.bearerToken());
    QJsonArray attachments;
    for (const QJsonValue &id : body.value("attachments").toArray())
        attachments.append(QJsonObject{{"id", id}, {"url", QStringLiteral("/storage/attachments/%1").arg(id.toInteger())},
                                       {"mime_type", "application/octet-stream"}});
    QJsonObject message{{"id", ++nextId},
                        {chatKey, id(r)},
                        {"sender_id", sender ? sender->id : 1},
                        {"body", body.value("body").toString()},
                        {"type", body.value("type")},
                        {"attachments", attachments},
                        {"status", "sent"},
                        {"created_at", "2026-01-05T10:00:00.000000Z"}};
    if (body.contains("client_uuid"))
        message.insert("client_uuid", body.value("client_uuid"));
    return message;
}

// Who is in a chat: the chat world's members; for a chat the world does not hold, a conversation
// numbered 1000 + a user's id is with that user and a group holds all users. The sender always
// hears their own message (their other devices show it too).
QList<qint64> chatMembers(StandWorld &world, const QString &chatKey, qint64 chatId, qint64 senderId)
{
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

// "UserInboxMessage" or "UserInboxGroupMessage" on each member's private channel: the message
// under `message`, the sender and the chat beside it.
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
    const QJsonObject payload{{"message", message}, {"sender", sender ? StandWorld::toJson(*sender) : QJsonValue()}, {chatKey, chatId}};
    const QString event = group ? QStringLiteral("UserInboxGroupMessage") : QStringLiteral("UserInboxMessage");
    for (const qint64 member : chatMembers(s.world(), chatKey, chatId, senderId))
        StandRealtime::of(s).push(QStringLiteral("private-user.%1").arg(member), event, payload);
}

// A chat of the world keeps the message (members only); any other chat id only echoes it.
StandResponse send(StandServer &s, const StandRequest &r, const QString &chatKey)
{
    const auto kind = chatKey == u"group_id" ? StandChatWorld::Kind::Group : StandChatWorld::Kind::Conversation;
    QJsonObject message = sentMessage(s, r, chatKey);
    if (StandChatWorld::Chat *chat = s.world().chats().chat(kind, id(r))) {
        const auto sender = StandChatAccess::caller(s, r);
        if (!sender || !chat->hasMember(*sender))
            return StandResponse::error(sender ? 403 : 401, sender ? QStringLiteral("You are not a member of this chat.") : QStringLiteral("Unauthenticated."));
        const QJsonObject body = r.json();
        StandChatWorld::Message &kept = s.world().chats().addMessage(*chat, *sender, body.value("body").toString());
        kept.type = body.value("type").toString(QStringLiteral("text"));
        kept.clientUuid = body.value("client_uuid").toString();
        kept.attachments = message.value("attachments").toArray();
        if (body.value("reply_to_id").isDouble())
            kept.replyToId = body.value("reply_to_id").toInteger();
        message = s.world().chats().messageJson(*chat, kept, *sender);
    }
    broadcastToInboxes(s, message, chatKey);
    // The conversation's own channel echoes it too, for the open chats of both members.
    if (kind == StandChatWorld::Kind::Conversation)
        StandRealtime::of(s).push(QStringLiteral("private-conversation.%1").arg(id(r)), QStringLiteral("MessageSent"), message);
    return data(message, 201);
}

void install(StandServer &s)
{
    s.api(QStringLiteral("POST"), "/conversations/{id}/messages", [&s](const StandRequest &r) { return send(s, r, QStringLiteral("conversation_id")); });
    s.api(QStringLiteral("POST"), "/groups/{id}/messages", [&s](const StandRequest &r) { return send(s, r, QStringLiteral("group_id")); });
}

StandRouteModule module(install);

} // namespace
