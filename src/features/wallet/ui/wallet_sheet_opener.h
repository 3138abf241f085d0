#pragma once

#include "core/providers/provider_container.h"
#include "features/wallet/ui/veko_sheet_deps.h"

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

// The wallet sheet (0.75 of the window's height at first, dragged between 0.5 and 0.95), and
// the send sheet in gift mode for a birthday (0.72).
class VekoWalletSheetOpener final : public WalletSheetOpener {
public:
    explicit VekoWalletSheetOpener(VekoSheetDeps deps) : _deps(std::move(deps)) {}
    void openVekoWallet(QWidget *context, std::optional<qint64> recipientUserId, const QString &recipientName) override;
    // A coin gift to `recipientUserId`, straight in the send sheet.
    void openGift(QWidget *context, qint64 recipientUserId, const QString &recipientName);

private:
    VekoSheetDeps _deps;
};

extern const Provider<WalletSheetOpener> walletSheetOpenerProvider;
