/*
 * Turns one asynchronous wallet read into a published value, holding either the wallet or a
 * described error, and patches its balance later.
 */
#include "features/wallet/veko_wallet_notifier.h"

#include "core/async/launch.h"
#include "features/wallet/veko_repository.h"

VekoWalletNotifier::VekoWalletNotifier(VekoRepository &repository) : _repository(repository)
{
    launchGuarded(loadWallet(), QStringLiteral("VekoWalletNotifier load"));
}

QCoro::Task<> VekoWalletNotifier::loadWallet()
{
    QPointer<VekoWalletNotifier> self(this);
    AsyncValue<VekoWallet> next{false, std::nullopt, std::nullopt};
    try {
        VekoWalletPage page = co_await _repository.getWallet();
        next.data = std::move(page.wallet);
    } catch (...) {
        next.error = describeException(std::current_exception());
    }
    // The object may be gone once the request ends, so members are touched only after this.
    if (!stillAlive(self))
        co_return;
    _value = std::move(next);
    Q_EMIT changed();
}

void VekoWalletNotifier::updateBalance(qint64 newBalance)
{
    if (_value.isLoading() || !_value.data)
        return;
    _value.data->balance = newBalance;
    // A stored string, so it has to be rebuilt with the balance.
    _value.data->formattedBalance = VekoMoney::shortCount(newBalance);
    Q_EMIT changed();
}
