#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The coin wallet's records as the service sends them. Coins are whole numbers (qint64); prices
// are whole pesewas (1/100 of a Ghana cedi), never floating point.
//
// The wallet, its ledger and the answers of a transfer and a gift are read strictly: every key
// in its documented form, or the whole record fails with CorvessaException. Packs and the
// purchase answer are read tolerantly.

struct VekoWallet {
    qint64 id = 0;
    qint64 userId = 0;
    qint64 balance = 0;
    std::optional<QString> formattedBalance;
    QString status;
    bool canTransact = true; // null or absent reads true
    QDateTime createdAt;

    [[nodiscard]] static VekoWallet fromJson(const QJsonObject &json);
    friend bool operator==(const VekoWallet &, const VekoWallet &) = default;
};

struct VekoLedgerEntry {
    qint64 id = 0;
    QString type;
    QString typeLabel;
    QString direction;
    qint64 coins = 0;
    QString formattedCoins;
    QString status;
    std::optional<qint64> balanceAfter;
    std::optional<QString> referenceType;
    std::optional<QString> referenceId;
    std::optional<QJsonObject> meta;
    QDateTime createdAt;
    QString createdAtHuman;

    [[nodiscard]] static VekoLedgerEntry fromJson(const QJsonObject &json);
};

// The wallet with its most recent ledger entries, in the service's order.
struct VekoWalletPage {
    VekoWallet wallet;
    QList<VekoLedgerEntry> recentTransactions;
};

// A coin pack for sale. Only packs whose price and coins can be read are ever offered: a pack
// whose price would read as nothing must not be bought for "GHS 0.00".
struct VekoPack {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 pricePesewas = 0;
    qint64 coins = 0;
    qint64 bonusCoins = 0;
    qint64 totalCoins = 0;
    std::optional<QString> icon;
    std::optional<bool> isPopular;

    // None for a pack whose "price_ghs" or "coins" cannot be read; throws CorvessaException when
    // "name" is not a text (the whole list then fails, as a broken catalogue should).
    [[nodiscard]] static std::optional<VekoPack> fromJson(const QJsonObject &json);
};

struct PurchaseResult {
    std::optional<bool> success;
    qint64 entryId = 0;
    qint64 coinsCredited = 0;
    qint64 newBalance = 0;
    qint64 packId = 0;
    std::optional<QString> packName;
    std::optional<qint64> pricePesewas;
    std::optional<QString> qwnReference;
    QDateTime createdAt; // required

    [[nodiscard]] static PurchaseResult fromJson(const QJsonObject &json);
};

struct TransferResult {
    std::optional<bool> success;
    qint64 entryId = 0;
    qint64 coins = 0;
    qint64 newBalance = 0;
    qint64 toUserId = 0;
    QString groupId;
    QDateTime createdAt;

    [[nodiscard]] static TransferResult fromJson(const QJsonObject &json);
};

struct GiftResult {
    std::optional<bool> success;
    qint64 entryId = 0;
    qint64 coins = 0;
    qint64 newBalance = 0;
    qint64 toUserId = 0;
    std::optional<qint64> postId;
    std::optional<qint64> messageId;
    QString groupId;
    QDateTime createdAt;

    [[nodiscard]] static GiftResult fromJson(const QJsonObject &json);
};

namespace VekoMoney {

// The short count of coins: "999", "1.0K", "1.3K" (1250: a tie rounds up), "2.5M".
[[nodiscard]] QString shortCount(qint64 coins);
// A price in cedi as the service writes it ("12.50", "12.5", "10", or the JSON number 12.5) in
// whole pesewas; none for a negative price, more than two decimals, or a value past 64 bits.
[[nodiscard]] std::optional<qint64> pesewasFromCedi(const QJsonValue &value);
// "GHS 10.00".
[[nodiscard]] QString formatCedi(qint64 pesewas);
// An amount typed by the user: decimal digits only, within 64 bits; none otherwise.
[[nodiscard]] std::optional<qint64> parseAmount(const QString &text);

} // namespace VekoMoney
