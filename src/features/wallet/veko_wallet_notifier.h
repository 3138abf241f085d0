#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/state_cell.h"
#include "features/wallet/veko_models.h"

class VekoRepository;

// The wallet as the send sheet last knew it: loading, a wallet, or the failure of its load. It
// loads once when made; updateBalance() puts a known new balance in without asking the service.
// `repository` must outlive it. UI thread only.
class VekoWalletNotifier : public StateCellBase {
    Q_OBJECT
public:
    explicit VekoWalletNotifier(VekoRepository &repository);

    [[nodiscard]] const AsyncValue<VekoWallet> &value() const { return _value; }
    // Only a loaded wallet changes: its balance and the short form of it; the rest stays.
    void updateBalance(qint64 newBalance);

private:
    QCoro::Task<> loadWallet();

    VekoRepository &_repository;
    AsyncValue<VekoWallet> _value;
};
