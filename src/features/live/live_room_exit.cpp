#include "features/live/live_room_exit.h"

#include "core/async/launch.h"

#include <QScopeGuard>

namespace {

QCoro::Task<> leaveAndRelease(std::unique_ptr<MediaRoom> owned)
{
    // Deleted later, not here: the room may be in the middle of telling of its own end.
    MediaRoom *room = owned.release();
    const auto done = qScopeGuard([room] {
        room->release();
        room->deleteLater();
    });
    co_await room->disconnect();
}

} // namespace

void leaveLiveRoom(std::unique_ptr<MediaRoom> room)
{
    if (room)
        launchGuarded(leaveAndRelease(std::move(room)), QStringLiteral("Live room leave"));
}
