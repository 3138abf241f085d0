#include "stand_chat_world.h"

#include "stand_world.h"

#include <algorithm>

namespace {

// Seeding picks lines by a running number modulo the count, so lines can be added or removed
// freely; just the seeded texts change.
const char *const kLines[] = {
    "Good morning! Are we still on for today?",
    "Yes, see you at 10 at the usual place",
    "Can you send me the slides from yesterday?",
    "Sure, give me a minute",
    "The traffic on the Spintex road is terrible 😩",
    "Haha, take the motorway next time",
    "Did you see the match last night?",
    "What a goal in the 89th minute!",
    "Please call me when you are free",
    "I'm in a meeting, will call you after",
    "Thanks for the waakye recommendation, it was great",
    "Happy birthday! 🎉🎂",
    "Let's meet at Osu on Saturday",
    "The invoice is attached, please check",
    "Mum says dinner is at 7",
    "Sending you the location now",
    "On my way 🚗",
    "That's perfect, thank you",
    "Who is bringing the drinks?",
    "I'll handle it, don't worry",
    "The new build is live, please test it",
    "Found a bug in the login screen",
    "Fixed it, pull again",
    "Weekend plans? Kokrobite beach maybe",
};
constexpr int kLineCount = int(sizeof(kLines) / sizeof(kLines[0]));

struct Person {
    const char *name;
    const char *phone;
};
// The order matters: seedOnce takes slices of this list by position to fill the groups, so moving
// an entry changes who is in which group.
const Person kPeople[] = {
    {"Kwame Mensah", "0205550101"},  {"Ama Owusu", "0205550102"},     {"Kofi Boateng", "0205550103"},
    {"Akosua Asante", "0205550104"}, {"Yaw Darko", "0205550105"},     {"Efua Quaye", "0205550106"},
    {"Kojo Antwi", "0205550107"},    {"Abena Frimpong", "0205550108"}, {"Esi Addo", "0205550109"},
    {"Nana Agyei", "0205550110"},    {"Adwoa Sarpong", "0205550111"}, {"Fiifi Ansah", "0205550112"},
};
constexpr int kPeopleCount = int(sizeof(kPeople) / sizeof(kPeople[0]));

// Gives a seeded message media, a reply or a reaction now and then, as real chats have.
void decorate(StandChatWorld::Message &m, qint64 index, qint64 otherUser, const QList<StandChatWorld::Message> &earlier)
{
    // The first matching rule wins, so message 117, divisible by 9 and 13, becomes a photo. Photos
    // at even positions lose their text: 18 has no caption, 9 and 27 keep theirs.
    if (index % 9 == 0) {
        m.attachments.append(QJsonObject{{"id", 50000 + m.id}, {"url", QStringLiteral("/storage/chat/photo_%1.jpg").arg(m.id)},
                                         {"mime_type", "image/jpeg"}, {"original_name", QStringLiteral("IMG_%1.jpg").arg(m.id)},
                                         {"type", "image"}});
        m.type = QStringLiteral("image");
        if (index % 2 == 0)
            m.body.clear();
    } else if (index % 13 == 0) {
        m.attachments.append(QJsonObject{{"id", 50000 + m.id}, {"url", QStringLiteral("/storage/chat/voice_%1.ogg").arg(m.id)},
                                         {"mime_type", "audio/ogg"}, {"original_name", QStringLiteral("voice_%1.ogg").arg(m.id)},
                                         {"is_voicenote", true}});
        m.type = QStringLiteral("voice");
        m.body.clear();
    } else if (index % 17 == 0) {
        m.attachments.append(QJsonObject{{"id", 50000 + m.id}, {"url", QStringLiteral("/storage/chat/report_%1.pdf").arg(m.id)},
                                         {"mime_type", "application/pdf"}, {"original_name", QStringLiteral("Report %1.pdf").arg(m.id)},
                                         {"shared_as_document", true}});
        m.type = QStringLiteral("file");
    }
    // Independent of the media above. `earlier` already ends with `m` itself, so the third from
    // the end is two messages back: message 11 replies to message 9.
    if (index % 11 == 0 && earlier.size() >= 3)
        m.replyToId = earlier.at(earlier.size() - 3).id;
    if (index % 5 == 0)
        m.reactions.insert(otherUser, QStringLiteral("❤️"));
}

// Pads milliseconds to six decimals, as in "09:30:00.123000Z". Paging a group by "before" accepts
// this form again.
QString isoMicros(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000Z");
}

QJsonValue isoOrNull(const std::optional<QDateTime> &t)
{
    return t ? QJsonValue(isoMicros(*t)) : QJsonValue();
}

} // namespace

