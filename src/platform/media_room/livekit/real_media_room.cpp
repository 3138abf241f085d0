#include "platform/media_room/livekit/livekit_media_room.h"
#include "platform/media_room/media_room_factory.h"

std::unique_ptr<MediaRoom> makeRealMediaRoom()
{
    static SystemClock clock; // stateless: one serves every room
    return std::make_unique<LiveKitMediaRoom>(clock);
}
