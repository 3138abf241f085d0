#pragma once

#include "features/wallet/ui/veko_sheet_deps.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class VekoTermsAcceptanceCard;

// Sends coins to someone, as a transfer or (isGift) as a gift: the balance, the recipient (preset,
// or found by searching contacts), the amount with preset chips, a note, the terms and the send
// button. A send whose answer was lost can be tried again without paying twice (the repository
// keeps the intent's key); the wallet is reloaded and the user told the outcome is unknown.
// UI thread only.
class VekoSendCoinsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoteLimit = 200;
    static inline const QList<qint64> kPresetAmounts{10, 50, 100, 500, 1000};

    VekoSendCoinsSheet(VekoSheetDeps deps, bool isGift, std::optional<qint64> recipientUserId, std::optional<QString> recipientName, bool dark,
                       QWidget *parent = nullptr);

    [[nodiscard]] bool canSend() const;
    [[nodiscard]] bool isSending() const { return _sending; }
    [[nodiscard]] std::optional<qint64> recipientUserId() const { return _recipientId; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListWidget *results() const { return _results; }
    [[nodiscard]] QLineEdit *amountField() const { return _amount; }
    [[nodiscard]] QPlainTextEdit *noteField() const { return _note; }
    [[nodiscard]] QPushButton *sendButton() const { return _sendButton; }
    [[nodiscard]] QList<QPushButton *> chips() const { return _chips; }
    [[nodiscard]] VekoTermsAcceptanceCard *termsCard() const { return _terms; }
    [[nodiscard]] QPushButton *clearRecipientButton() const { return _clearRecipient; }
    [[nodiscard]] QString balanceText() const;
    [[nodiscard]] QString recipientText() const;

private:
    QWidget *makeRecipientPicker(bool dark);
    QWidget *makeRecipientCard(bool dark);
    void chooseRecipient(std::optional<qint64> userId, std::optional<QString> name);
    void showBalance();
    void refresh();
    void setTermsAccepted(bool accepted);
    QCoro::Task<> searchContacts(QString text);
    QCoro::Task<> sendCoins();

    VekoSheetDeps _deps;
    bool _isGift;
    bool _dark;
    bool _preset;
    bool _accepted = false;
    bool _sending = false;
    std::optional<qint64> _recipientId;
    std::optional<QString> _recipientName;
    QList<CoinRecipient> _found;
    quint64 _searchGeneration = 0;
    QLabel *_balance;
    QStackedWidget *_recipient;
    QLineEdit *_search = nullptr;
    QWidget *_searching = nullptr;
    QListWidget *_results = nullptr;
    QLabel *_recipientAvatar = nullptr;
    QLabel *_recipientLabel = nullptr;
    QPushButton *_clearRecipient = nullptr;
    QLineEdit *_amount;
    QList<QPushButton *> _chips;
    QPlainTextEdit *_note;
    QLabel *_noteCount;
    VekoTermsAcceptanceCard *_terms;
    QPushButton *_sendButton;
};
