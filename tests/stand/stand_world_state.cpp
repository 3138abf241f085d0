/*
 * Turns a StandWorld into one JSON object and back. Records such as messages, chats, polls and
 * devices have a pair of helpers, one writing and one reading, which must agree on their key
 * names; tables keyed by a number go through stateById() and stateByIdOf(). save() only reads the
 * world. restore() checks the version and the users before it touches anything, then replaces each
 * part that save() writes. What save() does not write, such as the QR sessions and the world feed,
 * stays as it is in the world being restored.
 */
#include "stand_world_state.h"

#include "stand_world.h"

#include <QJsonArray>

namespace {

using Chats = StandChatWorld;

// Times to the millisecond in UTC; a missing one stays missing.
QJsonValue stateTime(const std::optional<QDateTime> &t)
{
    // An absent time becomes JSON null, which stateTimeOf() turns back into no time. A plain
    // QDateTime passed in is wrapped on the way and so counts as present.
    return t ? QJsonValue(t->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

std::optional<QDateTime> stateTimeOf(const QJsonValue &v)
{
    // Null, a missing key and a number all end here, and text that is no date gives the same
    // result below, so a caller needs just one fallback, as in messageOf() and deviceOf().
    if (!v.isString())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(t.toUTC()) : std::nullopt;
}

QJsonValue stateId(const std::optional<qint64> &id)
{
    // Null keeps "no id" apart from an id of 0.
    return id ? QJsonValue(*id) : QJsonValue();
}

std::optional<qint64> stateIdOf(const QJsonValue &v)
{
    // isDouble() is true for whole JSON numbers too, so stored ids pass it; null and text do not
    // and give no id.
    return v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}

QJsonArray stateIds(const auto &ids)
{
    // Takes lists and sets alike. A list keeps its order; a set comes out in no fixed order, which
    // does no harm where the reader inserts the ids into a set again.
    QJsonArray out;
    for (const qint64 id : ids)
        out.append(id);
    return out;
}

QList<qint64> stateIdsOf(const QJsonValue &v)
{
    // A value that is no array yields an empty list, so a missing key reads as no ids.
    QList<qint64> out;
    for (const QJsonValue &id : v.toArray())
        out.append(id.toInteger());
    return out;
}

// A table keyed by user (or other numeric) id, as an object keyed by the id's digits.
template <typename T, typename Write>
QJsonObject stateById(const QHash<qint64, T> &table, Write write)
{
    // JSON object keys can only be text, so id 42 is written under "42". A QHash has no order of
    // its own, so nothing is lost when the object sorts its keys.
    QJsonObject out;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        out.insert(QString::number(it.key()), write(it.value()));
    return out;
}

// T must be named at the call, because it cannot be deduced from `read`. A value that is no object
// gives an empty table, and a key that is no number is read as id 0.
template <typename T, typename Read>
QHash<qint64, T> stateByIdOf(const QJsonValue &v, Read read)
{
    QHash<qint64, T> out;
    const QJsonObject table = v.toObject();
    for (auto it = table.begin(); it != table.end(); ++it)
        out.insert(it.key().toLongLong(), read(it.value()));
    return out;
}

QJsonArray objectList(const QList<QJsonObject> &list)
{
    QJsonArray out;
    for (const QJsonObject &o : list)
        out.append(o);
    return out;
}

// An element that is no object comes back as an empty one instead of being dropped, so the list
// keeps its length and order.
QList<QJsonObject> objectListOf(const QJsonValue &v)
{
    QList<QJsonObject> out;
    for (const QJsonValue &o : v.toArray())
        out.append(o.toObject());
    return out;
}

// Attachments and "extra" are JSON already and go out unchanged. The reactions need their own
// loop, since their keys are numeric ids that have to become text. A key renamed here must be
// renamed in messageOf() too, or the field silently falls back to its default.
QJsonObject messageState(const Chats::Message &m)
{
    QJsonObject reactions;
    for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
        reactions.insert(QString::number(it.key()), it.value());
    return {{"id", m.id},
            {"sender_id", m.senderId},
            {"body", m.body},
            {"type", m.type},
            {"created_at", stateTime(m.createdAt)},
            {"reply_to_id", stateId(m.replyToId)},
            {"attachments", m.attachments},
            {"reactions", reactions},
            {"client_uuid", m.clientUuid},
            {"extra", m.extra},
            {"edited_at", stateTime(m.editedAt)},
            {"deleted_for_everyone", m.deletedForEveryone},
            {"deleted_for", stateIds(m.deletedFor)},
            {"forwarded_from_id", stateId(m.forwardedFromId)}};
}

Chats::Message messageOf(const QJsonObject &o)
{
    Chats::Message m;
    m.id = o.value("id").toInteger();
    m.senderId = o.value("sender_id").toInteger();
    m.body = o.value("body").toString();
    m.type = o.value("type").toString(QStringLiteral("text"));
    // A message needs a creation time, so a missing or unreadable one becomes the moment of
    // restoring. The edit time further down has no such fallback and may stay absent.
    m.createdAt = stateTimeOf(o.value("created_at")).value_or(QDateTime::currentDateTimeUtc());
    m.replyToId = stateIdOf(o.value("reply_to_id"));
    m.attachments = o.value("attachments").toArray();
    const QJsonObject reactions = o.value("reactions").toObject();
    for (auto it = reactions.begin(); it != reactions.end(); ++it)
        m.reactions.insert(it.key().toLongLong(), it.value().toString());
    m.clientUuid = o.value("client_uuid").toString();
    m.extra = o.value("extra").toObject();
    m.editedAt = stateTimeOf(o.value("edited_at"));
    m.deletedForEveryone = o.value("deleted_for_everyone").toBool();
    for (const qint64 id : stateIdsOf(o.value("deleted_for")))
        m.deletedFor.insert(id);
    m.forwardedFromId = stateIdOf(o.value("forwarded_from_id"));
    return m;
}

// The state of one member in one chat. chatState() passes this function to stateById(), which
// calls it once for each entry of the chat's table.
QJsonObject memberState(const Chats::MemberState &s)
{
    return {{"last_read_id", s.lastReadId}, {"marked_unread", s.markedUnread}, {"pinned", s.pinned},
            {"muted", s.muted},             {"archived_at", stateTime(s.archivedAt)}, {"label_ids", stateIds(s.labelIds)},
            {"cleared_up_to_id", s.clearedUpToId}, {"removed", s.removed}};
}

Chats::MemberState memberStateOf(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    Chats::MemberState s;
    s.lastReadId = o.value("last_read_id").toInteger();
    s.markedUnread = o.value("marked_unread").toBool();
    s.pinned = o.value("pinned").toBool();
    s.muted = o.value("muted").toBool();
    s.archivedAt = stateTimeOf(o.value("archived_at"));
    s.labelIds = stateIdsOf(o.value("label_ids"));
    s.clearedUpToId = o.value("cleared_up_to_id").toInteger();
    s.removed = o.value("removed").toBool();
    return s;
}

// Writes a chat with its messages and the state of its members nested inside, so one object is
// enough for chatOf() to rebuild it. The avatar address is null when there is none, which keeps
// that case apart from an empty address.
QJsonObject chatState(const Chats::Chat &c)
{
    QJsonArray messages;
    for (const Chats::Message &m : c.messages)
        messages.append(messageState(m));
    return {{"kind", c.isGroup() ? "group" : "conversation"},
            {"id", c.id},
            {"name", c.name},
            {"type", c.type},
            {"description", c.description},
            {"avatar_url", c.avatarUrl ? QJsonValue(*c.avatarUrl) : QJsonValue()},
            {"verified", c.verified},
            {"owner_id", c.ownerId},
            {"admins", stateIds(c.admins)},
            {"members", stateIds(c.members)},
            {"messages", messages},
            {"state", stateById(c.state, memberState)},
            {"pinned_message_id", stateId(c.pinnedMessageId)}};
}

// Returns an owning pointer, which restore() moves straight into the world's list of chats.
std::unique_ptr<Chats::Chat> chatOf(const QJsonObject &o)
{
    auto c = std::make_unique<Chats::Chat>();
    // Only the exact text "group" makes a group; another text or a missing key makes a
    // conversation. This is separate from "type", which has its own fallback below.
    c->kind = o.value("kind").toString() == u"group" ? Chats::Kind::Group : Chats::Kind::Conversation;
    c->id = o.value("id").toInteger();
    c->name = o.value("name").toString();
    c->type = o.value("type").toString(QStringLiteral("group"));
    c->description = o.value("description").toString();
    // Null and a missing key leave the optional unset, while an empty text still sets it.
    if (o.value("avatar_url").isString())
        c->avatarUrl = o.value("avatar_url").toString();
    c->verified = o.value("verified").toBool();
    c->ownerId = o.value("owner_id").toInteger();
    for (const qint64 id : stateIdsOf(o.value("admins")))
        c->admins.insert(id);
    c->members = stateIdsOf(o.value("members"));
    for (const QJsonValue &m : o.value("messages").toArray())
        c->messages.append(messageOf(m.toObject()));
    // The reader gets each raw value and unpacks the object itself, which is why memberStateOf()
    // takes a QJsonValue and not a QJsonObject.
    c->state = stateByIdOf<Chats::MemberState>(o.value("state"), memberStateOf);
    c->pinnedMessageId = stateIdOf(o.value("pinned_message_id"));
    return c;
}

// The labels sit one level down, under "list", and labelsOf() expects the same wrapping, so the
// two have to change together.
QJsonObject labelsState(const QList<Chats::Label> &labels)
{
    QJsonObject out;
    QJsonArray list;
    for (const Chats::Label &l : labels)
        list.append(QJsonObject{{"id", l.id}, {"name", l.name}});
    out.insert("list", list);
    return out;
}

QList<Chats::Label> labelsOf(const QJsonValue &v)
{
    QList<Chats::Label> out;
    for (const QJsonValue &l : v.toObject().value("list").toArray())
        out.append({l.toObject().value("id").toInteger(), l.toObject().value("name").toString()});
    return out;
}

QJsonObject pollState(const StandPolls::Poll &p)
{
    QJsonArray options;
    for (const StandPolls::Option &o : p.options)
        options.append(QJsonObject{{"id", o.id}, {"text", o.text}});
    // The lambda around stateIds() is needed because that function is a template and cannot be
    // passed by its bare name. pollOf() can hand over stateIdsOf() directly, as it is an ordinary
    // function.
    return {{"id", p.id},
            {"in_group", p.inGroup},
            {"message_id", p.messageId},
            {"question", p.question},
            {"options", options},
            {"allow_multiple", p.allowMultiple},
            {"is_anonymous", p.isAnonymous},
            {"is_closed", p.isClosed},
            {"votes", stateById(p.votes, [](const QList<qint64> &ids) { return stateIds(ids); })}};
}

StandPolls::Poll pollOf(const QJsonObject &o)
{
    StandPolls::Poll p;
    p.id = o.value("id").toInteger();
    p.inGroup = o.value("in_group").toBool();
    p.messageId = o.value("message_id").toInteger();
    p.question = o.value("question").toString();
    // Options are read in array order, so they keep the order they had when the poll was saved.
    for (const QJsonValue &option : o.value("options").toArray())
        p.options.append({option.toObject().value("id").toInteger(), option.toObject().value("text").toString()});
    p.allowMultiple = o.value("allow_multiple").toBool();
    p.isAnonymous = o.value("is_anonymous").toBool();
    p.isClosed = o.value("is_closed").toBool();
    p.votes = stateByIdOf<QList<qint64>>(o.value("votes"), stateIdsOf);
    return p;
}

QJsonObject deviceState(const StandDevices::Device &d)
{
    return {{"id", d.id},
            {"user_id", d.userId},
            {"client_id", d.clientId},
            {"type", d.type},
            {"name", d.name},
            {"token_hash", d.tokenHash},
            {"created_at", stateTime(d.createdAt)},
            {"last_used_at", stateTime(d.lastUsedAt)}};
}

StandDevices::Device deviceOf(const QJsonObject &o)
{
    // One reading of the clock serves both fallbacks, so a device stored without either time gets
    // two equal ones.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The values are matched to the fields by position, so this list must follow the order in
    // which Device declares them. Two swapped texts, such as type and name, would still compile.
    return {o.value("id").toInteger(),
            o.value("user_id").toInteger(),
            o.value("client_id").toString(),
            o.value("type").toString(),
            o.value("name").toString(),
            o.value("token_hash").toString(),
            stateTimeOf(o.value("created_at")).value_or(now),
            stateTimeOf(o.value("last_used_at")).value_or(now)};
}

// The bytes are not part of this record. The size is written on its own, so attachmentJson()
// reports the same size after a restore, when uploadOf() has left `bytes` empty.
QJsonObject uploadState(const StandUploads::File &f)
{
    return {{"id", f.id}, {"name", f.name}, {"mime_type", f.mimeType}, {"size", f.size}, {"voice_note", f.voiceNote},
            {"shared_as_document", f.sharedAsDocument}};
}

StandUploads::File uploadOf(const QJsonObject &o)
{
    StandUploads::File f;
    f.id = o.value("id").toInteger();
    f.name = o.value("name").toString();
    f.mimeType = o.value("mime_type").toString();
    f.size = o.value("size").toInteger();
    f.voiceNote = o.value("voice_note").toBool();
    f.sharedAsDocument = o.value("shared_as_document").toBool();
    return f;
}

} // namespace

// Builds the parts that need loops first and puts them together in the return statement. It reads
// private members of the world, for which StandWorld names this class a friend.
QJsonObject StandWorldState::save(const StandWorld &world)
{
    QJsonArray users;
    for (const StandWorld::User &u : world._users)
        users.append(QJsonObject{{"id", u.id}, {"name", u.name}, {"phone", u.phone}, {"username", u.username}});
    // The keys are hashes already, so the token text does not appear in the state. A client's
    // token still works after a restore, because userForToken() hashes it again before the lookup.
    QJsonObject tokens;
    for (auto it = world._tokens.cbegin(); it != world._tokens.cend(); ++it)
        tokens.insert(it.key(), it.value());

    QJsonObject accounts;
    for (auto it = world.devices._accounts.cbegin(); it != world.devices._accounts.cend(); ++it)
        accounts.insert(it.key(), stateIds(it.value()));
    QJsonArray devices;
    for (const StandDevices::Device &d : world.devices._devices)
        devices.append(deviceState(d));
    const auto twoFactor = stateById(world.twoFactor._states, [](const StandTwoFactor::State &s) {
        return QJsonObject{{"enabled", s.enabled}, {"secret", s.secret}, {"recovery_codes", QJsonArray::fromStringList(s.recoveryCodes)}};
    });

    // Takes the member directly, as chats() would seed the chats first and cannot be called on a
    // const world. Saving a world whose chats were never used therefore leaves them unseeded.
    const StandChatWorld &chats = world._chats;
    QJsonArray chatList;
    for (const auto &c : chats._chats)
        chatList.append(chatState(*c));
    QJsonArray polls;
    for (const StandPolls::Poll &p : world.polls.polls)
        polls.append(pollState(p));
    // The files are walked in ascending id order, because they are kept in a QMap.
    QJsonArray uploads;
    for (const StandUploads::File &f : world.uploads.files)
        uploads.append(uploadState(f));
    // This table and the feature flags below have text keys, so they are copied as they are,
    // without the number conversion of stateById().
    QJsonObject shapes;
    for (auto it = world.mediaGallery.shapeByChat.cbegin(); it != world.mediaGallery.shapeByChat.cend(); ++it)
        shapes.insert(it.key(), it.value());
    QJsonObject flags;
    for (auto it = world.featureFlagOverrides.cbegin(); it != world.featureFlagOverrides.cend(); ++it)
        flags.insert(it.key(), it.value());

    // Each key here has its counterpart in restore(). A new key reads as its fallback from an
    // older state of the same version, whereas a key that changes its meaning needs a new
    // kVersion, so that older states are refused. The counters are stored beside their lists,
    // since the highest id still in a list may be lower than the last one given out.
    return {{"version", kVersion},
            {"users", users},
            {"next_user_id", world._nextUserId},
            {"token_hashes", tokens},
            {"devices", QJsonObject{{"accounts", accounts}, {"list", devices}, {"next_id", world.devices._nextDeviceId}}},
            {"two_factor", twoFactor},
            {"chats", QJsonObject{{"seeded", chats._seeded},
                                  {"list", chatList},
                                  {"last_conversation_id", chats._lastConversationId},
                                  {"last_group_id", chats._lastGroupId},
                                  {"last_conversation_message_id", chats._lastConversationMessageId},
                                  {"last_group_message_id", chats._lastGroupMessageId},
                                  {"people", chats._people},
                                  {"labels", stateById(chats._labels, labelsState)},
                                  {"last_label_id", chats._lastLabelId}}},
            {"polls", QJsonObject{{"list", polls}, {"last_poll_id", world.polls.lastPollId}, {"last_option_id", world.polls.lastOptionId}}},
            {"uploads", QJsonObject{{"list", uploads}, {"last_id", world.uploads.lastId}}},
            {"contact_directory", QJsonObject{{"entries", stateById(world.contactDirectory.entries, objectList)}, {"last_id", world.contactDirectory.lastId}}},
            {"notification_settings", stateById(world.notificationSettings, [](const QJsonObject &o) { return o; })},
            {"message_tools", QJsonObject{{"quick_replies", stateById(world.messageTools.quickReplies, [](const QJsonArray &a) { return a; })},
                                          {"auto_replies", stateById(world.messageTools.autoReplies, [](const QJsonArray &a) { return a; })},
                                          {"next_id", world.messageTools.nextId}}},
            {"dismissed_notices", stateById(world.notices.dismissed, [](const QStringList &l) { return QJsonArray::fromStringList(l); })},
            {"media_shapes", shapes},
            {"saved_contacts", stateById(world.savedContacts, objectList)},
            {"broadcast_lists", QJsonObject{{"lists", stateById(world.broadcastLists.lists, objectList)}, {"last_id", world.broadcastLists.lastId}}},
            {"calls", QJsonObject{{"sessions", stateById(world.calls.sessions, [](const QJsonObject &o) { return o; })}, {"next_id", world.calls.nextId}}},
            {"feature_flags", flags},
            {"settings", QJsonObject{{"profiles", stateById(world.settings.profiles, [](const QJsonObject &o) { return o; })},
                                     {"privacy", stateById(world.settings.privacy, [](const QJsonObject &o) { return o; })},
                                     {"media_auto_download", stateById(world.settings.mediaAutoDownload, [](const QJsonObject &o) { return o; })},
                                     {"issue_reports", objectList(world.settings.issueReports)}}}};
}

bool StandWorldState::restore(StandWorld &world, const QJsonObject &state, QString *error)
{
    // Comes before any change, so a refused state leaves the world as it was. The caller may pass
    // no `error`, hence the check before writing to it.
    if (state.value("version").toInt() != kVersion) {
        if (error)
            *error = QStringLiteral("it is not a state of version %1").arg(kVersion);
        return false;
    }
    // The last reason to refuse. A value that is no array reads as empty and is refused too;
    // beyond this point missing parts fall back to defaults and restore() succeeds.
    const QJsonArray users = state.value("users").toArray();
    if (users.isEmpty()) {
        if (error)
            *error = QStringLiteral("it holds no users");
        return false;
    }
    // The constructor has already put demo users in the list; without this they would stand beside
    // the restored ones under the same ids.
    world._users.clear();
    for (const QJsonValue &v : users) {
        const QJsonObject u = v.toObject();
        world._users.append({u.value("id").toInteger(), u.value("name").toString(), u.value("phone").toString(), u.value("username").toString()});
    }
    // Taken from the state and not worked out from the users: if user 4 was added and then
    // removed, the highest id left is 3, but the next one must be 5. Otherwise a new user could
    // take over records that still name 4.
    world._nextUserId = state.value("next_user_id").toInteger();
    // Tokens issued before the restore stop working unless the state holds their hashes as well.
    world._tokens.clear();
    const QJsonObject tokens = state.value("token_hashes").toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        world._tokens.insert(it.key(), it.value().toInteger());

    const QJsonObject devices = state.value("devices").toObject();
    world.devices._accounts.clear();
    const QJsonObject accounts = devices.value("accounts").toObject();
    // Accounts are keyed by text, so they are read here directly, and only the id lists go through
    // a helper.
    for (auto it = accounts.begin(); it != accounts.end(); ++it)
        world.devices._accounts.insert(it.key(), stateIdsOf(it.value()));
    world.devices._devices.clear();
    for (const QJsonValue &d : devices.value("list").toArray())
        world.devices._devices.append(deviceOf(d.toObject()));
    world.devices._nextDeviceId = devices.value("next_id").toInteger(1);
    // Assigning a whole new table drops the old entries, so tables from stateByIdOf() need no
    // clear() first, unlike those filled one entry at a time.
    world.twoFactor._states = stateByIdOf<StandTwoFactor::State>(state.value("two_factor"), [](const QJsonValue &v) {
        const QJsonObject o = v.toObject();
        StandTwoFactor::State s;
        s.enabled = o.value("enabled").toBool();
        s.secret = o.value("secret").toString();
        for (const QJsonValue &code : o.value("recovery_codes").toArray())
            s.recoveryCodes.append(code.toString());
        return s;
    });

    StandChatWorld &chats = world._chats;
    // From here on this name hides the function chatState() within restore().
    const QJsonObject chatState = state.value("chats").toObject();
    // Restored along with the list because chats() calls seedOnce() on each use.
    chats._seeded = chatState.value("seeded").toBool();
    // Destroys the chats held so far, so a pointer to one of them taken before the restore must
    // not be used afterwards.
    chats._chats.clear();
    for (const QJsonValue &c : chatState.value("list").toArray())
        chats._chats.push_back(chatOf(c.toObject()));
    // When the key is missing, the counter keeps the value it has in this world instead of
    // dropping to 0. The same fallback is used for the group and label counters below, and for
    // those of polls, uploads and several later parts.
    chats._lastConversationId = chatState.value("last_conversation_id").toInteger(chats._lastConversationId);
    chats._lastGroupId = chatState.value("last_group_id").toInteger(chats._lastGroupId);
    chats._lastConversationMessageId = chatState.value("last_conversation_message_id").toInteger();
    chats._lastGroupMessageId = chatState.value("last_group_message_id").toInteger();
    chats._people = chatState.value("people").toInt();
    chats._labels = stateByIdOf<QList<StandChatWorld::Label>>(chatState.value("labels"), labelsOf);
    chats._lastLabelId = chatState.value("last_label_id").toInteger(chats._lastLabelId);

    const QJsonObject polls = state.value("polls").toObject();
    world.polls.polls.clear();
    for (const QJsonValue &p : polls.value("list").toArray())
        world.polls.polls.append(pollOf(p.toObject()));
    world.polls.lastPollId = polls.value("last_poll_id").toInteger(world.polls.lastPollId);
    world.polls.lastOptionId = polls.value("last_option_id").toInteger(world.polls.lastOptionId);

    const QJsonObject uploads = state.value("uploads").toObject();
    world.uploads.files.clear();
    for (const QJsonValue &f : uploads.value("list").toArray()) {
        const StandUploads::File file = uploadOf(f.toObject());
        // The key comes from the record itself, so find() and the file's own id agree. If an id
        // occurs twice, the later record replaces the earlier one.
        world.uploads.files.insert(file.id, file);
    }
    // With "last_id" missing, a fresh world stays at 4000 and its next upload gets 4001.
    world.uploads.lastId = uploads.value("last_id").toInteger(world.uploads.lastId);

    const QJsonObject directory = state.value("contact_directory").toObject();
    world.contactDirectory.entries = stateByIdOf<QList<QJsonObject>>(directory.value("entries"), objectListOf);
    world.contactDirectory.lastId = directory.value("last_id").toInteger(world.contactDirectory.lastId);
    // toObject() is a member function, so a small lambda is needed to pass it as the reader.
    world.notificationSettings = stateByIdOf<QJsonObject>(state.value("notification_settings"), [](const QJsonValue &v) { return v.toObject(); });
    const QJsonObject tools = state.value("message_tools").toObject();
    world.messageTools.quickReplies = stateByIdOf<QJsonArray>(tools.value("quick_replies"), [](const QJsonValue &v) { return v.toArray(); });
    world.messageTools.autoReplies = stateByIdOf<QJsonArray>(tools.value("auto_replies"), [](const QJsonValue &v) { return v.toArray(); });
    world.messageTools.nextId = tools.value("next_id").toInteger(world.messageTools.nextId);
    // Read one by one to mirror fromStringList() in save(); the keys keep their order.
    world.notices.dismissed = stateByIdOf<QStringList>(state.value("dismissed_notices"), [](const QJsonValue &v) {
        QStringList keys;
        for (const QJsonValue &key : v.toArray())
            keys.append(key.toString());
        return keys;
    });
    world.mediaGallery.shapeByChat.clear();
    const QJsonObject shapes = state.value("media_shapes").toObject();
    for (auto it = shapes.begin(); it != shapes.end(); ++it)
        world.mediaGallery.shapeByChat.insert(it.key(), it.value().toString());
    // Each user's contacts are stored as an array, so the order in which they were saved survives.
    world.savedContacts = stateByIdOf<QList<QJsonObject>>(state.value("saved_contacts"), objectListOf);
    const QJsonObject broadcastLists = state.value("broadcast_lists").toObject();
    world.broadcastLists.lists = stateByIdOf<QList<QJsonObject>>(broadcastLists.value("lists"), objectListOf);
    world.broadcastLists.lastId = broadcastLists.value("last_id").toInteger(world.broadcastLists.lastId);
    const QJsonObject calls = state.value("calls").toObject();
    world.calls.sessions = stateByIdOf<QJsonObject>(calls.value("sessions"), [](const QJsonValue &v) { return v.toObject(); });
    world.calls.nextId = calls.value("next_id").toInteger(world.calls.nextId);
    // An override missing from the state is dropped, which puts that flag back to its default. A
    // stored value that is not a boolean reads as false, which still overrides the default.
    world.featureFlagOverrides.clear();
    const QJsonObject flags = state.value("feature_flags").toObject();
    for (auto it = flags.begin(); it != flags.end(); ++it)
        world.featureFlagOverrides.insert(it.key(), it.value().toBool());
    const QJsonObject settings = state.value("settings").toObject();
    // One reader serves the three settings tables, each of which holds a JSON object per user. The
    // profiles matter beyond the settings, as profileJson() lays them over the user's record.
    const auto objectOf = [](const QJsonValue &v) { return v.toObject(); };
    world.settings.profiles = stateByIdOf<QJsonObject>(settings.value("profiles"), objectOf);
    world.settings.privacy = stateByIdOf<QJsonObject>(settings.value("privacy"), objectOf);
    world.settings.mediaAutoDownload = stateByIdOf<QJsonObject>(settings.value("media_auto_download"), objectOf);
    // A single list for the whole world and not a table by user, so it goes through objectListOf()
    // alone.
    world.settings.issueReports = objectListOf(settings.value("issue_reports"));
    // On success `error` is left untouched, so the caller has to go by the result and not by the
    // text.
    return true;
}
