// One-to-one conversations and their messages, acting on the chat world as the caller sees it.
#include "stand_chat_access.h"
#include "stand_chat_pushes.h"
#include "stand_json.h"
#include "stand_peer_actions.h"
#include "stand_server.h"

namespace {

using namespace StandJson;
using namespace StandChatAccess;

using Action = std::function<void(StandChatWorld::MemberState &, const Chat &)>;

// A change of the caller's own view of the conversation; answers the conversation as they now see it.
void viewAction(StandServer &s, const QString &method, const QString &action, const Action &change)
{
    // The handler outlives this call, so it holds its own copy of the change, while the server is
    // held by reference and must outlive its routes.
    s.api(method, QStringLiteral("/conversations/{id}/") + action, [&s, change](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) {
            // The change runs before the JSON is built, so the answer already shows it. It gets
            // the caller's state to write and the chat as const, which keeps these actions from
            // touching what the other member sees.
            change(chat.state[user], chat);
            return data(s.world().chats().conversationJson(chat, user));
        });
    });
}

// Takes the id from the end of the list, so it is the newest only while messages are kept in id
// order. An empty chat gives 0.
qint64 lastId(const Chat &chat)
{
    return chat.messages.isEmpty() ? 0 : chat.messages.last().id;
}

// The typing and recording flags of the caller in a conversation.
void indicator(StandServer &s, const QString &what, bool StandChatWorld::MemberState::*flag)
{
    // POST raises the flag and DELETE lowers it. The member pointer lets one installer serve both
    // flags.
    for (const bool on : {true, false})
        s.api(on ? QStringLiteral("POST") : QStringLiteral("DELETE"), QStringLiteral("/conversations/{id}/") + what,
              [&s, on, flag](const StandRequest &r) {
                  return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) {
                      chat.state[user].*flag = on;
                      // Comparing the member pointer tells recording from typing. The flag is
                      // stored before the signal goes out, and the contact profile route reads the
                      // same flags to decide whether a user is online.
                      StandPeerActions::signalActivity(s, chat.id, flag == &StandChatWorld::MemberState::recording, on, user);
                      return done(QStringLiteral("OK"));
                  });
              });
}

