// Sending messages to conversations and groups: the stored copy echoes the client UUID and carries
// the uploaded attachments it names, and the sender is the user the bearer token belongs to.
// Every stored message is pushed to the inboxes of the people in its chat, as the service does.
#include "stand_chat_access.h"
#include "stand_chat_pushes.h"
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
    // An uploaded file keeps what it came with; an id the stand never gave out stays a bare file.
    for (const QJsonValue &id : body.value("attachments").toArray()) {
        const StandUploads::File *upload = s.world().uploads.find(id.toInteger());
        attachments.append(upload ? StandUploads::attachmentJson(*upload)
                                  : QJsonObject{{"id", id}, {"url", StandUploads::urlOf(id.toInteger())}, {"mime_type", "application/octet-stream"}});
    }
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
    StandChatPushes::pushNewMessage(s, message, chatKey);
    return data(message, 201);
}

void installSendingRoutes(StandServer &s)
{
    s.api(QStringLiteral("POST"), "/conversations/{id}/messages", [&s](const StandRequest &r) { return send(s, r, QStringLiteral("conversation_id")); });
    s.api(QStringLiteral("POST"), "/groups/{id}/messages", [&s](const StandRequest &r) { return send(s, r, QStringLiteral("group_id")); });
}

StandRouteModule sendingRoutes(installSendingRoutes);

} // namespace