namespace {

QList<StandChatWorld::Label> seededLabels()
{
    return {{1, QStringLiteral("Work")}, {2, QStringLiteral("Family")}, {3, QStringLiteral("Friends")}};
}

} // namespace

// The first call copies the seeded labels into the user's own list, so that changes made through
// the returned reference last and touch no other user.
QList<StandChatWorld::Label> &StandChatWorld::labelsOf(qint64 userId)
{
    if (!_labels.contains(userId))
        _labels.insert(userId, seededLabels());
    return _labels[userId];
}

// Follows the order of `ids` and skips an id without a label, so a chat still carrying a removed
// label's id shows nothing for it. Being const, it reads the seeded names without storing them.
QJsonArray StandChatWorld::labelsJson(qint64 userId, const QList<qint64> &ids) const
{
    // The seeded names stand until the user's labels are first touched.
    const QList<Label> labels = _labels.value(userId, seededLabels());
    QJsonArray out;
    for (const qint64 id : ids)
        for (const Label &label : labels)
            if (label.id == id)
                out.append(QJsonObject{{"id", id}, {"name", label.name}});
    return out;
}

// The pointer leads into the message list and holds until a message is added to this chat.
StandChatWorld::Message *StandChatWorld::Chat::message(qint64 messageId)
{
    for (Message &m : messages)
        if (m.id == messageId)
            return &m;
    return nullptr;
}

// Counts visible messages from others above the read mark. With the mark at 10, messages 11 and 12
// from someone else and 13 from the user give 2. A chat marked unread by hand counts at least 1,
// even with nothing new.
qint64 StandChatWorld::Chat::unreadFor(qint64 userId) const
{
    const MemberState s = state.value(userId);
    qint64 unread = 0;
    for (const Message *m : visibleTo(userId))
        if (m->id > s.lastReadId && m->senderId != userId)
            ++unread;
    return s.markedUnread ? std::max<qint64>(unread, 1) : unread;
}

// Leaves out what the user cleared or deleted for themselves; a mark of 40 hides ids up to 40.
// Messages deleted for everyone stay in, since they are still shown as a notice. The pointers hold
// until the chat gets another message.
QList<const StandChatWorld::Message *> StandChatWorld::Chat::visibleTo(qint64 userId) const
{
    const qint64 cleared = state.value(userId).clearedUpToId;
    QList<const Message *> out;
    for (const Message &m : messages)
        if (m.id > cleared && !m.deletedFor.contains(userId))
            out.append(&m);
    return out;
}

// Positions 0 to 11 come from the table. Beyond it the names repeat with a number and the phone is
// built from the index: 13 gives the second name followed by " 2" and a phone ending in 13.
qint64 StandChatWorld::seedPerson(int index)
{
    const Person &p = kPeople[index % kPeopleCount];
    const QString phone = index < kPeopleCount ? QString::fromLatin1(p.phone) : QStringLiteral("02055509%1").arg(index, 2, 10, QLatin1Char('0'));
    const QString name = index < kPeopleCount ? QString::fromUtf8(p.name) : QStringLiteral("%1 %2").arg(QString::fromUtf8(p.name)).arg(index / kPeopleCount + 1);
    // Looking up the phone first makes repeated calls for the same index return the same user
    // instead of adding another.
    if (const auto existing = _world.userByPhone(phone))
        return existing->id;
    return _world.addUser(phone, name).id;
}

