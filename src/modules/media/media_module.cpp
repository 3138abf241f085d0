#include "modules/media/media_module.h"

#include "platform/media_room/livekit/livekit_media_room.h"
#include "platform/media_room/media_device_stand_ins.h"

extern "C" Q_DECL_EXPORT MediaRoom *corvessa_media_open_room(const MediaDeviceStandIns *standIns)
{
    static SystemClock clock; // stateless: one serves every room
    LiveKitMediaDevices devices;
    if (standIns->sound) {
        devices.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
        devices.audioOutput = QStringLiteral("fakesink sync=true");
    }
    // The colour is padded to eight hex digits, alpha first: 0xff0000 becomes 00ff0000, so the
    // channels keep their places.
    if (standIns->camera)
        devices.camera = QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0x%1").arg(standIns->camera->rgba(), 8, 16, QLatin1Char('0'));
    return new LiveKitMediaRoom(clock, devices);
}
