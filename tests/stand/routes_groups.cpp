// Groups and channels, acting on the chat world: only members see a group and its messages,
// only admins change it.
#include "stand_chat_access.h"
#include "stand_chat_pushes.h"
#include "stand_group_invites.h"
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;
using namespace StandChatAccess;

// Registers the handlers that read and change groups and channels in the server's chat world. A
// handler enters through withCaller, which supplies the caller's id, or withChat, which also
// supplies the Chat to act on; rights beyond that are checked inside the handler or in withMember.
// Changes are made directly on the Chat, and the answer is built afterwards, so it shows the new
// state. Membership, admin rights and each user's own view are kept in separate containers of the
// Chat, so code that takes someone out has to clear all three.
qint64 lastId(const Chat &chat)
{
    // Takes the last message as the newest, which relies on messages being kept in id order. An
    // empty chat gives 0.
    return chat.messages.isEmpty() ? 0 : chat.messages.last().id;
}

// GET /groups/{id}: the list row's keys with what the caller is here (owner, admin, member), the
// lock, the channel's link name and the members and admins as user records.
QJsonObject groupDetailsJson(StandServer &s, const Chat &g, qint64 user)
{
    QJsonObject json = s.world().chats().groupJson(g, user);
    // Ids without a user record are left out, so these arrays can be shorter than the id lists
    // they come from.
    const auto usersJson = [&s](const QList<qint64> &ids) {
        QJsonArray users;
        for (const qint64 id : ids)
            if (const auto u = s.world().userById(id))
                users.append(StandWorld::toJson(*u));
        return users;
    };
    // Copied into a list and sorted by id, so the order in the answer does not depend on how the
    // admins container iterates.
    QList<qint64> admins(g.admins.cbegin(), g.admins.cend());
    std::sort(admins.begin(), admins.end());
    json.insert("owner_id", g.ownerId);
    json.insert("is_owner", g.ownerId == user);
    json.insert("is_admin", g.admins.contains(user));
    json.insert("is_member", g.hasMember(user));
    json.insert("message_lock", g.messageLock);
    // A group without a link name answers null here, not an empty string.
    json.insert("slug", g.slug.isEmpty() ? QJsonValue() : QJsonValue(g.slug));
    json.insert("members", usersJson(g.members));
    json.insert("admins", usersJson(admins));
    return json;
}

StandResponse adminsOnly()
{
    return StandResponse::error(403, QStringLiteral("Only group admins can do that."));
}

// A change of the caller's own view of the group; answers the group as they now see it.
void viewAction(StandServer &s, const QString &method, const QString &action,
                const std::function<void(StandChatWorld::MemberState &, const Chat &)> &change)
{
    // The handler runs long after viewAction has returned, so change is captured by value; a
    // captured reference to the parameter would dangle. The server is captured by reference and
    // must outlive its routes.
    s.api(method, QStringLiteral("/groups/{id}/") + action, [&s, change](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &chat) {
            // Indexing creates a default state for a user who has none yet, so an action needs no
            // earlier setup. The change comes before groupJson so that the answer already reflects
            // it.
            change(chat.state[user], chat);
            return data(s.world().chats().groupJson(chat, user));
        });
    });
}

// Name, description and members from a JSON body or a multipart form.
struct GroupFields {
    QString name;
    QString description;
    QString type;
    QList<qint64> members;
    // Set only by the multipart branch of readGroupFields; a JSON body leaves the avatar as it
    // was.
    bool hasAvatar = false;
    // Only the uploaded file's name is kept, for building the avatar URL.
    QString avatarName;
};

// Both body formats end in the same struct, so create and update need not know which one was sent.
// Absent text fields come back as empty strings rather than errors; the callers reject an empty
// name themselves.
GroupFields readGroupFields(const StandRequest &r)
{
    GroupFields f;
    // A prefix test, because the multipart header carries its boundary parameter after the type.
    if (r.header("content-type").startsWith("multipart/form-data")) {
        const FormData form = parseForm(r);
        f.name = form.value("name");
        f.description = form.value("description");
        f.type = form.value("type");
        // The form repeats the members[] field once per id, while JSON uses a single members
        // array. Text that is not a number becomes id 0 in toLongLong.
        for (const QString &m : form.values("members[]"))
            f.members.append(m.toLongLong());
        f.hasAvatar = form.fileNames.contains("avatar");
        f.avatarName = form.fileNames.value("avatar");
        return f;
    }
    const QJsonObject body = r.json();
    f.name = body.value("name").toString();
    f.description = body.value("description").toString();
    f.type = body.value("type").toString();
    for (const QJsonValue &m : body.value("members").toArray())
        f.members.append(m.toInteger());
    return f;
}

