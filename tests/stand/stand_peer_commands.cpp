// Commands that let a person (or a test) act as the other side of a chat, beside "say" and
// "type" (StandPeerActions): the peer says something in a group, records a voice note, reads
// the conversation or a group, edits or unsends a message of theirs, or sends messages that
// arrive with no push at all (as if the program was offline). The peer is a member
// of the chat other than the user the program is signed in as (the one whose token the stand-in
// saw last).
#include "realtime_server.h"
#include "stand_chat_pushes.h"
#include "stand_control.h"
#include "stand_peer_actions.h"
#include "stand_server.h"

#include <QJsonArray>

#include <optional>
#include <variant>

namespace {

using Kind = StandChatWorld::Kind;
using Chat = StandChatWorld::Chat;

std::optional<qint64> lastClientUser(StandServer &s)
{
    const QList<StandRequest> requests = s.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (const auto user = s.world().userForToken(it->bearerToken()))
            return user->id;
    return std::nullopt;
}

struct PeerChat {
    Chat *chat = nullptr;
    qint64 peer = 0;
};

// The chat named by the first argument and its peer, or the reason there is none.
std::variant<PeerChat, StandControlAnswer> peerChat(StandServer &s, Kind kind, const QStringList &args)
{
    bool ok = false;
    const qint64 id = args.value(0).toLongLong(&ok);
    Chat *chat = ok ? s.world().chats().chat(kind, id) : nullptr;
    if (!chat)
        return StandControlAnswer::refused(QStringLiteral("no %1 \"%2\"").arg(kind == Kind::Group ? "group" : "conversation", args.value(0)));
    const std::optional<qint64> client = lastClientUser(s);
    for (const qint64 member : chat->members)
        if (member != client)
            return PeerChat{chat, member};
    return StandControlAnswer::refused(QStringLiteral("nobody else is in that chat"));
}

StandControlAnswer sayInGroup(StandServer &s, const QStringList &args)
{
    auto found = peerChat(s, Kind::Group, args);
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const PeerChat peer = std::get<PeerChat>(found);
    const QString text = args.mid(1).join(u' ');
    if (text.isEmpty())
        return StandControlAnswer::refused(QStringLiteral("say what?"));
    StandChatWorld::Message &message = s.world().chats().addMessage(*peer.chat, peer.peer, text);
    StandChatPushes::broadcastToInboxes(s, s.world().chats().messageJson(*peer.chat, message, peer.peer), QStringLiteral("group_id"));
    return StandControlAnswer::done(QStringLiteral("user %1 said it (message %2)").arg(peer.peer).arg(message.id));
}

StandControlAnswer record(StandServer &s, const QStringList &args)
{
    auto found = peerChat(s, Kind::Conversation, args);
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const PeerChat peer = std::get<PeerChat>(found);
    StandPeerActions::signalActivity(s, peer.chat->id, true, true, peer.peer);
    return StandControlAnswer::done(QStringLiteral("user %1 is recording").arg(peer.peer));
}

StandControlAnswer miss(StandServer &s, const QStringList &args)
{
    auto found = peerChat(s, Kind::Conversation, args);
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const PeerChat peer = std::get<PeerChat>(found);
    const int count = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 1;
    const QList<qint64> ids = s.world().chats().addMessagesFrom(Kind::Conversation, peer.chat->id, peer.peer, count);
    return StandControlAnswer::done(QStringLiteral("%1 message(s) from user %2 without a push").arg(ids.size()).arg(peer.peer));
}

// The peer opens the conversation: what it had not read yet is read, and the user's messages
// among it go out as "message.read" on the conversation's channel, for the user's open chat.
StandControlAnswer readConversation(StandServer &s, const QStringList &args)
{
    auto found = peerChat(s, Kind::Conversation, args);
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const PeerChat peer = std::get<PeerChat>(found);
    StandChatWorld::MemberState &state = peer.chat->state[peer.peer];
    QJsonArray read;
    for (const StandChatWorld::Message &m : std::as_const(peer.chat->messages))
        if (m.id > state.lastReadId && m.senderId != peer.peer)
            read.append(m.id);
    if (!peer.chat->messages.isEmpty())
        state.lastReadId = peer.chat->messages.last().id;
    if (!read.isEmpty())
        StandRealtime::of(s).push(QStringLiteral("private-conversation.%1").arg(peer.chat->id), QStringLiteral("message.read"),
                                  QJsonObject{{"message_ids", read},
                                              {"read_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                              {"reader_id", peer.peer},
                                              {"conversation_id", peer.chat->id}});
    return StandControlAnswer::done(QStringLiteral("user %1 read %2 message(s)").arg(peer.peer).arg(read.size()));
}

// "conversation" or "group", else none.
std::optional<Kind> kindNamed(const QString &word)
{
    if (word == u"conversation")
        return Kind::Conversation;
    if (word == u"group")
        return Kind::Group;
    return std::nullopt;
}

// The message named by "<conversation|group> <message id>" and its chat, or the reason there is none.
std::variant<std::pair<Chat *, StandChatWorld::Message *>, StandControlAnswer> peerMessage(StandServer &s, const QStringList &args)
{
    const std::optional<Kind> kind = kindNamed(args.value(0));
    if (!kind)
        return StandControlAnswer::refused(QStringLiteral("conversation or group?"));
    const qint64 id = args.value(1).toLongLong();
    Chat *chat = s.world().chats().chatOfMessage(*kind, id);
    StandChatWorld::Message *message = chat ? chat->message(id) : nullptr;
    if (!message || message->deletedForEveryone)
        return StandControlAnswer::refused(QStringLiteral("no message \"%1\"").arg(args.value(1)));
    return std::pair{chat, message};
}

// The sender of a message changes its text; the chat's members hear it on the chat's channel.
StandControlAnswer edit(StandServer &s, const QStringList &args)
{
    auto found = peerMessage(s, args);
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const auto [chat, message] = std::get<0>(found);
    const QString text = args.mid(2).join(u' ');
    if (text.isEmpty())
        return StandControlAnswer::refused(QStringLiteral("edit to what?"));
    message->body = text;
    message->editedAt = QDateTime::currentDateTimeUtc();
    StandChatPushes::pushEdit(s, *chat, *message);
    return StandControlAnswer::done(QStringLiteral("user %1 edited message %2").arg(message->senderId).arg(message->id));
}

// The sender of a message deletes it for everyone.
StandControlAnswer unsend(StandServer &s, const QStringList &args)
{
    auto found = peerMessage(s, args);
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const auto [chat, message] = std::get<0>(found);
    message->deletedForEveryone = true;
    StandChatPushes::pushDeletion(s, *chat, message->id);
    return StandControlAnswer::done(QStringLiteral("user %1 deleted message %2 for everyone").arg(message->senderId).arg(message->id));
}

// Another member opens the group: the user's messages it had not read yet are read, each told as
// a status update on the group's channel.
StandControlAnswer readGroup(StandServer &s, const QStringList &args)
{
    auto found = peerChat(s, Kind::Group, args);
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const PeerChat peer = std::get<PeerChat>(found);
    const std::optional<qint64> client = lastClientUser(s);
    StandChatWorld::MemberState &state = peer.chat->state[peer.peer];
    int read = 0;
    for (const StandChatWorld::Message &m : std::as_const(peer.chat->messages)) {
        if (m.id > state.lastReadId && m.senderId == client) {
            StandChatPushes::pushGroupRead(s, *peer.chat, m.id);
            ++read;
        }
    }
    if (!peer.chat->messages.isEmpty())
        state.lastReadId = peer.chat->messages.last().id;
    return StandControlAnswer::done(QStringLiteral("user %1 read %2 message(s)").arg(peer.peer).arg(read));
}

StandControlCommand sayGroupCommand(QStringLiteral("say-group"), QStringLiteral("<group> <text>"),
                                    QStringLiteral("another member of the group sends the text"), sayInGroup);
StandControlCommand recordCommand(QStringLiteral("record"), QStringLiteral("<conversation>"),
                                  QStringLiteral("the other member of the conversation starts recording a voice note"), record);
StandControlCommand readCommand(QStringLiteral("read"), QStringLiteral("<conversation>"),
                                QStringLiteral("the other member of the conversation reads it (the user sees blue ticks)"), readConversation);
StandControlCommand editCommand(QStringLiteral("edit"), QStringLiteral("<conversation|group> <message> <text>"),
                                QStringLiteral("the sender of the message changes its text"), edit);
StandControlCommand unsendCommand(QStringLiteral("unsend"), QStringLiteral("<conversation|group> <message>"),
                                  QStringLiteral("the sender of the message deletes it for everyone"), unsend);
StandControlCommand readGroupCommand(QStringLiteral("read-group"), QStringLiteral("<group>"),
                                     QStringLiteral("another member of the group reads it (the user's messages turn read)"), readGroup);
StandControlCommand missCommand(QStringLiteral("miss"), QStringLiteral("<conversation> [count]"),
                                QStringLiteral("the other member sends messages that are never pushed (caught up later)"), miss);

} // namespace
