#pragma once

#include "core/providers/state_cell.h"
#include "features/wallet/veko_models.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class Preferences;
class VekoRepository;
class VekoWalletNotifier;

// Someone coins can go to, as the contact search lists them: always with the user id that
// receives the coins.
struct CoinRecipient {
    qint64 userId = 0;
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> avatarUrl;
};

// What the wallet and send sheets work with. The getters read the shared wallet state each time
// (it may have been rebuilt since the sheet opened); what they return lives at least until the
// next event-loop turn. Everything else outlives the sheets.
struct VekoSheetDeps {
    std::function<VekoRepository &()> repository;
    std::function<FutureCell<VekoWalletPage> &()> wallet;
    std::function<FutureCell<QList<VekoPack>> &()> packs;
    std::function<VekoWalletNotifier &()> notifier;
    Preferences *prefs = nullptr;
    // The contacts matching `text` (at most 10) who can receive coins; throws on failure.
    std::function<QCoro::Task<QList<CoinRecipient>>(QString text)> searchRecipients;
    // Opens the wallet terms page in the browser; failures are not shown.
    std::function<void()> openTermsUrl;
};
