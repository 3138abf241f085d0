// Built with CORVESSA_REAL_MEDIA: the real room lives in the media module, loaded on first use.
#include "modules/media/media_module.h"
#include "platform/media_room/media_room_factory.h"
#include "platform/modules/program_module.h"

std::unique_ptr<MediaRoom> makeRealMediaRoom(const MediaDeviceStandIns &standIns)
{
    static ProgramModule module(QStringLiteral("corvessa_media"));
    auto *open = module.resolve<MediaOpenRoom>("corvessa_media_open_room");
    if (!open)
        throw MediaRoomException(QStringLiteral("Real media rooms are not available: the media module could not be loaded from ") + module.where());
    return std::unique_ptr<MediaRoom>(open(&standIns));
}