void installConversations(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), del = QStringLiteral("DELETE");

    // One handler serves both lists; the flag is captured by value because the loop variable is
    // gone when a request arrives.
    for (const bool archived : {false, true})
        s.api(get, archived ? QStringLiteral("/conversations/archived") : QStringLiteral("/conversations"), [&s, archived](const StandRequest &r) {
            return withCaller(s, r, [&](qint64 user) {
                QJsonArray rows;
                for (const Chat *c : s.world().chats().conversationsOf(user, archived))
                    rows.append(s.world().chats().conversationJson(*c, user));
                return data(rows);
            });
        });
    s.api(get, "/conversations/{id}", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) { return data(s.world().chats().conversationJson(chat, user)); });
    });
    s.api(get, "/conversations/{id}/messages", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) { return messagePage(s, r, chat, user); });
    });
    s.api(post, "/conversations/start", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            StandChatWorld &chats = s.world().chats(); // seeds the people first
            // The id must be a JSON number: the string "5" is refused with 422, as is a missing
            // id. An id that names no user gets 404, so no conversation is started with somebody
            // unknown.
            const QJsonValue other = r.json().value("user_id");
            if (!other.isDouble())
                return StandResponse::error(422, QStringLiteral("The user id field is required."));
            if (!s.world().userById(other.toInteger()))
                return StandResponse::error(404, QStringLiteral("User not found."));
            Chat &chat = chats.conversationBetween(user, other.toInteger());
            // Starting again brings back a conversation the caller had deleted. The cleared mark
            // is left alone, so the deletion's cut-off stays in force. The answer is 201 even when
            // the conversation already existed.
            chat.state[user].removed = false;
            return data(chats.conversationJson(chat, user), 201);
        });
    });

    // Reading must also drop the manual unread mark, which is separate from the last read id;
    // mark-unread sets that mark without moving the id back.
    viewAction(s, post, "read", [](auto &state, const Chat &chat) {
        state.lastReadId = lastId(chat);
        state.markedUnread = false;
    });
    viewAction(s, post, "mark-unread", [](auto &state, const Chat &) { state.markedUnread = true; });
    // The time of archiving doubles as the archived flag: DELETE empties it, and archiving again
    // overwrites it with the current time.
    viewAction(s, post, "archive", [](auto &state, const Chat &) { state.archivedAt = QDateTime::currentDateTimeUtc(); });
    viewAction(s, del, "archive", [](auto &state, const Chat &) { state.archivedAt.reset(); });
    viewAction(s, post, "pin", [](auto &state, const Chat &) { state.pinned = true; });
    viewAction(s, del, "pin", [](auto &state, const Chat &) { state.pinned = false; });
    // Nothing is erased: the caller's two marks move to the newest message, and the other member
    // keeps the history. With a last id of 42 both become 42, and a later message 43 lies beyond
    // them. Without the second mark, cleared messages would remain past the last read id.
    viewAction(s, post, "clear", [](auto &state, const Chat &chat) {
        state.clearedUpToId = lastId(chat);
        state.lastReadId = lastId(chat);
    });
    // Deletes for the caller alone, by marking their state; the chat and its messages stay for the
    // other member. The marks match those of "clear", so messages up to this point stay cut off if
    // the conversation is started again.
    s.api(del, "/conversations/{id}", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) {
            auto &state = chat.state[user];
            state.removed = true;
            state.clearedUpToId = lastId(chat);
            state.lastReadId = lastId(chat);
            return done(QStringLiteral("Conversation deleted"));
        });
    });
    s.api(get, "/conversations/{id}/export", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) {
            QStringList lines;
            for (const Message *m : chat.visibleTo(user)) {
                const auto sender = s.world().userById(m->senderId);
                // The three texts go in with a single arg call, which fills the places in one
                // pass; chained calls would also replace a "%2" or "%3" found inside a sender's
                // name.
                lines.append(QStringLiteral("[%1] %2: %3")
                                 .arg(m->createdAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")), sender ? sender->name : QStringLiteral("Unknown"),
                                      StandChatWorld::previewOf(*m)));
            }
            return data(QJsonObject{{"conversation_id", chat.id}, {"format", "txt"}, {"content", lines.join(u'\n')}});
        });
    });
    s.api(get, "/conversations/{id}/search", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) {
            // An empty query answers an empty list rather than the whole history. The text is
            // matched as typed, spaces included, but without regard to case.
            const QString q = r.query.queryItemValue("q", QUrl::FullyDecoded);
            QJsonArray found;
            for (const Message *m : chat.visibleTo(user))
                if (!q.isEmpty() && m->body.contains(q, Qt::CaseInsensitive))
                    found.append(s.world().chats().messageJson(chat, *m, user));
            return data(found);
        });
    });
    s.api(post, "/conversations/{id}/share-contact", StandMessagePosts::taking(s, Kind::Conversation, [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) {
            // An id that names no user does not stop the post: the card then carries the id as
            // sent, with an empty name and phone.
            const auto contact = s.world().userById(r.json().value("contact_id").toInteger());
            const QJsonObject card{{"contact_id", r.json().value("contact_id")}, {"name", contact ? contact->name : QString()},
                                   {"phone", contact ? contact->phone : QString()}};
            return postMessage(s, r, chat, user, QStringLiteral("contact"), {{"contact_data", card}});
        });
    }));
    s.api(post, "/conversations/{id}/share-location", StandMessagePosts::taking(s, Kind::Conversation, [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat) {
            // The whole request body becomes the location data, with no field required or checked
            // here.
            return postMessage(s, r, chat, user, QStringLiteral("location"), {{"location_data", r.json()}});
        });
    }));
    // This pin belongs to the chat, so both members share it, unlike the "pin" action above, which
    // is kept in the caller's state. The message must be one of this chat's; a new pin replaces
    // the old one.
    s.api(post, "/conversations/{id}/pinned-message", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64, Chat &chat) {
            const qint64 messageId = r.json().value("message_id").toInteger();
            if (!chat.message(messageId))
                return StandResponse::error(404, QStringLiteral("Message not found."));
            chat.pinnedMessageId = messageId;
            return data(QJsonObject{{"conversation_id", chat.id}, {"pinned_message_id", messageId}});
        });
    });
    s.api(del, "/conversations/{id}/pinned-message", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r), [&](qint64, Chat &chat) {
            // Unpinning when nothing is pinned succeeds too, and the answer holds a null id either
            // way.
            chat.pinnedMessageId.reset();
            return data(QJsonObject{{"conversation_id", chat.id}, {"pinned_message_id", QJsonValue()}});
        });
    });
    indicator(s, QStringLiteral("typing"), &StandChatWorld::MemberState::typing);
    indicator(s, QStringLiteral("recording"), &StandChatWorld::MemberState::recording);
}

