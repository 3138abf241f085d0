#pragma once

#include "core/models/user.h"
#include "utils/storage_url.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// A member the composer can mention, read from the group's `members` by its own, looser rule:
// the id from `user_id` or `id` (a numeric text counts), the name from `name` or `user_name`.
struct GroupMentionMember {
    qint64 id = 0;
    QString name = QStringLiteral("Unknown");
    std::optional<QString> username;

    // The entries that are maps with an id of 1 or more, in the payload's order.
    [[nodiscard]] static QList<GroupMentionMember> listFrom(const QJsonValue &members);
    friend bool operator==(const GroupMentionMember &, const GroupMentionMember &) = default;
};

// A group or channel as the signed-in user sees it: the data of GET /groups/{id}. Flags count only
// when they hold exactly the JSON value that sets them (`true`; "true", 1 or a missing key leave
// them unset), so a service that sends another kind never grants a role or locks a group.
struct GroupInfo {
    QString name = QStringLiteral("Group");
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    bool isChannel = false;  // "type" is "channel"
    bool isOwner = false;
    bool isAdmin = false;
    bool isMember = true;    // only `false` marks a viewer who is not a member
    bool messageLock = false;
    std::optional<qint64> ownerId;
    std::optional<QString> slug;
    QList<User> members;
    QList<User> admins;
    QList<GroupMentionMember> mentionMembers;

    // Reads the `data` map; an entry of `members` or `admins` that is no map or has no integer id
    // is left out with one log line.
    [[nodiscard]] static GroupInfo fromData(const QJsonObject &data, const StorageUrlResolver &urls);

    [[nodiscard]] bool isOwnerOrAdmin() const { return isOwner || isAdmin; }
    [[nodiscard]] QSet<qint64> adminIds() const;
};

// What the screen of a group or channel lets the user do, from its information and its list row.
// While the information is unknown (first load, or its last request failed) a chat the list row
// calls a channel is a channel, and nobody writes in a channel before their role is known.
struct GroupMembership {
    enum class Bottom { composer, joinBar, adminOnlyNotice, nothing };

    bool isChannel = false;
    bool maySend = true;
    bool mustFollowFirst = false;

    [[nodiscard]] static GroupMembership of(const std::optional<GroupInfo> &info, bool listSaysChannel);
    // What stands at the foot of the screen: the follow bar first, then the composer, then a
    // group's admin-only notice; a channel's follower sees nothing.
    [[nodiscard]] Bottom bottom() const;
};

// The line of members typing or recording a voice note ("Ama is typing…", "Ama and Kofi are
// recording audio…", "3 people are typing…"), names in the order they started; recording wins
// over typing. Empty when nobody does either.
[[nodiscard]] QString groupActivityLabel(const QStringList &typingNames, const QStringList &recordingNames);
// The count under a group's title: "1 member", "3 followers".
[[nodiscard]] QString groupMemberCountText(std::optional<qint64> count, bool isChannel);
