// Joining a group or channel by its invite link. An invite code is "inv" followed by the group's
// id, as the invite routes hand it out.
#include "stand_chat_access.h"
#include "stand_group_invites.h"
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;
using namespace StandChatAccess;

void installGroupLinks(StandServer &s)
{
    s.api(QStringLiteral("POST"), "/groups/join/{code}", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            Chat *group = StandGroupInvites::groupOfCode(s.world().chats(), r.params.value("code"));
            if (!group || !group->inviteLink)
                return StandResponse::error(404, QStringLiteral("This invite link is invalid or has expired."));
            if (group->hasMember(user)) {
                QJsonObject body{{"message", QStringLiteral("You are already a member of this group.")}, {"group_id", group->id}};
                return StandResponse::json(body, 409);
            }
            group->members.append(user);
            QJsonObject body{{"message", QStringLiteral("Joined")}, {"data", s.world().chats().groupJson(*group, user)}};
            return StandResponse::json(body);
        });
    });
}

StandRouteModule groupLinks(installGroupLinks);

} // namespace