void StandChatWorld::seedOnce(int extraConversations)
{
    if (_seeded)
        return;
    // Set before the check for users, so a world that has none at the first call gets no seeded
    // chats later either.
    _seeded = true;
    // Taken before seedPerson adds anyone, so the invented people are chat partners but get no
    // chat list of their own.
    QList<qint64> demo;
    for (const StandWorld::User &u : _world.users())
        demo.append(u.id);
    if (demo.isEmpty())
        return;
    QList<qint64> people;
    for (int i = 0; i < kPeopleCount; ++i)
        people.append(seedPerson(i));

    // Conversation 11 first: the long chat of the first two users (messages 1..240).
    int index = 0;
    // Must come before the loops below, since conversation and message ids are handed out in order
    // of creation.
    if (demo.size() > 1)
        seedConversation(demo.at(0), demo.at(1), 240, 3, index++);
    for (const qint64 user : std::as_const(demo)) {
        // Counts chats made while an earlier user was handled, so that a pair is not seeded twice
        // and the target of 12 includes them.
        int ofUser = 0;
        for (const auto &c : _chats)
            if (!c->isGroup() && c->hasMember(user))
                ++ofUser;
        for (const qint64 other : std::as_const(demo)) {
            if (other == user || ofUser >= 12)
                continue;
            bool exists = false;
            for (const auto &c : _chats)
                exists = exists || (!c->isGroup() && c->hasMember(user) && c->hasMember(other));
            if (!exists) {
                // `index` varies length and age from chat to chat: at index 1 there are 19
                // messages, the last 65 minutes old.
                seedConversation(user, other, 18 + index % 20, 25 + 40 * index, index);
                ++index;
                ++ofUser;
            }
        }
        // Tops the user up to 12 conversations plus the extra ones. A user who has 1 and gets 5
        // extra needs 16 more: the first 12 partners come from `people`, the other 4 are made by
        // seedPerson.
        for (qsizetype p = 0; ofUser < 12 + extraConversations; ++p, ++ofUser) {
            const qint64 person = p < people.size() ? people.at(p) : seedPerson(int(p));
            // The count is 6, 13, 20, 27 or 34, so never empty; at index 1 it is 13, with the last
            // message 80 minutes old.
            seedConversation(user, person, 6 + (index * 7) % 35, 25 + 55 * index, index);
            ++index;
        }
    }

    // Group 31 first: group messages 1..120.
    QList<qint64> everyone = demo;
    everyone.append(people.mid(0, 6));
    QList<qint64> family = demo;
    family.append(people.mid(6, 3));
    QList<qint64> football = demo;
    football.append(people.mid(2, 5));
    // The order fixes the ids 31 to 36, and the arrangement below picks groups by these numbers,
    // so a new group belongs at the end.
    seedGroup(QStringLiteral("Accra Tech Meetup"), QStringLiteral("group"), everyone, 120, 12, false);
    seedGroup(QStringLiteral("Family ❤️"), QStringLiteral("group"), family, 40, 95, false);
    seedGroup(QStringLiteral("Weekend Football"), QStringLiteral("group"), football, 30, 600, false);
    seedGroup(QStringLiteral("Project Kente"), QStringLiteral("group"), demo + people.mid(9, 2), 25, 2900, false);
    seedGroup(QStringLiteral("Corvessa News"), QStringLiteral("channel"), everyone, 15, 180, true);
    seedGroup(QStringLiteral("Accra Eats"), QStringLiteral("channel"), demo, 10, 4300, false);

    // Each user's own arrangement: pins, mutes, an archived chat, labels and unread chats.
    for (const qint64 user : std::as_const(demo)) {
        int k = 0;
        // The list is sorted once, newest first, before the loop, so archiving a chat inside it
        // does not shift the positions `k` stands for.
        for (Chat *c : conversationsOf(user, false)) {
            MemberState &s = c->state[user];
            s.pinned = k == 0 || k == 4;
            s.muted = k == 2;
            if (k == 3)
                s.archivedAt = QDateTime::currentDateTimeUtc().addDays(-2);
            if (k == 5)
                s.labelIds = {1};
            if (k == 6)
                s.labelIds = {1, 2};
            if (k == 1 || k == 6 || k == 7) {
                // Puts the read mark just below the k-th message from the end. At position 6 six
                // messages lie above it, and as the two sides alternate, three of them are the
                // other person's and count as unread. The minimum keeps the index inside a shorter
                // chat.
                const qsizetype back = std::min<qsizetype>(c->messages.size(), k);
                s.lastReadId = c->messages.isEmpty() ? 0 : c->messages.at(c->messages.size() - back).id - 1;
            }
            ++k;
        }
        for (Chat *g : groupsOf(user)) {
            MemberState &s = g->state[user];
            s.pinned = g->id == 32;
            s.muted = g->id == 33;
            if (g->id == 31)
                s.labelIds = {2};
            // The mark lands on the fourth message from the end, leaving three newer ones; those
            // the user wrote do not count as unread. Both groups are seeded with far more than
            // four messages, which this index needs.
            if (g->id == 34 || g->id == 35)
                s.lastReadId = g->messages.at(g->messages.size() - 4).id;
        }
    }
}

