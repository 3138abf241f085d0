#pragma once

#include "widgets/history/message_attachment_section.h"

class ProviderContainer;

// The history's tile and card services as the program provides them, with the call card
// registered (a list with polls registers their card itself).
[[nodiscard]] MediaTileServices mediaTileServicesFrom(ProviderContainer &container);
