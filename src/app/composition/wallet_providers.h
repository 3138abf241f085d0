#pragma once

#include "features/wallet/ui/wallet_sheet_opener.h"

class ProviderContainer;

// What the wallet sheets work with, read from the app's providers.
[[nodiscard]] VekoSheetDeps vekoSheetDeps(ProviderContainer &container);