void installGroups(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");

    s.api(get, "/groups", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            QJsonArray rows;
            for (const Chat *g : s.world().chats().groupsOf(user))
                rows.append(s.world().chats().groupJson(*g, user));
            return data(rows);
        });
    });
    s.api(post, "/groups", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            const GroupFields f = readGroupFields(r);
            // Trimmed before the test, so a name of nothing but spaces is refused like a missing
            // one.
            if (f.name.trimmed().isEmpty())
                return StandResponse::error(422, QStringLiteral("The name field is required."));
            // Any type other than exactly "channel" makes a group, including an empty or absent
            // one.
            Chat &g = s.world().chats().createGroup(user, f.name.trimmed(), f.type == u"channel" ? QStringLiteral("channel") : QStringLiteral("group"),
                                                    f.description, f.members);
            // The URL contains the group's id, so it can only be set once createGroup has assigned
            // one. Group 12 with a file a.png gets /storage/groups/12/a.png.
            if (f.hasAvatar)
                g.avatarUrl = QStringLiteral("/storage/groups/%1/%2").arg(g.id).arg(f.avatarName);
            // A new group has no invite link until an admin has one made.
            g.inviteLink = false;
            return data(s.world().chats().groupJson(g, user), 201);
        });
    });
    // A group found by its id or invite code, for anyone signed in: what an invite link shows
    // before joining.
    s.api(get, "/groups/lookup", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // Tests only that a parameter is present; an id that matches nothing falls through to
            // the 404 below.
            if (!r.query.hasQueryItem("id") && !r.query.hasQueryItem("invite_code"))
                return StandResponse::error(422, QStringLiteral("An id or an invite code is required."));
            // When both parameters are given, id wins and the invite code is not looked at.
            Chat *g = r.query.hasQueryItem("id") ? s.world().chats().chat(Kind::Group, r.query.queryItemValue("id").toLongLong())
                                                 : StandGroupInvites::groupOfCode(s.world().chats(), r.query.queryItemValue("invite_code"));
            if (!g)
                return StandResponse::error(404, QStringLiteral("Group not found."));
            return data(QJsonObject{{"id", g->id}, {"name", g->name}, {"type", g->type}, {"members_count", g->members.size()},
                                    {"invite_code", StandGroupInvites::codeOf(g->id)}, {"is_member", g->hasMember(user)}});
        });
    });
    s.api(get, "/groups/{id}", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // A channel's previewer sees it as one who does not follow it yet.
            Chat *g = s.world().chats().chat(Kind::Group, id(r));
            // The null test has to come first, since the lookup gives null for an unknown id. Both
            // that case and a caller who is not a previewer go on to withChat, which decides the
            // answer.
            if (g && g->previewers.contains(user))
                return data(groupDetailsJson(s, *g, user));
            return withChat(s, r, Kind::Group, id(r), [&](qint64 member, Chat &chat) { return data(groupDetailsJson(s, chat, member)); });
        });
    });
    s.api(put, "/groups/{id}", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            if (!g.admins.contains(user))
                return adminsOnly();
            const GroupFields f = readGroupFields(r);
            if (f.name.trimmed().isEmpty())
                return StandResponse::error(422, QStringLiteral("The name field is required."));
            // Name and description are replaced outright, so a request without a description
            // clears the old one. The type and members that readGroupFields also reads are not
            // applied here.
            g.name = f.name.trimmed();
            g.description = f.description;
            // Without an upload the current avatar URL stays.
            if (f.hasAvatar)
                g.avatarUrl = QStringLiteral("/storage/groups/%1/%2").arg(g.id).arg(f.avatarName);
            return data(s.world().chats().groupJson(g, user));
        });
    });
    s.api(get, "/groups/{id}/messages", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) { return messagePage(s, r, g, user); });
    });

    // Reading moves the read mark to the newest message and also drops the manual unread flag,
    // which would otherwise outlast the reading.
    viewAction(s, post, "read", [](auto &state, const Chat &g) {
        state.lastReadId = lastId(g);
        state.markedUnread = false;
    });
    // Sets only the flag; lastReadId stays where it is, so the true reading position is not lost.
    viewAction(s, post, "mark-unread", [](auto &state, const Chat &) { state.markedUnread = true; });
    viewAction(s, post, "pin", [](auto &state, const Chat &) { state.pinned = true; });
    viewAction(s, del, "pin", [](auto &state, const Chat &) { state.pinned = false; });
    viewAction(s, del, "mute", [](auto &state, const Chat &) { state.muted = false; });
    s.api(post, "/groups/{id}/mute", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            // A missing, non-numeric or fractional value becomes 0 in toInt and is refused
            // together with negative ones.
            const int minutes = r.json().value("minutes").toInt();
            if (minutes <= 0)
                return StandResponse::error(422, QStringLiteral("The minutes field is required."));
            g.state[user].muted = true;
            // The 60LL makes the multiplication 64-bit; in plain int it would overflow above
            // 35,791,394 minutes. For 90 minutes it adds 5400 seconds to the current UTC time.
            return data(QJsonObject{{"group_id", g.id}, {"muted_until", QDateTime::currentDateTimeUtc().addSecs(60LL * minutes).toString(Qt::ISODate)},
                                    {"minutes", minutes}});
        });
    });
    s.api(del, "/groups/{id}/leave", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            // All three entries go together: a leftover admin entry would still pass the admin
            // checks, and leftover state would carry old pins and read marks into a later rejoin.
            g.members.removeAll(user);
            g.admins.remove(user);
            g.state.remove(user);
            return done(QStringLiteral("You left the group"));
        });
    });
    // The link exists once an admin had it made; members may only read it.
    s.api(post, "/groups/{id}/generate-invite", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            if (!g.admins.contains(user))
                return StandResponse::error(403, QStringLiteral("Only admins and owners can generate invite links."));
            // Generating only switches the link on. The code is computed from the group's id
            // alone, so asking again returns the same code.
            g.inviteLink = true;
            return StandResponse::json(QJsonObject{{"success", true}, {"invite_code", StandGroupInvites::codeOf(g.id)},
                                                   {"invite_link", StandGroupInvites::linkOf(s.origin(), g.id)}});
        });
    });
    s.api(get, "/groups/{id}/invite-info", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // A channel's previewer may read its link as well as its members.
            Chat *g = s.world().chats().chat(Kind::Group, id(r));
            // Shared by the previewer and member paths so both get the same shape: a null link and
            // no code until the link is switched on.
            const auto answer = [&s](const Chat &chat) {
                if (!chat.inviteLink)
                    return StandResponse::json(QJsonObject{{"success", true}, {"invite_link", QJsonValue()}});
                return StandResponse::json(QJsonObject{{"success", true}, {"invite_code", StandGroupInvites::codeOf(chat.id)},
                                                       {"invite_link", StandGroupInvites::linkOf(s.origin(), chat.id)}});
            };
            // Previewers are answered here, ahead of withChat; an unknown group is null and falls
            // through to it.
            if (g && g->previewers.contains(user))
                return answer(*g);
            return withChat(s, r, Kind::Group, id(r), [&](qint64, Chat &chat) { return answer(chat); });
        });
    });
    s.api(put, "/groups/{id}/message-lock", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            if (!g.admins.contains(user))
                return adminsOnly();
            // toBool gives false for a missing or non-boolean value, so such a request turns the
            // lock off.
            g.messageLock = r.json().value("enabled").toBool();
            return data(QJsonObject{{"group_id", g.id}, {"only_admins_can_send", g.messageLock}});
        });
    });
    s.api(get, "/groups/{id}/search", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            // Fully decoded, so percent-encoded text such as caf%C3%A9 is compared as the letters
            // the user typed.
            const QString q = r.query.queryItemValue("q", QUrl::FullyDecoded);
            QJsonArray found;
            // Searches only what visibleTo yields for this caller. An empty query finds nothing,
            // although contains would match every body with an empty string.
            for (const Message *m : g.visibleTo(user))
                if (!q.isEmpty() && m->body.contains(q, Qt::CaseInsensitive))
                    found.append(s.world().chats().messageJson(g, *m, user));
            return data(found);
        });
    });
}

