#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <optional>

class QWidget;

// Opens the coin wallet over the window of `context` with the recipient preset for sending
// coins. UI thread only.
class WalletSheetOpener {
public:
    virtual ~WalletSheetOpener() = default;
    virtual void openVekoWallet(QWidget *context, std::optional<qint64> recipientUserId, const QString &recipientName) = 0;
};

// A draggable bottom sheet (0.75 of the window's height at first, dragged between 0.5 and 0.95)
// whose content says the wallet is not here yet.
class PlaceholderWalletSheetOpener final : public WalletSheetOpener {
public:
    void openVekoWallet(QWidget *context, std::optional<qint64> recipientUserId, const QString &recipientName) override;
};

extern const Provider<WalletSheetOpener> walletSheetOpenerProvider;
