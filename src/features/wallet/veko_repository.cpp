/*
 * Loads the wallet and the packs, and sends purchases, transfers and gifts. Each send builds a
 * request body and an intent text from the same values and passes both to postIntent, which keeps
 * one idempotency key per unsettled intent in _intentKeys. Repeating a send whose outcome is
 * unknown therefore reuses its key. A failed post surfaces as VekoApiException, and an accepted
 * one whose answer can't be read as VekoUnreadableAnswerException, so callers can tell the two
 * apart.
 */
#include "features/wallet/veko_repository.h"

#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

// A JSON object, or a failure naming what was expected.
QJsonObject vekoObjectOf(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        throw CorvessaException(what + QStringLiteral(" is not an object"));
    return value.toObject();
}

// Takes the message and code from the body only when they are texts; otherwise the general message
// is used and the code is none. The last argument records that no response came, which leaves the
// outcome of the request open.
VekoApiException vekoFailureOf(const ApiException &error)
{
    const bool unanswered = !error.hasResponse();
    if (!error.body().isObject())
        return VekoApiException(QStringLiteral("An error occurred"), std::nullopt, unanswered);
    const QJsonObject body = error.body().toObject();
    const QJsonValue message = body.value(QStringLiteral("message"));
    const QJsonValue code = body.value(QStringLiteral("error_code"));
    return VekoApiException(message.isString() ? message.toString() : QStringLiteral("An error occurred"),
                            code.isString() ? std::optional<QString>(code.toString()) : std::nullopt, unanswered);
}

// Only a refusal or an acceptance settles an intent; after silence or a server fault the same
// request may still have been carried out.
bool vekoIsDefinite(const ApiException &error)
{
    // An error without a status isn't definite, nor is a 503; a 422 is.
    return error.status() && *error.status() >= 400 && *error.status() < 500;
}

// JSON quoting keeps the parts distinct whatever a note contains, and a missing note differs from
// an empty one: ["transfer",7,50,null] against ["transfer",7,50,""].
QString vekoIntentOf(const QJsonArray &parts)
{
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

} // namespace

// An absent code equals neither constant, so the message text then decides, in any letter case.
bool VekoApiException::isInsufficientBalance() const
{
    return _code == QStringLiteral("INSUFFICIENT_QWN_BALANCE") || _code == QStringLiteral("INSUFFICIENT_BALANCE")
        || message().toLower().contains(QStringLiteral("insufficient"));
}

QString VekoApiException::toString() const
{
    return QStringLiteral("VekoApiException: ") + message() + QStringLiteral(" (code: ") + _code.value_or(QStringLiteral("null")) + u')';
}

// Accepts a bare array or an object that wraps one under "data". Anything else gives an empty
// list, so a missing ledger doesn't fail the wallet.
QJsonArray VekoRepository::coerceResourceList(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray();
    if (value.isObject() && value.toObject().value(QStringLiteral("data")).isArray())
        return value.toObject().value(QStringLiteral("data")).toArray();
    return {};
}

QCoro::Task<VekoWalletPage> VekoRepository::getWallet()
{
    const ApiResponse response = co_await _api.get(QStringLiteral("/veko/wallet"));
    const QJsonObject data = vekoObjectOf(vekoObjectOf(response.data, QStringLiteral("The answer")).value(QStringLiteral("data")),
                                          QStringLiteral("data"));
    VekoWalletPage page;
    page.wallet = VekoWallet::fromJson(vekoObjectOf(data.value(QStringLiteral("wallet")), QStringLiteral("wallet")));
    // One unreadable entry throws and fails the whole page.
    for (const QJsonValue &entry : coerceResourceList(data.value(QStringLiteral("recent_transactions"))))
        page.recentTransactions.append(VekoLedgerEntry::fromJson(vekoObjectOf(entry, QStringLiteral("A ledger entry"))));
    co_return page;
}