// Edits, deletions and reactions of one message; `kind` picks conversation or group messages.
void installMessageActions(StandServer &s, Kind kind, const QString &prefix)
{
    s.api(QStringLiteral("PUT"), prefix + QStringLiteral("/{id}"), [&s, kind](const StandRequest &r) {
        return withMessage(s, r, kind, id(r), [&](qint64 user, Chat &chat, Message &m) {
            // The text is trimmed before the checks, so one made of spaces is refused as empty.
            // Ownership is tested first: somebody else's message gets 403 even when the new text
            // is invalid. The limit counts UTF-16 units, so an emoji outside the basic plane uses
            // two of the 4096.
            const QString body = r.json().value("body").toString().trimmed();
            if (m.senderId != user)
                return StandResponse::error(403, QStringLiteral("You can only edit your own messages."));
            if (body.isEmpty() || body.size() > 4096)
                return StandResponse::error(422, QStringLiteral("The body must be between 1 and 4096 characters."));
            m.body = body;
            m.editedAt = QDateTime::currentDateTimeUtc();
            // Pushed after the text and the edit time are set, since the push is given the message
            // itself.
            StandChatPushes::pushEdit(s, chat, m);
            return data(s.world().chats().messageJson(chat, m, user));
        });
    });
    s.api(QStringLiteral("DELETE"), prefix + QStringLiteral("/{id}"), [&s, kind](const StandRequest &r) {
        return withMessage(s, r, kind, id(r), [&](qint64 user, Chat &chat, Message &m) {
            // Only the exact value "everyone" needs the sender and is pushed. Anything else, or no
            // value, hides the message from the caller alone; the answer echoes the value, with
            // "me" for an empty one.
            const QString deleteFor = r.query.queryItemValue("delete_for");
            if (deleteFor == u"everyone") {
                if (m.senderId != user)
                    return StandResponse::error(403, QStringLiteral("You can only delete your own messages for everyone."));
                // The message is flagged rather than taken out of the chat, so its id still counts
                // when the newest id is read.
                m.deletedForEveryone = true;
                StandChatPushes::pushDeletion(s, chat, m.id);
            } else {
                m.deletedFor.insert(user);
            }
            return data(QJsonObject{{"id", m.id}, {"deleted_for", deleteFor.isEmpty() ? QStringLiteral("me") : deleteFor}});
        });
    });
    s.api(QStringLiteral("POST"), prefix + QStringLiteral("/{id}/react"), [&s, kind](const StandRequest &r) {
        return withMessage(s, r, kind, id(r), [&](qint64 user, Chat &chat, Message &m) {
            // Each user has at most one reaction per message, and a different emoji replaces it.
            // Refusing an empty emoji also matters below: a user without a reaction reads as an
            // empty string, which would otherwise count as the same emoji.
            const QString emoji = r.json().value("emoji").toString();
            if (emoji.isEmpty())
                return StandResponse::error(422, QStringLiteral("The emoji field is required."));
            // The same emoji again takes the reaction back.
            if (m.reactions.value(user) == emoji)
                m.reactions.remove(user);
            else
                m.reactions.insert(user, emoji);
            return data(s.world().chats().messageJson(chat, m, user));
        });
    });
}

