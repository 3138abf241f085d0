#pragma once

#include "core/async/exceptions.h"
#include "features/wallet/veko_models.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

class ApiService;
class UsageActions;

// A wallet operation the service refused or never answered: the service's message (or "An error
// occurred") and its "error_code". `outcomeUnknown` says no answer came (a time-out, a lost
// connection): the coins may have moved all the same.
class VekoApiException : public CorvessaException {
public:
    VekoApiException(const QString &message, std::optional<QString> code, bool outcomeUnknown = false)
        : CorvessaException(message), _code(std::move(code)), _outcomeUnknown(outcomeUnknown)
    {
    }

    [[nodiscard]] const std::optional<QString> &code() const { return _code; }
    [[nodiscard]] bool outcomeUnknown() const { return _outcomeUnknown; }
    // Not enough coins, or not enough money in the payment wallet.
    [[nodiscard]] bool isInsufficientBalance() const;
    // "VekoApiException: <message> (code: <code or null>)".
    [[nodiscard]] QString toString() const;

private:
    std::optional<QString> _code;
    bool _outcomeUnknown;
};

// The service carried a wallet operation out (it answered 2xx) but its answer could not be read.
// Callers count the operation as done.
class VekoUnreadableAnswerException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// The client of "/veko/…". Reads the wallet with its ledger and the packs for sale; buys a pack,
// transfers and gifts coins.
//
// Each operation that moves coins or money carries an idempotency key ("<word>_<uuid4>") that
// belongs to its intent (the pack; or the recipient, coins and note): the key is kept until the
// service gives a definite answer (any 2xx or 4xx), so trying again after a lost answer or a
// 5xx repeats the first request rather than making a second one. `api` and `usage` must outlive
// it. UI thread only.
class VekoRepository {
public:
    VekoRepository(ApiService &api, UsageActions &usage) : _api(api), _usage(usage) {}

    // Throws the REST client's failure, or CorvessaException for a malformed wallet or ledger.
    [[nodiscard]] QCoro::Task<VekoWalletPage> getWallet();
    // Packs whose price or coins cannot be read are left out. Throws as getWallet.
    [[nodiscard]] QCoro::Task<QList<VekoPack>> getPacks();
    // These throw VekoApiException for a refusal or a missing answer, VekoUnreadableAnswerException
    // for a 2xx they cannot read.
    [[nodiscard]] QCoro::Task<PurchaseResult> purchasePack(qint64 packId);
    [[nodiscard]] QCoro::Task<TransferResult> transfer(qint64 toUserId, qint64 coins, std::optional<QString> note = std::nullopt);
    [[nodiscard]] QCoro::Task<GiftResult> gift(qint64 coins, std::optional<QString> note = std::nullopt,
                                               std::optional<qint64> toUserId = std::nullopt);

    // The list of a resource: an array as is, an object's "data" array, else empty.
    [[nodiscard]] static QJsonArray coerceResourceList(const QJsonValue &value);

private:
    // Posts `body` with the intent's key; returns the answer's "data" object.
    [[nodiscard]] QCoro::Task<QJsonObject> postIntent(QString path, QString word, QString intent, QJsonObject body,
                                                      std::optional<QJsonObject> giftAnalytics = std::nullopt);

    ApiService &_api;
    UsageActions &_usage;
    QHash<QString, QString> _intentKeys; // intent -> the key its requests carry until answered
};
