/*
 * Builds the wallet sheet or the send sheet with the shared dependencies and the current theme,
 * and hands it to VekoSheetParts::open to be shown over the context.
 */
#include "features/wallet/ui/wallet_sheet_opener.h"

#include "features/wallet/ui/veko_send_coins_sheet.h"
#include "features/wallet/ui/veko_sheet_parts.h"
#include "features/wallet/ui/veko_wallet_sheet.h"
#include "widgets/desktop_theme.h"

void VekoWalletSheetOpener::openVekoWallet(QWidget *context, std::optional<qint64> recipientUserId, const QString &recipientName)
{
    const bool dark = DesktopTheme::isDark();
    // The name follows the id: without a recipient id the name is dropped, so the sheet can't show
    // a name with no user behind it.
    std::optional<QString> name = recipientUserId ? std::optional<QString>(recipientName) : std::nullopt;
    VekoSheetParts::open(context, new VekoWalletSheet(_deps, recipientUserId, std::move(name), dark), 0.75, dark);
}

void VekoWalletSheetOpener::openGift(QWidget *context, qint64 recipientUserId, const QString &recipientName)
{
    const bool dark = DesktopTheme::isDark();
    VekoSheetParts::open(context, new VekoSendCoinsSheet(_deps, true, recipientUserId, recipientName, dark), 0.72, dark);
}
