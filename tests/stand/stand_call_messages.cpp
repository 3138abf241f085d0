/*
 * Posts a call's messages into the chat it belongs to and keeps them in step with the call.
 * callStarted must run first, because it stores the new message's id in the session, and callEnded
 * uses that id to find the message and update its status before it posts the outcome. Both pick
 * the chat from the session, build the call data from it and derive the visible line from that
 * data, so text and data agree. Where no chat can be found, nothing is posted.
 */
#include "stand_call_messages.h"

#include "stand_chat_pushes.h"
#include "stand_server.h"

namespace {

using Chat = StandChatWorld::Chat;
using Kind = StandChatWorld::Kind;

// The chat a call belongs to: the group of a group call, else the conversation it was placed
// from, else the one of the two people (made when they never wrote).
Chat *callChatOf(StandServer &s, const QJsonObject &session)
{
    StandChatWorld &chats = s.world().chats();
    const qint64 caller = session.value("caller_id").toInteger();
    if (const qint64 group = session.value("group_id").toInteger(); group > 0)
        return chats.chat(Kind::Group, group);
    // A conversation the caller does not belong to is ignored, and the choice falls through to the
    // two people's own.
    if (Chat *conversation = chats.chat(Kind::Conversation, session.value("conversation_id").toInteger()); conversation && conversation->hasMember(caller))
        return conversation;
    const qint64 callee = session.value("callee_id").toInteger();
    return callee > 0 ? &chats.conversationBetween(caller, callee) : nullptr;
}

// The length as the call card writes it: "45s" under a minute, else minutes and seconds ("8:00").
QString callLengthText(qint64 seconds)
{
    // Seconds are padded to two digits and there is no hour part: 59 gives "59s", 60 gives "1:00"
    // and 3725 gives "62:05".
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The line the chat list shows for a call message.
QString callMessageBody(const QJsonObject &callData)
{
    const bool video = callData.value("type").toString() == u"video";
    const QString status = callData.value("status").toString();
    if (status == u"missed")
        return video ? QStringLiteral("📞 Missed video call") : QStringLiteral("📞 Missed voice call");
    QString body = video ? QStringLiteral("📞 Video call") : QStringLiteral("📞 Voice call");
    if (status == u"declined")
        body += QStringLiteral(" declined");
    else if (const qint64 seconds = callData.value("duration").toInteger(); seconds > 0)
        body += QStringLiteral(" · ") + callLengthText(seconds);
    return body;
}

QJsonObject callDataOf(const QJsonObject &session, const QString &status)
{
    QJsonObject data{{"status", status},
                     {"session_id", session.value("id")},
                     {"type", session.value("type")},
                     {"caller_id", session.value("caller_id")},
                     {"call_link", session.value("call_link")}};
    if (const qint64 group = session.value("group_id").toInteger(); group > 0) {
        data.insert("group_id", group);
        data.insert("is_group", true);
    }
    return data;
}

qint64 postCallMessage(StandServer &s, Chat &chat, const QJsonObject &session, const QJsonObject &callData)
{
    const qint64 caller = session.value("caller_id").toInteger();
    StandChatWorld::Message &m = s.world().chats().addMessage(chat, caller, callMessageBody(callData));
    // The type and call data must be set before the message is turned into JSON below, or the push
    // would go out without them.
    m.type = QStringLiteral("call");
    m.extra = QJsonObject{{"call_data", callData}};
    StandChatPushes::pushNewMessage(s, s.world().chats().messageJson(chat, m, caller), chat.isGroup() ? QStringLiteral("group_id") : QStringLiteral("conversation_id"));
    return m.id;
}

} // namespace

void StandCallMessages::callStarted(StandServer &s, QJsonObject &session)
{
    if (Chat *chat = callChatOf(s, session))
        session.insert("message_id", postCallMessage(s, *chat, session, callDataOf(session, QStringLiteral("calling"))));
}

void StandCallMessages::callEnded(StandServer &s, const QJsonObject &session)
{
    Chat *chat = callChatOf(s, session);
    if (!chat)
        return;
    QJsonObject outcome;
    // Declined is tested first, so it wins even over an answer time. Whatever was neither declined
    // nor answered counts as missed, including a call the caller cancelled.
    if (session.value("status").toString() == u"declined") {
        outcome = callDataOf(session, QStringLiteral("declined"));
    } else if (session.contains("answered_at")) {
        outcome = callDataOf(session, QStringLiteral("ended"));
        outcome.insert("duration", session.value("duration").toInteger());
    } else {
        outcome = callDataOf(session, QStringLiteral("missed"));
        outcome.insert("missed", true);
    }
    // The started message is over too: it no longer offers to join.
    if (StandChatWorld::Message *started = chat->message(session.value("message_id").toInteger())) {
        // This is a copy, so it has to be written back. Only the status changes; the started
        // message keeps its text. The pointer is finished with before the outcome is added to the
        // same chat.
        QJsonObject data = started->extra.value("call_data").toObject();
        data.insert("status", outcome.value("status"));
        started->extra.insert("call_data", data);
    }
    postCallMessage(s, *chat, session, outcome);
}
