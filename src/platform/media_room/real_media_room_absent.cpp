// Built only without CORVESSA_REAL_MEDIA: real rooms are refused with the way to get them.
#include "platform/media_room/media_room_factory.h"

std::unique_ptr<MediaRoom> makeRealMediaRoom(const MediaDeviceStandIns &)
{
    throw MediaRoomException(QStringLiteral("Real media rooms are not built in (configure with -DCORVESSA_REAL_MEDIA=ON)"));
}
