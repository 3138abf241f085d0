#include "modules/media/media_module.h"

#include "platform/media_room/livekit/livekit_media_room.h"

extern "C" Q_DECL_EXPORT MediaRoom *corvessa_media_open_room()
{
    static SystemClock clock; // stateless: one serves every room
    return new LiveKitMediaRoom(clock);
}