// Writes an alternating chat, odd messages by `userA` and even ones by `userB`, ending
// `minutesAgo` minutes before now. `messages` must be at least 1, because the last message is read
// at the end.
void StandChatWorld::seedConversation(qint64 userA, qint64 userB, int messages, int minutesAgo, int index)
{
    Chat &c = conversationBetween(userA, userB);
    const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo);
    // Tighter spacing keeps the long chat recent: 240 messages 7 minutes apart span about 28
    // hours, where 23 minutes would stretch them over nearly four days.
    const int spacing = messages > 100 ? 7 : 23;
    for (int i = 1; i <= messages; ++i) {
        const qint64 sender = i % 2 == 1 ? userA : userB;
        // Shifting by `index * 5` starts each chat at another line. The added milliseconds stay
        // below one second, far less than the spacing, so times rise with the ids, as paging by
        // time expects.
        Message &m = addMessage(c, sender, QString::fromUtf8(kLines[(i + index * 5) % kLineCount]),
                                last.addSecs(-60LL * spacing * (messages - i)).addMSecs((i * 37) % 1000));
        decorate(m, i, sender == userA ? userB : userA, c.messages);
    }
    // addMessage moves the mark of the sender alone, so without this the other side would start
    // with unread messages. seedOnce later sets some marks back.
    for (const qint64 member : c.members)
        c.state[member].lastReadId = c.messages.last().id;
}

// The first entry of `members` becomes the owner, so the list must not be empty, and `messages`
// must be at least 1 for the read marks at the end.
void StandChatWorld::seedGroup(const QString &name, const QString &type, const QList<qint64> &members, int messages, int minutesAgo, bool verified)
{
    Chat &g = createGroup(members.first(), name, type, QStringLiteral("Welcome to %1").arg(name), members);
    g.verified = verified;
    // The link name is the lowercased name with hyphens for spaces: "Corvessa News" becomes
    // "corvessa-news".
    if (type == u"channel")
        g.slug = name.toLower().replace(u' ', u'-');
    // One channel is known by its link name alone.
    g.inviteLink = name != u"Accra Eats";
    const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo);
    for (int i = 1; i <= messages; ++i) {
        // Channels are written by their owner; in groups every even message is the first member's.
        const qint64 sender = type == u"channel" || i % 2 == 0 ? members.first() : members.at((i / 2) % members.size());
        Message &m = addMessage(g, sender, QString::fromUtf8(kLines[(i * 3) % kLineCount]),
                                last.addSecs(-60LL * 11 * (messages - i)).addMSecs((i * 53) % 1000));
        // Reactions come from the second member; the modulo falls back to the first in a group of
        // one.
        decorate(m, i, members.at(1 % members.size()), g.messages);
    }
    for (const qint64 member : g.members)
        g.state[member].lastReadId = g.messages.last().id;
}

