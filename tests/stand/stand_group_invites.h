#pragma once

#include "stand_chat_world.h"

#include <QString>

// The stand's invite codes: "inv" followed by the group's id.
namespace StandGroupInvites {

[[nodiscard]] inline QString codeOf(qint64 groupId)
{
    return QStringLiteral("inv%1").arg(groupId);
}

// The link of the code under the stand's origin, as the service hands it out.
[[nodiscard]] inline QString linkOf(const QString &origin, qint64 groupId)
{
    return origin + QStringLiteral("/groups/join/") + codeOf(groupId);
}

// The group or channel an invite code stands for; null for a code of no group.
[[nodiscard]] inline StandChatWorld::Chat *groupOfCode(StandChatWorld &chats, const QString &code)
{
    if (!code.startsWith(QStringLiteral("inv")))
        return nullptr;
    bool ok = false;
    const qint64 id = code.mid(3).toLongLong(&ok);
    return ok ? chats.chat(StandChatWorld::Kind::Group, id) : nullptr;
}

} // namespace StandGroupInvites