QCoro::Task<QList<VekoPack>> VekoRepository::getPacks()
{
    const ApiResponse response = co_await _api.get(QStringLiteral("/veko/packs"));
    const QJsonObject body = vekoObjectOf(response.data, QStringLiteral("The answer"));
    QList<VekoPack> packs;
    // An element that isn't an object throws, while a pack read as none is left out; the others
    // keep their order.
    for (const QJsonValue &element : coerceResourceList(body.value(QStringLiteral("data"))))
        if (std::optional<VekoPack> pack = VekoPack::fromJson(vekoObjectOf(element, QStringLiteral("A pack"))))
            packs.append(std::move(*pack));
    co_return packs;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<QJsonObject> VekoRepository::postIntent(QString path, QString word, QString intent, QJsonObject body,
                                                    std::optional<QJsonObject> giftAnalytics)
{
    QString key = _intentKeys.value(intent);
    if (key.isEmpty()) {
        key = word + u'_' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Stored before the post suspends, so the same request made in the meantime finds this key
        // and doesn't create a second one.
        _intentKeys.insert(intent, key);
    }
    body.insert(QStringLiteral("idempotency_key"), key);
    ApiResponse response;
    try {
        response = co_await _api.post(path, body);
    } catch (const ApiException &error) {
        // During the wait another call with the same intent may have settled it and a later one
        // stored a new key. Comparing first means that only this call's own key is removed.
        if (vekoIsDefinite(error) && _intentKeys.value(intent) == key)
            _intentKeys.remove(intent);
        throw vekoFailureOf(error);
    }
    // Acceptance settles the intent even if the answer turns out to be unreadable below. Buying
    // the same pack again then gets a new key and counts as a new purchase.
    if (_intentKeys.value(intent) == key)
        _intentKeys.remove(intent);
    // Recorded once the post has succeeded and before the answer is read, so an accepted gift
    // counts even when its answer is unreadable.
    if (giftAnalytics)
        _usage.record(QStringLiteral("gift_sent"), QStringLiteral("wallet"), *giftAnalytics);
    const QJsonValue data = response.data.isObject() ? response.data.toObject().value(QStringLiteral("data")) : QJsonValue();
    if (!data.isObject())
        throw VekoUnreadableAnswerException(QStringLiteral("The answer has no data object"));
    co_return data.toObject();
}

namespace {

// By now the service has accepted the request, so a record that fails to parse must not look like
// a refusal; the error is rethrown as its own type.
template <typename Result>
Result vekoReadAnswer(const QJsonObject &data)
{
    try {
        return Result::fromJson(data);
    } catch (const CorvessaException &error) {
        throw VekoUnreadableAnswerException(error.message());
    }
}

} // namespace

QCoro::Task<PurchaseResult> VekoRepository::purchasePack(qint64 packId)
{
    // Built step by step: g++ 12 mishandles braced initialiser lists in a coroutine.
    QJsonObject body;
    body.insert(QStringLiteral("pack_id"), packId);
    // The leading word keeps the kinds of request apart: pack 3 gives ["purchase",3].
    QJsonArray parts;
    parts.append(QStringLiteral("purchase"));
    parts.append(packId);
    const QString intent = vekoIntentOf(parts);
    const QJsonObject data = co_await postIntent(QStringLiteral("/veko/purchase/initiate"), QStringLiteral("purchase"), intent, body);
    co_return vekoReadAnswer<PurchaseResult>(data);
}

QCoro::Task<TransferResult> VekoRepository::transfer(qint64 toUserId, qint64 coins, std::optional<QString> note)
{
    QJsonObject body;
    body.insert(QStringLiteral("to_user_id"), toUserId);
    body.insert(QStringLiteral("coins"), coins);
    if (note)
        body.insert(QStringLiteral("note"), *note);
    QJsonArray parts;
    parts.append(QStringLiteral("transfer"));
    parts.append(toUserId);
    parts.append(coins);
    // A missing note is left out of the body but holds its place here as null.
    parts.append(note ? QJsonValue(*note) : QJsonValue());
    const QString intent = vekoIntentOf(parts);
    const QJsonObject data = co_await postIntent(QStringLiteral("/veko/transfer"), QStringLiteral("transfer"), intent, body);
    co_return vekoReadAnswer<TransferResult>(data);
}

QCoro::Task<GiftResult> VekoRepository::gift(qint64 coins, std::optional<QString> note, std::optional<qint64> toUserId)
{
    QJsonObject body;
    body.insert(QStringLiteral("coins"), coins);
    // Carries the coins and the recipient, but not the note.
    QJsonObject analytics;
    analytics.insert(QStringLiteral("coins"), coins);
    if (toUserId) {
        body.insert(QStringLiteral("to_user_id"), *toUserId);
        analytics.insert(QStringLiteral("to_user_id"), *toUserId);
    }
    if (note)
        body.insert(QStringLiteral("note"), *note);
    QJsonArray parts;
    parts.append(QStringLiteral("gift"));
    // Without a recipient the place holds null, as in ["gift",null,50,null], so this intent can't
    // match a gift to a given user.
    parts.append(toUserId ? QJsonValue(*toUserId) : QJsonValue());
    parts.append(coins);
    parts.append(note ? QJsonValue(*note) : QJsonValue());
    const QString intent = vekoIntentOf(parts);
    const QJsonObject data = co_await postIntent(QStringLiteral("/veko/gift"), QStringLiteral("gift"), intent, body, analytics);
    co_return vekoReadAnswer<GiftResult>(data);
}