void installMembers(StandServer &s)
{
    const QString post = QStringLiteral("POST"), del = QStringLiteral("DELETE");

    s.api(post, "/groups/{id}/members", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            if (!g.admins.contains(user))
                return adminsOnly();
            const QJsonArray phones = r.json().value("phones").toArray();
            // A phones value that is not an array reads as an empty one and gets the same 422.
            if (phones.isEmpty())
                return StandResponse::error(422, QStringLiteral("The phones field is required."));
            QJsonArray added, notFound;
            // An unknown number does not stop the rest; it is collected and reported. With one new
            // user, one present member and one unknown number, added holds two ids and not_found
            // one number.
            for (const QJsonValue &phone : phones) {
                const auto member = s.world().userByPhone(phone.toString());
                if (!member) {
                    notFound.append(phone);
                    continue;
                }
                // Keeps the member list free of duplicates and leaves the read mark of someone
                // already present untouched.
                if (!g.members.contains(member->id)) {
                    g.members.append(member->id);
                    // The newcomer starts with everything so far counted as read, so the older
                    // history is not unread for them.
                    g.state[member->id].lastReadId = lastId(g);
                }
                // Stands outside the membership test on purpose of the answer: someone who was
                // already in the group is reported as added too.
                added.append(member->id);
            }
            return data(QJsonObject{{"group_id", g.id}, {"added", added}, {"not_found", notFound}}, 201);
        });
    });
    // The member's user id, checked: an admin acting on someone in the group.
    auto withMember = [&s](const StandRequest &r, const std::function<StandResponse(Chat &, qint64)> &act) {
        // These paths name their parameters groupId and userId, so the key must be given to id
        // explicitly.
        return withChat(s, r, Kind::Group, id(r, "groupId"), [&](qint64 user, Chat &g) {
            const qint64 member = id(r, "userId");
            // Checked before the membership of the target, so a caller who is not an admin gets
            // the same 403 whether or not that user is in the group.
            if (!g.admins.contains(user))
                return adminsOnly();
            if (!g.members.contains(member))
                return StandResponse::error(404, QStringLiteral("That user is not a member."));
            // The action can rely on both checks: the caller is an admin and the id is in
            // g.members.
            return act(g, member);
        });
    };
    // withMember is a local of installMembers, so each route keeps its own copy; a reference would
    // dangle once the installer returns. The copy still refers to the one server.
    s.api(del, "/groups/{groupId}/members/{userId}", [withMember](const StandRequest &r) {
        return withMember(r, [](Chat &g, qint64 member) {
            // The same three removals as in leaving, and for the same reason.
            g.members.removeAll(member);
            g.admins.remove(member);
            g.state.remove(member);
            return done(QStringLiteral("Member removed"));
        });
    });
    // Registers two routes from one body; promote is captured by value so each keeps its own
    // direction.
    for (const bool promote : {true, false})
        s.api(post, QStringLiteral("/groups/{groupId}/members/{userId}/") + (promote ? "promote" : "demote"), [withMember, promote](const StandRequest &r) {
            return withMember(r, [promote](Chat &g, qint64 member) {
                // Applies to demotion only. Promoting the owner passes and simply inserts the id
                // into admins.
                if (!promote && member == g.ownerId)
                    return StandResponse::error(403, QStringLiteral("The owner stays an admin."));
                if (promote)
                    g.admins.insert(member);
                else
                    g.admins.remove(member);
                // The role is read back from admins after the change, so repeating a request gives
                // the same answer.
                return data(QJsonObject{{"user_id", member}, {"role", g.admins.contains(member) ? "admin" : "member"}});
            });
        });
}

