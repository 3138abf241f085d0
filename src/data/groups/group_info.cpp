/*
 * Reads a group's JSON into GroupInfo, then derives what the viewer may do and the short texts
 * shown about the group. fromData reads `members` twice, strictly into users and loosely into
 * mention members, so an entry may appear in one list and not in the other. GroupMembership::of
 * reduces the flags to three, and bottom chooses the foot of the screen from those alone. Values
 * of the wrong kind fall back to defaults instead of failing the whole read.
 */
#include "data/groups/group_info.h"

#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"

#include <QDebug>
#include <QJsonArray>

namespace {

bool isExactlyTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

std::optional<QString> textOf(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A value that is not an array reads as no users. `key` serves only to name the list in the log
// line.
QList<User> groupUsersOf(const QJsonValue &list, const QString &key, const StorageUrlResolver &urls)
{
    QList<User> users;
    const QJsonArray entries = list.toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonValue id = entry.toObject().value(QStringLiteral("id"));
        if (!entry.isObject() || !Json::isInteger(id)) {
            qCDebug(lcChats).noquote() << QStringLiteral("group info: %1 entry without an integer id left out").arg(key);
            continue;
        }
        users.append(User::fromJson(entry.toObject(), urls));
    }
    return users;
}

// Gives 0 for what cannot be read as an id, which listFrom then rejects: " 42 " gives 42, "x" and
// null give 0.
qint64 mentionIdOf(const QJsonValue &value)
{
    if (Json::isInteger(value))
        return value.toInteger();
    bool ok = false;
    const qint64 parsed = value.toVariant().toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

bool isPresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

} // namespace

QList<GroupMentionMember> GroupMentionMember::listFrom(const QJsonValue &members)
{
    QList<GroupMentionMember> list;
    const QJsonArray entries = members.toArray();
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        const QJsonObject m = entry.toObject();
        const QJsonValue userId = m.value(QStringLiteral("user_id"));
        GroupMentionMember member;
        // A `user_id` that is present decides alone, even when it is unreadable: {"user_id": "x",
        // "id": 5} gives 0 and the entry is dropped. Only a missing or null `user_id` lets `id`
        // serve.
        member.id = mentionIdOf(isPresent(userId) ? userId : m.value(QStringLiteral("id")));
        if (member.id < 1)
            continue;
        // The first text that is not empty wins; when neither key has one, the member keeps the
        // default "Unknown".
        for (const char *key : {"name", "user_name"}) {
            const QJsonValue name = m.value(QLatin1String(key));
            if (name.isString() && !name.toString().isEmpty()) {
                member.name = name.toString();
                break;
            }
        }
        member.username = textOf(m.value(QStringLiteral("username")));
        list.append(member);
    }
    return list;
}

GroupInfo GroupInfo::fromData(const QJsonObject &data, const StorageUrlResolver &urls)
{
    GroupInfo info;
    // A missing or null name keeps the default "Group", but an empty text replaces it.
    if (const std::optional<QString> name = textOf(data.value(QStringLiteral("name"))))
        info.name = *name;
    info.description = textOf(data.value(QStringLiteral("description")));
    info.avatarUrl = textOf(data.value(QStringLiteral("avatar_url")));
    info.isChannel = data.value(QStringLiteral("type")).toString() == u"channel";
    info.isOwner = isExactlyTrue(data.value(QStringLiteral("is_owner")));
    info.isAdmin = isExactlyTrue(data.value(QStringLiteral("is_admin")));
    const QJsonValue member = data.value(QStringLiteral("is_member"));
    // Reads the other way round from the flags around it: missing, null or 0 all leave the viewer
    // a member, so a damaged answer does not put up the follow bar.
    info.isMember = !(member.isBool() && !member.toBool());
    info.messageLock = isExactlyTrue(data.value(QStringLiteral("message_lock")));
    const QJsonValue owner = data.value(QStringLiteral("owner_id"));
    // An owner id sent as text leaves ownerId unset; the looser reading of mention ids does not
    // apply here.
    if (owner.isDouble())
        info.ownerId = owner.toInteger();
    info.slug = textOf(data.value(QStringLiteral("slug")));
    info.members = groupUsersOf(data.value(QStringLiteral("members")), QStringLiteral("members"), urls);
    info.admins = groupUsersOf(data.value(QStringLiteral("admins")), QStringLiteral("admins"), urls);
    info.mentionMembers = GroupMentionMember::listFrom(data.value(QStringLiteral("members")));
    return info;
}

QSet<qint64> GroupInfo::adminIds() const
{
    QSet<qint64> ids;
    for (const User &admin : admins)
        ids.insert(admin.id);
    return ids;
}

GroupMembership GroupMembership::of(const std::optional<GroupInfo> &info, bool listSaysChannel)
{
    GroupMembership membership;
    // mustFollowFirst stays false here, so bottom gives nothing for a channel and the composer for
    // a group until the information comes.
    if (!info) {
        membership.isChannel = listSaysChannel;
        membership.maySend = !listSaysChannel;
        return membership;
    }
    membership.isChannel = info->isChannel;
    // An owner or admin writes even in a channel or a locked group; others need a group without
    // the lock.
    if (info->isOwnerOrAdmin())
        membership.maySend = true;
    else
        membership.maySend = !info->isChannel && !info->messageLock;
    // Independent of maySend: a channel's admin whose `is_member` is false may send, yet bottom
    // still shows the join bar because it tests this flag first.
    membership.mustFollowFirst = info->isChannel && !info->isMember;
    return membership;
}

GroupMembership::Bottom GroupMembership::bottom() const
{
    if (mustFollowFirst)
        return Bottom::joinBar;
    if (maySend)
        return Bottom::composer;
    // Reached only by those who may not send. For a group built by `of` that means a locked one
    // and a viewer without a role.
    return isChannel ? Bottom::nothing : Bottom::adminOnlyNotice;
}

namespace {

// Expects at least one name, which groupActivityLabel checks before calling; an empty list would
// read "0 people are". From three names on, only their number is shown.
QString activityLine(const QStringList &names, const QString &verb)
{
    if (names.size() == 1)
        return names.first() + QStringLiteral(" is ") + verb + QChar(0x2026);
    if (names.size() == 2)
        return names.first() + QStringLiteral(" and ") + names.last() + QStringLiteral(" are ") + verb + QChar(0x2026);
    return QString::number(names.size()) + QStringLiteral(" people are ") + verb + QChar(0x2026);
}

} // namespace

QString groupActivityLabel(const QStringList &typingNames, const QStringList &recordingNames)
{
    if (!recordingNames.isEmpty())
        return activityLine(recordingNames, QStringLiteral("recording audio"));
    if (!typingNames.isEmpty())
        return activityLine(typingNames, QStringLiteral("typing"));
    return {};
}

QString groupMemberCountText(std::optional<qint64> count, bool isChannel)
{
    // An unknown count reads as zero, giving "0 members"; only exactly 1 drops the plural "s".
    const qint64 n = count.value_or(0);
    const QString noun = isChannel ? QStringLiteral("follower") : QStringLiteral("member");
    return QString::number(n) + u' ' + noun + (n == 1 ? QString() : QStringLiteral("s"));
}