void installMessages(StandServer &s)
{
    const QString post = QStringLiteral("POST");
    installMessageActions(s, Kind::Conversation, QStringLiteral("/messages"));
    installMessageActions(s, Kind::Group, QStringLiteral("/group-messages"));

    // Echoes the id without looking the message up or recording anything, so an unknown id is
    // answered alike.
    s.api(post, "/messages/{id}/delivered", [](const StandRequest &r) { return data(QJsonObject{{"id", id(r)}, {"status", "delivered"}}); });
    // Each target takes its copy as a post of its chat (faults set for that chat meet it) and is
    // pushed like any new message; the first refused target ends the request.
    s.api(post, "/messages/{id}/forward", [&s](const StandRequest &r) {
        return withMessage(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &, Message &original) {
            const QJsonArray targets = r.json().value("targets").toArray();
            if (targets.isEmpty())
                return StandResponse::error(422, QStringLiteral("The targets field is required."));
            QJsonArray forwarded;
            for (const QJsonValue &t : targets) {
                const QJsonObject target = t.toObject();
                // Any type other than "group", a missing one included, is treated as a
                // conversation. The source is always a conversation message, though its targets
                // may be groups.
                const Kind kind = target.value("type").toString() == u"group" ? Kind::Group : Kind::Conversation;
                const qint64 targetId = target.value("id").toInteger();
                const QString chatKey = kind == Kind::Group ? QStringLiteral("group_id") : QStringLiteral("conversation_id");
                // Filled only once the copy exists, so an empty object means that nothing was
                // stored for this target.
                QJsonObject copyJson;
                const StandResponse taken = s.world().messagePosts.receive(s, r, kind, targetId, [&] {
                    Chat *to = s.world().chats().chat(kind, targetId);
                    if (!to || !to->hasMember(user))
                        return StandResponse::error(403, QStringLiteral("You cannot forward to that chat."));
                    Message &copy = s.world().chats().addMessage(*to, user, original.body);
                    // These fields are set after the message is added and before its JSON is
                    // built, so the answer and the push carry them. Reactions and the extra fields
                    // of the original are not copied.
                    copy.type = original.type;
                    copy.attachments = original.attachments;
                    copy.forwardedFromId = original.id;
                    copyJson = s.world().chats().messageJson(*to, copy, user);
                    return data(copyJson, 201);
                });
                // The push depends on the stored copy, not on the status: a copy that was made is
                // pushed even if the answer to its post is an error.
                if (!copyJson.isEmpty())
                    StandChatPushes::pushNewMessage(s, copyJson, chatKey);
                // The refused target's own answer becomes the whole answer, and earlier copies are
                // not undone. With targets A, B and C and B refused, A keeps its copy and C is
                // never tried.
                if (taken.status < 200 || taken.status >= 300)
                    return taken;
                forwarded.append(copyJson);
            }
            return data(forwarded, 201);
        });
    });
    s.api(post, "/messages/{id}/view-once", [&s](const StandRequest &r) {
        return withMessage(s, r, Kind::Conversation, id(r), [&](qint64 user, Chat &chat, Message &m) {
            // The mark is kept on the message, not per user, so one opening counts for both
            // members; repeating the request changes nothing.
            m.extra.insert("view_once_opened", true);
            return data(s.world().chats().messageJson(chat, m, user));
        });
    });

    // Attachment uploads: the form's file part is kept with its name, type and size, and answered
    // with a stored-file record; a message that names its id carries it.
    s.api(post, "/attachments", [&s](const StandRequest &r) {
        const FormData form = parseForm(r);
        const auto file = form.files.constFind(QStringLiteral("file"));
        if (file == form.files.constEnd())
            return StandResponse::error(422, QStringLiteral("The file field is required."));
        // The two flags are form texts, and only "1" turns them on; "true" or a missing field
        // means off.
        const StandUploads::File &kept = s.world().uploads.add(file->name, file->contentType, file->bytes, form.value("is_voicenote") == u"1",
                                                               form.value("shared_as_document") == u"1");
        QJsonObject record = StandUploads::attachmentJson(kept);
        record.insert("file_name", kept.name);
        // The address is built from the id and this server's origin; GET /storage/attachments/{id}
        // finds the kept bytes by that same id.
        record.insert("url", StandUploads::urlOf(kept.id, s.origin()));
        return data(record, 201);
    });
}

void installConversationsRoutes(StandServer &s)
{
    installConversations(s);
    installMessages(s);
}

StandRouteModule conversationsRoutes(installConversationsRoutes);

} // namespace