void installGroupMessages(StandServer &s)
{
    const QString post = QStringLiteral("POST"), del = QStringLiteral("DELETE");

    s.api(post, "/groups/{groupId}/messages/{messageId}/pin", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r, "groupId"), [&](qint64, Chat &g) {
            // The id is looked up in this group first, so a message of another chat cannot become
            // its pin.
            if (!g.message(id(r, "messageId")))
                return StandResponse::error(404, QStringLiteral("Message not found."));
            // There is a single pin per group; pinning another message replaces it.
            g.pinnedMessageId = id(r, "messageId");
            return data(QJsonObject{{"group_id", g.id}, {"pinned_message_id", *g.pinnedMessageId}});
        });
    });
    s.api(del, "/groups/{id}/messages/pin", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64, Chat &g) {
            // Resetting an empty pin is harmless, so unpinning twice answers the same null both
            // times.
            g.pinnedMessageId.reset();
            return data(QJsonObject{{"group_id", g.id}, {"pinned_message_id", QJsonValue()}});
        });
    });
    s.api(post, "/groups/{groupId}/messages/{messageId}/reply-private", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r, "groupId"), [&](qint64 user, Chat &g) {
            const Message *m = g.message(id(r, "messageId"));
            if (!m)
                return StandResponse::error(404, QStringLiteral("Message not found."));
            // Refused before conversationBetween is called, which would otherwise be asked for a
            // conversation of the user with themselves.
            if (m->senderId == user)
                return StandResponse::error(422, QStringLiteral("You cannot reply privately to yourself."));
            // No message is posted here. The answer gives the client the conversation to open and
            // the ids of the group message it is replying to.
            Chat &conversation = s.world().chats().conversationBetween(user, m->senderId);
            return data(QJsonObject{{"conversation_id", conversation.id}, {"group_id", g.id}, {"group_message_id", m->id},
                                    {"conversation", s.world().chats().conversationJson(conversation, user)}});
        });
    });
    s.api(post, "/groups/{id}/share-contact", StandMessagePosts::taking(s, Kind::Group, [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            // An unknown contact is not an error: the card is still posted, with the id as it was
            // sent and an empty name and phone.
            const auto contact = s.world().userById(r.json().value("contact_id").toInteger());
            const QJsonObject card{{"contact_id", r.json().value("contact_id")}, {"name", contact ? contact->name : QString()},
                                   {"phone", contact ? contact->phone : QString()}};
            return postMessage(s, r, g, user, QStringLiteral("contact"), {{"contact_data", card}});
        });
    }));
    s.api(post, "/groups/{id}/share-location", StandMessagePosts::taking(s, Kind::Group, [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            // The whole request body becomes location_data; no single field is required at this
            // point.
            return postMessage(s, r, g, user, QStringLiteral("location"), {{"location_data", r.json()}});
        });
    }));
    // Group typing goes out on and off with one POST; recording is POST and DELETE.
    s.api(post, "/groups/{id}/typing", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
            // A missing is_typing counts as false and so ends the typing state. The state is
            // stored first, and the push then sends that stored value.
            g.state[user].typing = r.json().value("is_typing").toBool();
            StandChatPushes::pushGroupActivity(s, g, user, false, g.state[user].typing);
            return done(QStringLiteral("OK"));
        });
    });
    // One body serves both methods: POST registers with on true, DELETE with on false.
    for (const bool on : {true, false})
        s.api(on ? post : del, "/groups/{id}/recording", [&s, on](const StandRequest &r) {
            return withChat(s, r, Kind::Group, id(r), [&](qint64 user, Chat &g) {
                g.state[user].recording = on;
                // The first flag tells recording from typing, the second whether it starts or
                // stops; the typing route passes false for the first.
                StandChatPushes::pushGroupActivity(s, g, user, true, on);
                return done(QStringLiteral("OK"));
            });
        });
    s.api(post, "/channels/{id}/follow", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            Chat *g = s.world().chats().chat(Kind::Group, id(r));
            // A plain group gets the same 404 as an unknown id, so it cannot be joined by
            // following it.
            if (!g || g->type != u"channel")
                return StandResponse::error(404, QStringLiteral("No such channel."));
            // The follower becomes a member, and the channel joins their list.
            g->previewers.remove(user);
            // Following again adds no second member entry and does not move the read mark; a new
            // follower starts with the existing posts counted as read.
            if (!g->hasMember(user)) {
                g->members.append(user);
                g->state[user].lastReadId = lastId(*g);
            }
            return data(QJsonObject{{"channel_id", g->id}, {"is_following", true}});
        });
    });
}

void installGroupsRoutes(StandServer &s)
{
    installGroups(s);
    installMembers(s);
    installGroupMessages(s);
}

// A namespace-scope object, constructed during static initialisation, so its constructor must not
// depend on such objects in other source files being ready.
StandRouteModule groupsRoutes(installGroupsRoutes);

} // namespace
