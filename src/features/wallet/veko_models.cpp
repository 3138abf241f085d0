/*
 * Turns the service's JSON into wallet records and converts between coins, pesewas and text. The
 * fromJson methods fill a local record key by key, so a key that throws leaves no half-filled
 * record behind; a pack can also come back as none, which lets its list go on without it. Prices
 * pass through pesewasFromCedi, which splits the text at the dot, reads the whole part with
 * parseAmount and joins both parts in checkedTimes. Those two report bad or overflowing input as
 * none, never as an exception.
 */
#include "features/wallet/veko_models.h"

#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/json/strict_json.h"

#include <QLocale>

#include <algorithm>

namespace {

using StrictJson::optionalBool;
using StrictJson::optionalInt;
using StrictJson::requireDateTime;
using StrictJson::requireInt;
using StrictJson::requireText;

// The tolerant integer of packs and purchases: a number truncated toward zero, a decimal text
// parsed; none when neither works.
std::optional<qint64> vekoLenientInt(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return Json::lenientInt(value);
}

// Missing, null and unreadable values all become 0 here, so the caller can't tell them from a real
// 0. Where that matters, as for a pack's coins, vekoLenientInt is called directly and its result
// tested.
qint64 vekoIntOrZero(const QJsonObject &json, const QString &key)
{
    return vekoLenientInt(json, key).value_or(0);
}

// Null and absent give none, but a value of another type throws. Packs use this too, so a numeric
// description or icon fails the pack with an exception instead of dropping it.
std::optional<QString> vekoOptionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw CorvessaException(key + QStringLiteral(" is missing or not a text"));
    return value.toString();
}

// A value of another type, such as 1 or the text "true", reads as none and doesn't fail the
// record.
std::optional<bool> vekoTolerantBool(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// Computes value * factor + add. The builtins return true when the result doesn't fit in 64 bits,
// which plain signed arithmetic could not detect afterwards, since its overflow is undefined.
qint64 checkedTimes(qint64 value, qint64 factor, qint64 add)
{
    qint64 product = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(value, factor, &product) || __builtin_add_overflow(product, add, &sum))
        throw CorvessaException(QStringLiteral("The number is too large"));
    return sum;
}

} // namespace

VekoWallet VekoWallet::fromJson(const QJsonObject &json)
{
    VekoWallet wallet;
    wallet.id = requireInt(json, QStringLiteral("id"));
    wallet.userId = requireInt(json, QStringLiteral("user_id"));
    wallet.balance = requireInt(json, QStringLiteral("balance"));
    wallet.formattedBalance = vekoOptionalText(json, QStringLiteral("formatted_balance"));
    wallet.status = requireText(json, QStringLiteral("status"));
    wallet.canTransact = optionalBool(json, QStringLiteral("can_transact")).value_or(true);
    wallet.createdAt = requireDateTime(json, QStringLiteral("created_at"));
    return wallet;
}

VekoLedgerEntry VekoLedgerEntry::fromJson(const QJsonObject &json)
{
    VekoLedgerEntry entry;
    entry.id = requireInt(json, QStringLiteral("id"));
    entry.type = requireText(json, QStringLiteral("type"));
    entry.typeLabel = requireText(json, QStringLiteral("type_label"));
    entry.direction = requireText(json, QStringLiteral("direction"));
    entry.coins = requireInt(json, QStringLiteral("coins"));
    entry.formattedCoins = requireText(json, QStringLiteral("formatted_coins"));
    entry.status = requireText(json, QStringLiteral("status"));
    entry.balanceAfter = optionalInt(json, QStringLiteral("balance_after"));
    entry.referenceType = vekoOptionalText(json, QStringLiteral("reference_type"));
    entry.referenceId = vekoOptionalText(json, QStringLiteral("reference_id"));
    // Null or absent leaves meta unset, an empty object is kept as an empty object, and anything
    // else fails the entry.
    const QJsonValue meta = json.value(QStringLiteral("meta"));
    if (meta.isObject())
        entry.meta = meta.toObject();
    else if (!meta.isNull() && !meta.isUndefined())
        throw CorvessaException(QStringLiteral("meta is not an object"));
    entry.createdAt = requireDateTime(json, QStringLiteral("created_at"));
    entry.createdAtHuman = requireText(json, QStringLiteral("created_at_human"));
    return entry;
}

std::optional<VekoPack> VekoPack::fromJson(const QJsonObject &json)
{
    VekoPack pack;
    // Read before the price and coins are judged, so an unreadable name throws even for a pack
    // that would otherwise be dropped.
    pack.name = requireText(json, QStringLiteral("name"));
    pack.description = vekoOptionalText(json, QStringLiteral("description"));
    const std::optional<qint64> price = VekoMoney::pesewasFromCedi(json.value(QStringLiteral("price_ghs")));
    const std::optional<qint64> coins = vekoLenientInt(json, QStringLiteral("coins"));
    // Zero or negative coins drop the pack as well. Returning none here lets getPacks skip this
    // pack and keep the rest.
    if (!price || !coins || *coins <= 0)
        return std::nullopt;
    pack.id = vekoIntOrZero(json, QStringLiteral("id"));
    pack.pricePesewas = *price;
    pack.coins = *coins;
    pack.bonusCoins = vekoIntOrZero(json, QStringLiteral("bonus_coins"));
    pack.totalCoins = vekoIntOrZero(json, QStringLiteral("total_coins"));
    pack.icon = vekoOptionalText(json, QStringLiteral("icon"));
    pack.isPopular = vekoTolerantBool(json, QStringLiteral("is_popular"));
    return pack;
}

