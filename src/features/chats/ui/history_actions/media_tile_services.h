#pragma once

#include "widgets/history/message_attachment_section.h"

class ProviderContainer;

// The history's tile and card services as the program provides them; no feature card registered.
[[nodiscard]] MediaTileServices mediaTileServicesFrom(ProviderContainer &container);
