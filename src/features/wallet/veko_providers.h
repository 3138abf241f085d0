#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/state_cell.h"
#include "features/wallet/veko_models.h"

class VekoRepository;
class VekoWalletNotifier;

// The wallet's shared state, made by the app's composition and kept for the life of the program:
// the one repository (rebuilt with the REST client), the cached wallet with its ledger and the
// cached packs (refreshed after a purchase or a send, and when a sheet opens on a failed load),
// and the wallet state holder.
extern const Provider<VekoRepository> vekoRepositoryProvider;
extern const Provider<FutureCell<VekoWalletPage>> vekoWalletProvider;
extern const Provider<FutureCell<QList<VekoPack>>> vekoPacksProvider;
extern const Provider<VekoWalletNotifier> vekoWalletNotifierProvider;
