#pragma once

#include "data/groups/group_info.h"
#include "features/groups/ui/group_info_actions.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

// The link a group's or channel's information panel hands out. The service answers both invite
// calls with {success, invite_link}; a failed call is logged and counts as an answer without a
// link, so the user only ever hears that no link could be had.
namespace GroupInviteLinks {

// The link of an invite answer: its `invite_link` text when `success` is the boolean true. An
// empty text is still an answer (nobody generates over it) and is refused at the end.
[[nodiscard]] std::optional<QString> linkOf(const QJsonValue &answer);

// "Join my group "<name>" on Corvessa: <link>".
[[nodiscard]] QString shareText(const QString &groupName, const QString &link);

// A group's link: the existing one, else one the service generates when the viewer is its owner
// or an admin (a plain member never asks). None when no link could be had, or it is empty.
[[nodiscard]] QCoro::Task<std::optional<QString>> groupLink(GroupInfoActions actions, qint64 groupId, GroupInfo info);

// A channel's link: its invite link, else, for a channel with a link name, the channel's page
// under the web origin (a bare path would open nothing once pasted). None when neither is had.
[[nodiscard]] QCoro::Task<std::optional<QString>> channelLink(GroupInfoActions actions, qint64 groupId, GroupInfo info);

} // namespace GroupInviteLinks