// Returns either the archived or the open conversations, never both. A chat the user removed is in
// neither until a new message brings it back through addMessage.
QList<StandChatWorld::Chat *> StandChatWorld::conversationsOf(qint64 userId, bool archived)
{
    QList<Chat *> out;
    for (const auto &c : _chats) {
        if (c->isGroup() || !c->hasMember(userId))
            continue;
        const MemberState s = c->state.value(userId);
        if (!s.removed && s.archivedAt.has_value() == archived)
            out.append(c.get());
    }
    // Newest message first. A chat without messages compares with an invalid time, which Qt orders
    // before every valid one, so it ends up last; ties keep the order of creation.
    std::stable_sort(out.begin(), out.end(), [](const Chat *a, const Chat *b) {
        const QDateTime ta = a->messages.isEmpty() ? QDateTime() : a->messages.last().createdAt;
        const QDateTime tb = b->messages.isEmpty() ? QDateTime() : b->messages.last().createdAt;
        return ta > tb;
    });
    return out;
}

// Channels are included, as they are groups of another type. The order is that of creation, not of
// the last message.
QList<StandChatWorld::Chat *> StandChatWorld::groupsOf(qint64 userId)
{
    QList<Chat *> out;
    for (const auto &c : _chats)
        if (c->isGroup() && c->hasMember(userId))
            out.append(c.get());
    return out;
}

// Conversations and groups are numbered by separate counters, so an id means a chat only together
// with its kind.
StandChatWorld::Chat *StandChatWorld::chat(Kind kind, qint64 id)
{
    for (const auto &c : _chats)
        if (c->kind == kind && c->id == id)
            return c.get();
    return nullptr;
}

// Message ids are also counted per kind, so the same number can exist in a conversation and in a
// group; the kind picks the right one.
StandChatWorld::Chat *StandChatWorld::chatOfMessage(Kind kind, qint64 messageId)
{
    for (const auto &c : _chats)
        if (c->kind == kind && c->message(messageId))
            return c.get();
    return nullptr;
}

// Finds the chat of two users in either order and creates it just when there is none. With both
// ids equal, each chat of that user would pass the member tests, so the size must be 1 to pick the
// chat with oneself. Chats are held by pointer, so the reference stays good when more are added.
StandChatWorld::Chat &StandChatWorld::conversationBetween(qint64 userA, qint64 userB)
{
    for (const auto &c : _chats)
        if (!c->isGroup() && c->hasMember(userA) && c->hasMember(userB) && (userA != userB || c->members.size() == 1))
            return *c;
    auto chat = std::make_unique<Chat>();
    chat->kind = Kind::Conversation;
    chat->id = ++_lastConversationId;
    chat->members = userA == userB ? QList<qint64>{userA} : QList<qint64>{userA, userB};
    _chats.push_back(std::move(chat));
    return *_chats.back();
}

// The owner comes first, is an admin from the start, and duplicates are dropped: owner 1 with
// members 1, 2, 2 gives 1, 2.
StandChatWorld::Chat &StandChatWorld::createGroup(qint64 ownerId, const QString &name, const QString &type, const QString &description,
                                                  const QList<qint64> &members)
{
    auto chat = std::make_unique<Chat>();
    chat->kind = Kind::Group;
    chat->id = ++_lastGroupId;
    chat->name = name;
    chat->type = type;
    chat->description = description;
    chat->ownerId = ownerId;
    chat->admins.insert(ownerId);
    chat->members.append(ownerId);
    for (const qint64 m : members)
        if (!chat->members.contains(m))
            chat->members.append(m);
    _chats.push_back(std::move(chat));
    return *_chats.back();
}

// Stores the message under the next id of the chat's kind. The returned reference points into the
// chat's list and holds until the next message is added there.
StandChatWorld::Message &StandChatWorld::addMessage(Chat &chat, qint64 senderId, const QString &body, std::optional<QDateTime> at)
{
    Message m;
    m.id = nextMessageId(chat.kind);
    m.senderId = senderId;
    m.body = body;
    m.createdAt = at ? at->toUTC() : QDateTime::currentDateTimeUtc();
    chat.messages.append(m);
    // A new message brings the chat back for members who had removed it from their list.
    for (auto it = chat.state.begin(); it != chat.state.end(); ++it)
        it->removed = false;
    // The sender has read everything up to their own message.
    chat.state[senderId].lastReadId = m.id;
    chat.state[senderId].markedUnread = false;
    return chat.messages.last();
}

