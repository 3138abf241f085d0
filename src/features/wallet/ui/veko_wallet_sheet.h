#pragma once

#include "features/wallet/ui/veko_sheet_deps.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class VekoTermsAcceptanceCard;

// The wallet's home, shown in a bottom sheet: the balance, the terms, Send and Gift (which open
// the send sheet with this sheet's preset recipient), and the coin packs with a Buy button each.
// Buying and sending need the terms. A wallet or pack list whose last load failed is loaded
// again when the sheet opens; until the wallet is known the balance reads "—". UI thread only.
class VekoWalletSheet : public QWidget {
    Q_OBJECT
public:
    VekoWalletSheet(VekoSheetDeps deps, std::optional<qint64> recipientUserId, std::optional<QString> recipientName, bool dark,
                    QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    [[nodiscard]] QPushButton *giftButton() const { return _gift; }
    [[nodiscard]] VekoTermsAcceptanceCard *termsCard() const { return _terms; }
    // The Buy buttons of the packs shown, in order.
    [[nodiscard]] QList<QPushButton *> buyButtons() const;
    // The texts the balance card and the pack rows show, for tests and accessibility.
    [[nodiscard]] QString balanceText() const;
    [[nodiscard]] QStringList packTexts() const;
    [[nodiscard]] bool isPurchasing() const { return _purchasingPack.has_value(); }

private:
    void showBalance();
    void showPacks();
    void setTermsAccepted(bool accepted);
    void openSend(bool gift);
    QCoro::Task<> purchasePack(qint64 packId);

    VekoSheetDeps _deps;
    std::optional<qint64> _recipientUserId;
    std::optional<QString> _recipientName;
    bool _dark;
    bool _accepted = false;
    std::optional<qint64> _purchasingPack;
    QVBoxLayout *_balanceSlot;
    QVBoxLayout *_packsSlot;
    VekoTermsAcceptanceCard *_terms;
    QPushButton *_send;
    QPushButton *_gift;
};
