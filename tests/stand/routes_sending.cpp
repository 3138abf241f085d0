// Sending messages to conversations and groups: the stored copy echoes the client UUID and carries
// the uploaded attachments it names, and the sender is the user the bearer token belongs to.
// Every stored message is pushed to the inboxes of the people in its chat, as the service does.
// The posts go through StandMessagePosts (deduplication by client uuid, faults, the record), which
// the commands here drive.
#include "stand_chat_access.h"
#include "stand_chat_pushes.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QJsonArray>

#include <variant>

namespace {

using namespace StandJson;
using Kind = StandChatWorld::Kind;

// Takes messages posted to a conversation or a group and answers with the JSON of the new message.
// Both post routes run inside StandMessagePosts::taking and end in send(), which first builds an
// echo with sentMessage() and, when the world knows the chat, stores the message and answers with
// the stored one instead. The control commands turn their words into a chat plus a fault or a
// setting on s.world().messagePosts, the same object that the GET route and the listing command
// read back.
QJsonObject sentMessage(StandServer &s, const StandRequest &r, const QString &chatKey)
{
    // Shared by every call in the process and raised before use, so the first echo gets id 7001. A
    // number is used up even when the message is then stored or refused, because send() builds the
    // echo first.
    static qint64 nextId = 7000;
    const QJsonObject body = r.json();
    // Empty when the token belongs to nobody; the echo then names user 1. For a chat of the world
    // send() checks the caller itself and refuses instead.
    const auto sender = s.world().userForToken(r.bearerToken());
    QJsonArray attachments;
    // An uploaded file keeps what it came with; an id the stand never gave out stays a bare file.
    for (const QJsonValue &id : body.value("attachments").toArray()) {
        // Inside this loop `id` is the JSON value and hides the id(request) helper used further
        // down. An entry that is not a number is looked up as 0.
        const StandUploads::File *upload = s.world().uploads.find(id.toInteger());
        attachments.append(upload ? StandUploads::attachmentJson(*upload)
                                  : QJsonObject{{"id", id}, {"url", StandUploads::urlOf(id.toInteger())}, {"mime_type", "application/octet-stream"}});
    }
    // `chatKey` becomes the field name, so a group post carries "group_id". A body without "type"
    // yields an undefined value, which QJsonObject leaves out instead of writing null.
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
    const auto kind = chatKey == u"group_id" ? Kind::Group : Kind::Conversation;
    // Built before the membership check because both paths need it: an unknown chat answers with
    // it as it stands, and a known one takes its resolved attachments from it.
    QJsonObject message = sentMessage(s, r, chatKey);
    if (StandChatWorld::Chat *chat = s.world().chats().chat(kind, id(r))) {
        // Two refusals are told apart here: no caller gives 401, a caller outside the chat gives
        // 403. `sender` is tested first, so it is dereferenced only when it holds a user.
        const auto sender = StandChatAccess::caller(s, r);
        if (!sender || !chat->hasMember(*sender))
            return StandResponse::error(sender ? 403 : 401, sender ? QStringLiteral("You are not a member of this chat.") : QStringLiteral("Unauthenticated."));
        const QJsonObject body = r.json();
        // `kept` is a reference to the stored message, so the assignments below finish the stored
        // copy itself. They must come before messageJson(), which turns that copy into the answer.
        StandChatWorld::Message &kept = s.world().chats().addMessage(*chat, *sender, body.value("body").toString());
        kept.type = body.value("type").toString(QStringLiteral("text"));
        kept.clientUuid = body.value("client_uuid").toString();
        kept.attachments = message.value("attachments").toArray();
        // A missing, null or text "reply_to_id" is no JSON number and leaves the stored message
        // without a reply target from this post.
        if (body.value("reply_to_id").isDouble())
            kept.replyToId = body.value("reply_to_id").toInteger();
        message = s.world().chats().messageJson(*chat, kept, *sender);
    }
    // Reached by stored and by merely echoed messages alike; the 401 and 403 returns above leave
    // before it, so a refused post pushes nothing.
    StandChatPushes::pushNewMessage(s, message, chatKey);
    return data(message, 201);
}

// ?chat=conversation|group&id=N narrows the record to one chat.
StandResponse postRecord(StandServer &s, const StandRequest &r)
{
    std::optional<QPair<Kind, qint64>> chat;
    if (r.query.hasQueryItem(QStringLiteral("chat"))) {
        const auto kind = StandMessagePosts::kindNamed(r.query.queryItemValue(QStringLiteral("chat")));
        if (!kind)
            return StandResponse::error(422, QStringLiteral("chat is \"conversation\" or \"group\""));
        // A missing or unreadable id becomes 0, so "?chat=group" alone asks for the posts of group
        // 0, not for those of every group.
        chat = qMakePair(*kind, r.query.queryItemValue(QStringLiteral("id")).toLongLong());
    }
    QJsonArray posts;
    for (const StandMessagePosts::Post &post : s.world().messagePosts.posts(chat))
        posts.append(StandMessagePosts::toJson(post));
    return StandResponse::json(QJsonObject{{"deduplicating", s.world().messagePosts.deduplicating()}, {"posts", posts}});
}

void installSendingRoutes(StandServer &s)
{
    // The handlers keep a reference to the stand, so it has to outlive its routes.
    s.api(QStringLiteral("POST"), "/conversations/{id}/messages", StandMessagePosts::taking(s, Kind::Conversation, [&s](const StandRequest &r) {
              return send(s, r, QStringLiteral("conversation_id"));
          }));
    s.api(QStringLiteral("POST"), "/groups/{id}/messages",
          StandMessagePosts::taking(s, Kind::Group, [&s](const StandRequest &r) { return send(s, r, QStringLiteral("group_id")); }));
    // Every message post in arrival order, for tests and scripts outside the program.
    s.route(QStringLiteral("GET"), QStringLiteral("/stand/message-posts"), [&s](const StandRequest &r) { return postRecord(s, r); });
}

StandRouteModule sendingRoutes(installSendingRoutes);

// The chat named by two words ("conversation 11", "group 31"), or why not.
std::variant<QPair<Kind, qint64>, StandControlAnswer> namedChat(const QStringList &args)
{
    // value() gives an empty word past the end of the list, so a short command such as "group"
    // alone fails the number check and is refused. Words after the second are left for the caller
    // to judge.
    const auto kind = StandMessagePosts::kindNamed(args.value(0));
    bool number = false;
    const qint64 chatId = args.value(1).toLongLong(&number);
    if (!kind || !number)
        return StandControlAnswer::refused(QStringLiteral("name the chat: conversation <id> or group <id>"));
    return qMakePair(*kind, chatId);
}

// "<chat words> [count] [taken]": sets `fault` on the next `count` posts of the chat; with
// "taken" the posts are stored first and only their answers meet it.
StandControlAnswer setPostFault(StandServer &s, QStringList args, StandMessagePosts::Fault fault, const QString &what)
{
    auto chat = namedChat(args);
    if (auto *refused = std::get_if<StandControlAnswer>(&chat))
        return *refused;
    const auto [kind, chatId] = std::get<QPair<Kind, qint64>>(chat);
    // "taken" is looked for at the end and removed before the count is read. "group 31 4 taken"
    // becomes "group 31 4" with count 4, while "group 31 taken" becomes "group 31" with the
    // default count of 1.
    fault.afterTaking = args.size() > 2 && args.last() == u"taken";
    if (fault.afterTaking)
        args.removeLast();
    bool number = false;
    fault.count = args.size() > 2 ? args.at(2).toInt(&number) : 1;
    // `number` stays false when no count was given, hence the size test in front of it. A fourth
    // word still left after "taken" was removed is refused too, as are 0, negative and overflowing
    // counts.
    if (args.size() > 3 || (args.size() > 2 && (!number || fault.count < 1)))
        return StandControlAnswer::refused(QStringLiteral("the count is a number from 1"));
    s.world().messagePosts.setFault(kind, chatId, fault);
    // With count 2 on group 31 and the text "are answered 503", a fault that stores first reads
    // "the next 2 message post(s) of group 31 are answered 503 after being stored".
    return StandControlAnswer::done(QStringLiteral("the next %1 message post(s) of %2 %3 %4%5")
                                        .arg(fault.count)
                                        .arg(StandMessagePosts::kindName(kind))
                                        .arg(chatId)
                                        .arg(what, fault.afterTaking ? QStringLiteral(" after being stored") : QString()));
}

StandControlAnswer failPosts(StandServer &s, const QStringList &args)
{
    StandMessagePosts::Fault fault;
    bool number = false;
    // The status is the fourth word, so it can be given only after a count; without it the posts
    // are answered with 500.
    fault.status = args.value(3, QStringLiteral("500")).toInt(&number);
    if (!number || fault.status < 400 || fault.status > 599)
        return StandControlAnswer::refused(QStringLiteral("the status is a number from 400 to 599"));
    // The words are split in two because the message may hold spaces. "group 31 2 503 taken Try
    // later" gives the words "group 31 2", then "taken" moves over to them and "Try later" stays
    // as the message. setPostFault() thus sees the same word order as for the other faults.
    QStringList words = args.mid(0, 3);
    QStringList message = args.mid(4);
    if (message.value(0) == u"taken")
        words.append(message.takeFirst());
    fault.message = message.isEmpty() ? QStringLiteral("Server Error") : message.join(u' ');
    return setPostFault(s, words, fault, QStringLiteral("are answered %1").arg(fault.status));
}

StandControlAnswer hangPosts(StandServer &s, const QStringList &args)
{
    StandMessagePosts::Fault fault;
    fault.effect = StandMessagePosts::Fault::Effect::Hang;
    // The words go on unchanged, so setPostFault() also does the checking of the chat, the count
    // and "taken".
    return setPostFault(s, args, fault, QStringLiteral("are never answered"));
}

StandControlAnswer dropPosts(StandServer &s, const QStringList &args)
{
    StandMessagePosts::Fault fault;
    fault.effect = StandMessagePosts::Fault::Effect::Drop;
    return setPostFault(s, args, fault, QStringLiteral("lose their connection"));
}

StandControlAnswer clearPostFaults(StandServer &s, const QStringList &args)
{
    // No words at all means every chat. A single word does not: namedChat() refuses it, and no
    // fault is cleared.
    if (args.isEmpty()) {
        s.world().messagePosts.clearFaults();
        return StandControlAnswer::done(QStringLiteral("message posts of every chat are taken again"));
    }
    auto chat = namedChat(args);
    if (auto *refused = std::get_if<StandControlAnswer>(&chat))
        return *refused;
    const auto named = std::get<QPair<Kind, qint64>>(chat);
    s.world().messagePosts.clearFaults(named);
    return StandControlAnswer::done(QStringLiteral("message posts of %1 %2 are taken again").arg(StandMessagePosts::kindName(named.first)).arg(named.second));
}

StandControlAnswer deduplicatePosts(StandServer &s, const QStringList &args)
{
    const QString word = args.value(0);
    // Only these exact lower-case words count; anything else is refused and leaves the setting as
    // it was.
    if (word != u"on" && word != u"off")
        return StandControlAnswer::refused(QStringLiteral("dedupe-posts on, or dedupe-posts off"));
    s.world().messagePosts.setDeduplicating(word == u"on");
    return StandControlAnswer::done(word == u"on" ? QStringLiteral("a repeated client uuid gets the first copy back")
                                                  : QStringLiteral("a repeated client uuid is stored again"));
}

// One line per post: "conversation 11 <uuid> 201 stored".
StandControlAnswer listPosts(StandServer &s, const QStringList &args)
{
    // Left empty, it lists the posts of every chat, just as the GET route does without "chat".
    std::optional<QPair<Kind, qint64>> only;
    if (!args.isEmpty()) {
        auto chat = namedChat(args);
        if (auto *refused = std::get_if<StandControlAnswer>(&chat))
            return *refused;
        only = std::get<QPair<Kind, qint64>>(chat);
    }
    QStringList lines;
    // A post without a client uuid shows "-", so the answer stays the fourth word of the line.
    // "stored" wins over "first copy", and a post with neither mark ends after its answer.
    for (const StandMessagePosts::Post &post : s.world().messagePosts.posts(only))
        lines.append(QStringLiteral("%1 %2 %3 %4%5")
                         .arg(StandMessagePosts::kindName(post.chat))
                         .arg(post.chatId)
                         .arg(post.clientUuid.isEmpty() ? QStringLiteral("-") : post.clientUuid, post.answer)
                         .arg(post.stored ? QStringLiteral(" stored") : post.firstCopy ? QStringLiteral(" first copy") : QString()));
    return StandControlAnswer::done(lines.isEmpty() ? QStringLiteral("no message posts yet") : lines.join(u'\n'));
}

// The handlers read their words by position, so the usage text here and the indexes in the handler
// have to change together.
StandControlCommand failPostsCommand(QStringLiteral("fail-posts"), QStringLiteral("<conversation|group> <id> [count] [status] [taken] [message…]"),
                                     QStringLiteral("the next message posts of the chat are answered with the status (500) and message; "
                                                    "\"taken\" stores them first"),
                                     failPosts);
StandControlCommand hangPostsCommand(QStringLiteral("hang-posts"), QStringLiteral("<conversation|group> <id> [count] [taken]"),
                                     QStringLiteral("the next message posts of the chat are never answered (the connection stays open); "
                                                    "\"taken\" stores them first"),
                                     hangPosts);
StandControlCommand dropPostsCommand(QStringLiteral("drop-posts"), QStringLiteral("<conversation|group> <id> [count] [taken]"),
                                     QStringLiteral("the next message posts of the chat lose their connection unanswered; \"taken\" stores them first"),
                                     dropPosts);
StandControlCommand clearPostFaultsCommand(QStringLiteral("clear-post-faults"), QStringLiteral("[<conversation|group> <id>]"),
                                           QStringLiteral("message posts of the chat (or of every chat) are taken normally again"), clearPostFaults);
StandControlCommand dedupePostsCommand(QStringLiteral("dedupe-posts"), QStringLiteral("on|off"),
                                       QStringLiteral("whether a repeated client uuid gets the first copy back (on, the default) or is stored again"),
                                       deduplicatePosts);
StandControlCommand messagePostsCommand(QStringLiteral("message-posts"), QStringLiteral("[<conversation|group> <id>]"),
                                        QStringLiteral("every message post so far with its client uuid and answer (also GET /stand/message-posts)"),
                                        listPosts);

} // namespace