// Adds `count` numbered messages one second apart, the first at `at` or now, and returns their ids
// in order. An unknown chat or a count of 0 gives an empty list.
QList<qint64> StandChatWorld::addMessagesFrom(Kind kind, qint64 chatId, qint64 senderId, int count, std::optional<QDateTime> at)
{
    QList<qint64> ids;
    Chat *c = chat(kind, chatId);
    if (!c)
        return ids;
    const QDateTime start = at ? *at : QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i)
        ids.append(addMessage(*c, senderId, QStringLiteral("New message %1").arg(i + 1), start.addSecs(i)).id);
    return ids;
}

// Checks from the strongest case down: the deletion notice hides any content, a text or caption
// beats the media, and the first attachment's MIME type decides the rest. A message with no text
// and no attachment, neither location nor contact, gives an empty string.
QString StandChatWorld::previewOf(const Message &m)
{
    if (m.deletedForEveryone)
        return QStringLiteral("This message was deleted");
    if (!m.body.isEmpty())
        return m.body;
    if (m.attachments.isEmpty())
        return m.type == u"location" ? QStringLiteral("📍 Location") : m.type == u"contact" ? QStringLiteral("👤 Contact") : QString();
    const QString mime = m.attachments.first().toObject().value("mime_type").toString();
    if (mime.startsWith(u"image/"))
        return QStringLiteral("📷 Photo");
    if (mime.startsWith(u"video/"))
        return QStringLiteral("🎬 Video");
    if (mime.startsWith(u"audio/"))
        return QStringLiteral("🎤 Voice message");
    return QStringLiteral("📄 Document");
}

namespace {

// The last message a member sees, with its ticks when it is their own.
QJsonValue lastMessageJson(const StandChatWorld::Chat &chat, qint64 userId)
{
    // Null when the member sees nothing, for instance after clearing the chat, even though others
    // still have messages.
    const auto visible = chat.visibleTo(userId);
    if (visible.isEmpty())
        return QJsonValue();
    const StandChatWorld::Message &m = *visible.last();
    const bool fromMe = m.senderId == userId;
    // One member behind is enough for "delivered": for message 120, read marks of 120 and 119 do
    // not make it "read". Messages from others carry a null status.
    bool readByAll = true;
    for (const qint64 member : chat.members)
        if (member != userId && chat.state.value(member).lastReadId < m.id)
            readByAll = false;
    return QJsonObject{{"id", m.id},
                       {"body_preview", StandChatWorld::previewOf(m)},
                       {"is_from_me", fromMe},
                       {"outgoing_status", fromMe ? QJsonValue(readByAll ? "read" : "delivered") : QJsonValue()},
                       {"sender_id", m.senderId},
                       {"created_at", isoMicros(m.createdAt)}};
}

} // namespace

QJsonObject StandChatWorld::conversationJson(const Chat &chat, qint64 userId) const
{
    // Starting with the user themselves covers the chat with oneself, where the loop finds nobody
    // else.
    qint64 otherId = userId;
    for (const qint64 m : chat.members)
        if (m != userId)
            otherId = m;
    const auto other = _world.userById(otherId);
    QJsonObject otherJson = other ? StandWorld::toJson(*other) : QJsonObject{{"id", otherId}};
    // Presence is invented from the id, so it is the same on each request: user 6 is online and
    // was last seen an hour ago, user 8 is offline and was last seen ten minutes ago.
    otherJson.insert("is_online", otherId % 3 == 0);
    otherJson.insert("last_seen_at", isoMicros(QDateTime::currentDateTimeUtc().addSecs(-600 * (otherId % 7))));
    const MemberState s = chat.state.value(userId);
    const QJsonValue last = lastMessageJson(chat, userId);
    // Everything here is as `userId` sees it, so two members get different JSON for one chat. With
    // no visible message, "updated_at" is the current time.
    return {{"id", chat.id},
            {"type", "direct"},
            {"other_user", otherJson},
            {"last_message", last},
            {"unread_count", chat.unreadFor(userId)},
            {"pinned", s.pinned},
            {"muted", s.muted},
            {"archived_at", isoOrNull(s.archivedAt)},
            {"labels", labelsJson(userId, s.labelIds)},
            {"is_saved_messages", chat.members.size() == 1},
            {"updated_at", last.isObject() ? last.toObject().value("created_at") : QJsonValue(isoMicros(QDateTime::currentDateTimeUtc()))}};
}