PurchaseResult PurchaseResult::fromJson(const QJsonObject &json)
{
    PurchaseResult result;
    result.success = vekoTolerantBool(json, QStringLiteral("success"));
    // The numbers fall back to 0, so a 0 in this record may only mean that the answer lacked the
    // value.
    result.entryId = vekoIntOrZero(json, QStringLiteral("entry_id"));
    result.coinsCredited = vekoIntOrZero(json, QStringLiteral("coins_credited"));
    result.newBalance = vekoIntOrZero(json, QStringLiteral("new_balance"));
    result.packId = vekoIntOrZero(json, QStringLiteral("pack_id"));
    result.packName = Json::asText(json.value(QStringLiteral("pack_name")));
    result.pricePesewas = VekoMoney::pesewasFromCedi(json.value(QStringLiteral("price_ghs")));
    result.qwnReference = Json::asText(json.value(QStringLiteral("qwn_reference")));
    result.createdAt = requireDateTime(json, QStringLiteral("created_at"));
    return result;
}

TransferResult TransferResult::fromJson(const QJsonObject &json)
{
    TransferResult result;
    result.success = optionalBool(json, QStringLiteral("success"));
    // Unlike in a purchase answer, a missing number throws here and is not read as 0.
    result.entryId = requireInt(json, QStringLiteral("entry_id"));
    result.coins = requireInt(json, QStringLiteral("coins"));
    result.newBalance = requireInt(json, QStringLiteral("new_balance"));
    result.toUserId = requireInt(json, QStringLiteral("to_user_id"));
    result.groupId = requireText(json, QStringLiteral("group_id"));
    result.createdAt = requireDateTime(json, QStringLiteral("created_at"));
    return result;
}

GiftResult GiftResult::fromJson(const QJsonObject &json)
{
    GiftResult result;
    result.success = optionalBool(json, QStringLiteral("success"));
    result.entryId = requireInt(json, QStringLiteral("entry_id"));
    result.coins = requireInt(json, QStringLiteral("coins"));
    result.newBalance = requireInt(json, QStringLiteral("new_balance"));
    result.toUserId = requireInt(json, QStringLiteral("to_user_id"));
    result.postId = optionalInt(json, QStringLiteral("post_id"));
    result.messageId = optionalInt(json, QStringLiteral("message_id"));
    result.groupId = requireText(json, QStringLiteral("group_id"));
    result.createdAt = requireDateTime(json, QStringLiteral("created_at"));
    return result;
}

namespace VekoMoney {

QString shortCount(qint64 coins)
{
    // Integer tenths, a half rounding up: printf's "%.1f" would round 1250 / 1000 to even ("1.2K").
    const auto tenths = [coins](qint64 unit) {
        // The step is a tenth of the unit, 100 for K. For 1250 that gives 12 with a rest of 50,
        // which reaches half a step, so the result is 13 tenths and is written "1.3K".
        const qint64 step = unit / 10;
        return coins / step + (coins % step >= step / 2 ? 1 : 0);
    };
    const auto form = [](qint64 t, QChar suffix) { return QStringLiteral("%1.%2%3").arg(t / 10).arg(t % 10).arg(suffix); };
    if (coins >= 1'000'000)
        return form(tenths(1'000'000), u'M');
    if (coins >= 1000)
        return form(tenths(1000), u'K');
    // Counts below 1000, negative ones included, are written out in full.
    return QString::number(coins);
}

std::optional<qint64> pesewasFromCedi(const QJsonValue &value)
{
    QString text;
    // A JSON number is first written as the shortest text that reads back to the same double, so
    // 12.5 becomes "12.5" with no stray binary digits. From there both forms go through the same
    // text rules.
    if (value.isString())
        text = value.toString().trimmed();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    else
        return std::nullopt;
    const qsizetype dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    // all_of is true for an empty text, so the condition below has to test for empty parts on its
    // own.
    const auto digitsOnly = [](const QString &s) { return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }); };
    // A minus sign fails as a non-digit, ".5" for its empty whole part and "12." for its empty
    // fraction. A second dot ends up in the fraction, where it is no digit either.
    if (whole.isEmpty() || fraction.size() > 2 || (dot >= 0 && fraction.isEmpty()) || !digitsOnly(whole) || !digitsOnly(fraction))
        return std::nullopt;
    const std::optional<qint64> cedi = parseAmount(whole);
    if (!cedi)
        return std::nullopt;
    // Padding on the right makes one decimal count as tenths: "12.5" gives the fraction "50" and
    // so 12 * 100 + 50 = 1250. Without it the 5 would count as 5 pesewas, giving 1205.
    const qint64 pesewas = fraction.isEmpty() ? 0 : fraction.leftJustified(2, u'0').toLongLong();
    try {
        return checkedTimes(*cedi, 100, pesewas);
    } catch (const CorvessaException &) {
        return std::nullopt;
    }
}

// Expects an amount of zero or more, as pesewasFromCedi returns. The remainder is padded to two
// digits, so 1205 reads "GHS 12.05" and not "GHS 12.5".
QString formatCedi(qint64 pesewas)
{
    return QStringLiteral("GHS %1.%2").arg(pesewas / 100).arg(pesewas % 100, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> parseAmount(const QString &text)
{
    // Without this check the loop would not run and an empty text would read as 0.
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        // The range test admits ASCII digits only; QChar::isDigit would also accept the digits of
        // other scripts. Signs, spaces and separators give none.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        try {
            // Each digit shifts the value one decimal place: "120" goes 1, 12, 120. Overflow is
            // caught at the digit that causes it, so 9223372036854775807 is read and
            // 9223372036854775808 gives none. Leading zeros are accepted, and "0" reads as 0, so a
            // caller that needs a positive amount must check for it.
            value = checkedTimes(value, 10, c.digitValue());
        } catch (const CorvessaException &) {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace VekoMoney
