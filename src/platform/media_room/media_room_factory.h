#pragma once

#include "platform/media_room/media_device_stand_ins.h"
#include "platform/media_room/media_room.h"

#include <memory>

class FakeMediaHub;

// The real room over WebRTC on the system's clock, from the media module (loaded the first time),
// with `standIns` for the devices the machine lacks; throws MediaRoomException when this build
// lacks it (no CORVESSA_REAL_MEDIA) or the module cannot be loaded.
[[nodiscard]] std::unique_ptr<MediaRoom> makeRealMediaRoom(const MediaDeviceStandIns &standIns = {});

// Makes the media room a token's url asks for: "fake:" urls get a FakeMediaRoom on the hub given
// here; "ws:" and "wss:" urls get the real room over WebRTC, which only a build with
// CORVESSA_REAL_MEDIA has, with the device stand-ins given here. Anything else, or a kind this build lacks, throws MediaRoomException
// with the reason.
class MediaRoomFactory {
public:
    explicit MediaRoomFactory(FakeMediaHub *fakeHub = nullptr, MediaDeviceStandIns standIns = {}) : _fakeHub(fakeHub), _standIns(std::move(standIns)) {}

    [[nodiscard]] std::unique_ptr<MediaRoom> create(const QString &url) const;
    // What its real rooms capture in place of the machine's own devices.
    [[nodiscard]] const MediaDeviceStandIns &standIns() const { return _standIns; }

private:
    FakeMediaHub *_fakeHub;
    MediaDeviceStandIns _standIns;
};