QJsonObject StandChatWorld::groupJson(const Chat &chat, qint64 userId) const
{
    // value() gives a default state for a user without an entry and, unlike the index operator,
    // adds none to the chat.
    const MemberState s = chat.state.value(userId);
    const QJsonValue last = lastMessageJson(chat, userId);
    return {{"id", chat.id},
            {"name", chat.name},
            {"description", chat.description},
            {"avatar_url", chat.avatarUrl ? QJsonValue(*chat.avatarUrl) : QJsonValue()},
            {"type", chat.type},
            {"is_verified", chat.verified},
            {"member_count", chat.members.size()},
            {"role", chat.admins.contains(userId) ? "admin" : "member"},
            {"unread_count", chat.unreadFor(userId)},
            {"last_message", last},
            {"pinned", s.pinned},
            {"muted", s.muted},
            {"labels", labelsJson(userId, s.labelIds)},
            {"pinned_message_id", chat.pinnedMessageId ? QJsonValue(*chat.pinnedMessageId) : QJsonValue()},
            {"updated_at", last.isObject() ? last.toObject().value("created_at") : QJsonValue(isoMicros(QDateTime::currentDateTimeUtc()))}};
}

QJsonObject StandChatWorld::messageJson(const Chat &chat, const Message &m, qint64 userId) const
{
    const auto sender = _world.userById(m.senderId);
    // A message deleted for everyone keeps its id, sender and time, so it holds its place in the
    // history while text and attachments go out empty.
    QJsonObject json{{"id", m.id},
                     {chat.isGroup() ? "group_id" : "conversation_id", chat.id},
                     {"sender_id", m.senderId},
                     {"sender", sender ? StandWorld::toJson(*sender) : QJsonValue()},
                     {"body", m.deletedForEveryone ? QString() : m.body},
                     {"type", m.type},
                     {"created_at", isoMicros(m.createdAt)},
                     {"attachments", m.deletedForEveryone ? QJsonArray() : m.attachments}};
    QJsonArray reactions;
    for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
        reactions.append(QJsonObject{{"user_id", it.key()}, {"emoji", it.value()}});
    json.insert("reactions", reactions);
    if (m.replyToId) {
        json.insert("reply_to_id", *m.replyToId);
        // message() is not const, hence the cast; the quoted message is just read. If it is not in
        // this chat, "reply_to_id" goes out alone. The preview shows a deleted original as a
        // notice, not its old text.
        if (const Message *quoted = const_cast<Chat &>(chat).message(*m.replyToId))
            json.insert("reply_to", QJsonObject{{"id", quoted->id}, {"body", previewOf(*quoted)}, {"sender_id", quoted->senderId}});
    }
    if (!m.clientUuid.isEmpty())
        json.insert("client_uuid", m.clientUuid);
    if (m.forwardedFromId)
        json.insert("forwarded_from_id", *m.forwardedFromId);
    if (m.editedAt)
        json.insert("edited_at", isoMicros(*m.editedAt));
    if (m.deletedForEveryone)
        json.insert("deleted_for_everyone_at", isoMicros(m.createdAt));
    // Extras are merged after the fields above and replace one of the same name, but "status" is
    // set later and cannot be overridden by them. A deleted message loses them along with its
    // text.
    if (!m.deletedForEveryone)
        for (auto it = m.extra.begin(); it != m.extra.end(); ++it)
            json.insert(it.key(), it.value());
    // Just the sender can see "read", and only once every other member's mark has reached this
    // message; any other viewer gets "delivered". In a chat with oneself no one else is checked,
    // so it is "read" at once.
    bool readByOthers = true;
    for (const qint64 member : chat.members)
        if (member != m.senderId && chat.state.value(member).lastReadId < m.id)
            readByOthers = false;
    json.insert("status", m.senderId == userId ? (readByOthers ? "read" : "delivered") : "delivered");
    return json;
}
