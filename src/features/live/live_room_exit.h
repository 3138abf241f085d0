#pragma once

#include "platform/media_room/media_room.h"

#include <memory>

// Leaves `room` and gives its devices back once the leave is through, whoever waits for it or
// not: a screen that closes hands its room here and goes. The caller has cut its own connections
// to the room first, so the room's goodbye reaches nobody. Nothing for a null room.
void leaveLiveRoom(std::unique_ptr<MediaRoom> room);
