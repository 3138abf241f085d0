/*
 * Lets the other side of a conversation act: a message is stored in the chat world and then pushed
 * over the realtime link, while typing and recording are pushed without storing anything. say()
 * and signalActivity() both look up the conversation and let actor() choose who acts, and give up
 * before any push when either step fails. The two control commands parse their arguments and call
 * these same functions.
 */
#include "stand_peer_actions.h"

#include "realtime_server.h"
#include "stand_control.h"
#include "stand_server.h"

namespace StandPeerActions {

namespace {

StandChatWorld::Chat *conversation(StandServer &server, qint64 id)
{
    return server.world().chats().chat(StandChatWorld::Kind::Conversation, id);
}

// A given sender must belong to the chat; there is no fallback to another member. With none given,
// the member at index 1 acts, so members 1 and 2 give user 2, and a chat of one gives none.
std::optional<qint64> actor(const StandChatWorld::Chat &chat, std::optional<qint64> senderId)
{
    if (senderId)
        return chat.hasMember(*senderId) ? senderId : std::nullopt;
    return chat.members.size() > 1 ? std::optional<qint64>(chat.members.at(1)) : std::nullopt;
}

QString channelOf(qint64 conversationId)
{
    return QStringLiteral("private-conversation.%1").arg(conversationId);
}

StandControlAnswer sayCommand(StandServer &s, const QStringList &args)
{
    bool ok = false;
    // A missing argument reads as an empty string, which fails to parse and leaves ok false.
    const qint64 id = args.value(0).toLongLong(&ok);
    const QString text = args.mid(1).join(u' ');
    if (!ok || text.isEmpty())
        return StandControlAnswer::refused(QStringLiteral("usage: say <conversation id> <text>"));
    const auto sent = say(s, id, text);
    if (!sent)
        return StandControlAnswer::refused(QStringLiteral("no conversation %1 with two members").arg(id));
    return StandControlAnswer::done(QStringLiteral("user %1 said message %2 in conversation %3")
                                        .arg(sent->value("sender_id").toInteger())
                                        .arg(sent->value("id").toInteger())
                                        .arg(id));
}

StandControlAnswer typeCommand(StandServer &s, const QStringList &args)
{
    bool ok = false;
    const qint64 id = args.value(0).toLongLong(&ok);
    // signalActivity() runs only once the id has parsed, and its false answer brings the same
    // refusal.
    if (!ok || !signalActivity(s, id, false, true))
        return StandControlAnswer::refused(QStringLiteral("usage: type <conversation id> (a conversation with two members)"));
    return StandControlAnswer::done(QStringLiteral("typing in conversation %1").arg(id));
}

StandControlCommand sayControl(QStringLiteral("say"), QStringLiteral("<conversation id> <text>"),
                               QStringLiteral("the other member of the conversation sends the text"), sayCommand);
StandControlCommand typeControl(QStringLiteral("type"), QStringLiteral("<conversation id>"),
                                QStringLiteral("the other member of the conversation starts typing"), typeCommand);

} // namespace

void announceConversationMessage(StandServer &server, qint64 conversationId, const QJsonObject &message)
{
    StandRealtime &realtime = StandRealtime::of(server);
    // Goes out before the lookup, so this push is made even when the conversation is unknown; only
    // the inbox pushes need the member list.
    realtime.push(channelOf(conversationId), QStringLiteral("MessageSent"), message);
    const StandChatWorld::Chat *chat = conversation(server, conversationId);
    if (!chat)
        return;
    const qint64 senderId = message.value("sender_id").toInteger();
    const auto sender = server.world().userById(senderId);
    const QJsonObject payload{
        {"message", message}, {"sender", sender ? StandWorld::toJson(*sender) : QJsonValue()}, {"conversation_id", conversationId}};
    // No member is left out, so a sender who is a member gets it in their own inbox too.
    for (const qint64 member : chat->members)
        realtime.push(QStringLiteral("private-user.%1").arg(member), QStringLiteral("UserInboxMessage"), payload);
}

std::optional<QJsonObject> say(StandServer &server, qint64 conversationId, const QString &text, std::optional<qint64> senderId)
{
    StandChatWorld::Chat *chat = conversation(server, conversationId);
    const std::optional<qint64> from = chat ? actor(*chat, senderId) : std::nullopt;
    if (!from)
        return std::nullopt;
    StandChatWorld &chats = server.world().chats();
    const StandChatWorld::Message &kept = chats.addMessage(*chat, *from, text);
    // One JSON serves both the pushes and the return value, so callers see the same message the
    // members were sent.
    const QJsonObject json = chats.messageJson(*chat, kept, *from);
    announceConversationMessage(server, conversationId, json);
    return json;
}

bool signalActivity(StandServer &server, qint64 conversationId, bool recording, bool active, std::optional<qint64> senderId)
{
    const StandChatWorld::Chat *chat = conversation(server, conversationId);
    const std::optional<qint64> from = chat ? actor(*chat, senderId) : std::nullopt;
    if (!from)
        return false;
    const QString flag = recording ? QStringLiteral("is_recording") : QStringLiteral("is_typing");
    // For typing by user 2 in conversation 5 this pushes "UserTyping" with user_id 2, is_typing
    // true and conversation_id 5; active false sends the same event with the flag off.
    StandRealtime::of(server).push(channelOf(conversationId), recording ? QStringLiteral("UserRecording") : QStringLiteral("UserTyping"),
                                   QJsonObject{{"user_id", *from}, {flag, active}, {"conversation_id", conversationId}});
    return true;
}

} // namespace StandPeerActions
