// The coin wallet: "/veko/wallet" (balance and the newest ledger entries), "/veko/packs", and the
// three operations that move coins or money, each under an idempotency key: a key seen before
// for the same user and operation gets the first answer again and moves nothing. A transfer or a
// gift posts the coin card in the one-to-one chat of the pair.
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QDateTime>
#include <QUuid>

namespace {

using namespace StandJson;
using namespace StandChatAccess;

// For well-formed requests that a wallet rule turns down; error_code lets a client tell the
// reasons apart without reading the message.
StandResponse vekoRefusal(const QString &message, const QString &code)
{
    return StandResponse::json(QJsonObject{{"success", false}, {"message", message}, {"error_code", code}}, 422);
}

// For missing, malformed or unknown input. It shares status 422 with vekoRefusal but carries an
// empty errors object in place of success and error_code.
StandResponse vekoInvalid(const QString &message)
{
    return StandResponse::json(QJsonObject{{"message", message}, {"errors", QJsonObject{}}}, 422);
}

QString vekoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString vekoCedi(qint64 pesewas)
{
    // Integer arithmetic avoids rounding, and the remainder is padded to two digits: 1205 gives
    // "12.05", not "12.5".
    return QStringLiteral("%1.%2").arg(pesewas / 100).arg(pesewas % 100, 2, 10, QLatin1Char('0'));
}

// A positive JSON integer, none otherwise.
std::optional<qint64> vekoPositiveInt(const QJsonValue &value)
{
    // The comparison drops fractions: for 2.5 toInteger() falls back to 0, which differs from 2.5.
    // 3.0 passes as 3, while the string "3" fails isDouble().
    if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInteger()) || value.toInteger() <= 0)
        return std::nullopt;
    return value.toInteger();
}

// Applies one signed change to a user's coins and records it, returning the new entry's id. A
// change of -30 on a balance of 100 stores 70 and a "debit" entry of 30 coins shown as "-30".
// Funds are not checked here, so callers must do that before booking a debit.
qint64 vekoBook(StandVeko &veko, qint64 user, const QString &type, const QString &label, qint64 change, const QJsonObject &meta)
{
    const qint64 balance = veko.balanceOf(user) + change;
    veko.coins.insert(user, balance);
    // One counter serves all users, so entry ids are unique across ledgers. vekoPurchase also
    // relies on the step of one to predict the next id.
    const qint64 id = ++veko.lastEntryId;
    // Newest entries go first; the wallet route takes its recent transactions from the front of
    // this list.
    veko.ledger[user].prepend(QJsonObject{{"id", id},
                                          {"type", type},
                                          {"type_label", label},
                                          {"direction", change < 0 ? "debit" : "credit"},
                                          {"coins", std::abs(change)},
                                          {"formatted_coins", (change < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(change))},
                                          {"status", "completed"},
                                          {"balance_after", balance},
                                          {"reference_type", QJsonValue()},
                                          {"reference_id", QJsonValue()},
                                          {"meta", meta},
                                          {"created_at", vekoNow()},
                                          {"created_at_human", "just now"}});
    return id;
}

// Runs `act` once per idempotency key of the caller: a repeat gets the first answer back.
StandResponse vekoOnce(StandServer &s, const StandRequest &r, const std::function<StandResponse(qint64 user)> &act)
{
    return withCaller(s, r, [&](qint64 user) {
        const QJsonValue key = r.json().value("idempotency_key");
        // This answer is not stored, since there is no key to store it under.
        if (!key.isString() || key.toString().isEmpty())
            return vekoInvalid(QStringLiteral("The idempotency key field is required."));
        // User 7 sending key "k1" gets a slot of the form "7|path|k1". With the path included, the
        // same key on transfer and on gift counts as two separate operations.
        const QString slot = QString::number(user) + u'|' + r.path + u'|' + key.toString();
        StandVeko &veko = s.world().veko;
        if (const auto it = veko.answered.constFind(slot); it != veko.answered.constEnd())
            return *it;
        StandResponse answer = act(user);
        // Stored whatever the outcome, refusals included: a transfer turned down for lack of coins
        // gets that same refusal on a repeat, even after a purchase. A new attempt needs a new
        // key.
        veko.answered.insert(slot, answer);
        return answer;
    });
}

// Moves coins between two users and posts the coin card in their chat; the answer's data.
StandResponse vekoMove(StandServer &s, const StandRequest &r, qint64 user, bool gift)
{
    const QJsonObject body = r.json();
    const QJsonValue to = body.value("to_user_id");
    // Only a gift names the missing field. A transfer without a recipient passes on to the lookup
    // below and is answered as an invalid user id.
    if (gift && (to.isNull() || to.isUndefined()))
        return vekoInvalid(QStringLiteral("The to user id field is required."));
    const std::optional<qint64> coins = vekoPositiveInt(body.value("coins"));
    if (!coins)
        return vekoInvalid(QStringLiteral("The coins must be at least 1."));
    const std::optional<qint64> toId = vekoPositiveInt(to);
    const auto recipient = toId ? s.world().userById(*toId) : std::nullopt;
    if (!recipient)
        return vekoInvalid(QStringLiteral("The selected to user id is invalid."));
    if (recipient->id == user)
        return vekoRefusal(QStringLiteral("You cannot send coins to yourself."), QStringLiteral("SELF_TRANSFER"));
    StandVeko &veko = s.world().veko;
    // The last check before anything is written, so every refusal above and here leaves both
    // balances, both ledgers and the chat untouched. vekoBook would otherwise take the balance
    // below zero.
    if (veko.balanceOf(user) < *coins)
        return vekoRefusal(QStringLiteral("Insufficient balance."), QStringLiteral("INSUFFICIENT_BALANCE"));
    const QJsonValue note = body.value("note");
    const QString groupId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Both ledger entries share this meta, so the group id ties the debit to its matching credit.
    // A note that is not a string becomes null.
    const QJsonObject meta{{"group_id", groupId}, {"note", note.isString() ? note : QJsonValue()}};
    const QString word = gift ? QStringLiteral("gift") : QStringLiteral("transfer");
    // The sender is booked first and that id is the one returned. With the last id at 40, the
    // sender's entry is 41 and the recipient's is 42.
    const qint64 entry = vekoBook(veko, user, word + QStringLiteral("_out"), gift ? "Gift sent" : "Coins sent", -*coins, meta);
    vekoBook(veko, recipient->id, word + QStringLiteral("_in"), gift ? "Gift received" : "Coins received", *coins, meta);

    const auto sender = s.world().userById(user);
    StandChatWorld::Chat &chat = s.world().chats().conversationBetween(user, recipient->id);
    const QJsonObject card{{"type", word},
                           {"amount", *coins},
                           {"note", note.isString() ? note : QJsonValue()},
                           {"recipient_name", recipient->name},
                           {"sender_name", sender ? sender->name : QString()}};
    const StandResponse posted = postMessage(s, r, chat, user, QStringLiteral("veko_transfer"), {{"veko_transfer_data", card}},
                                             QStringLiteral("🪙 %1 coins").arg(*coins));
    // The chat message's id is read back from the JSON body of the posted answer, as the gift
    // answer needs it.
    const QJsonObject message = QJsonDocument::fromJson(posted.body).object().value("data").toObject();

    QJsonObject data{{"success", true},       {"entry_id", entry},        {"coins", *coins},
                     {"new_balance", veko.balanceOf(user)}, {"to_user_id", recipient->id}, {"group_id", groupId},
                     {"created_at", vekoNow()}};
    if (gift) {
        data.insert("post_id", QJsonValue());
        data.insert("message_id", message.value("id"));
    }
    // Affects the answer only; the ledger entries keep their group id.
    if (veko.omitGroupId)
        data.remove("group_id");
    // Qualified because the local object named data hides the function of the same name.
    return StandJson::data(data);
}

StandResponse vekoPurchase(StandServer &s, const StandRequest &r, qint64 user)
{
    StandVeko &veko = s.world().veko;
    const std::optional<qint64> packId = vekoPositiveInt(r.json().value("pack_id"));
    // Without a valid pack id the predicate matches nothing, so a missing, malformed or unknown id
    // ends in the same answer.
    const auto pack = std::find_if(veko.packs.cbegin(), veko.packs.cend(), [&](const StandVeko::Pack &p) { return packId && p.id == *packId; });
    if (pack == veko.packs.cend())
        return vekoInvalid(QStringLiteral("The selected pack id is invalid."));
    if (veko.moneyOf(user) < pack->pricePesewas)
        return vekoRefusal(QStringLiteral("Insufficient Orvenna Pay balance."), QStringLiteral("INSUFFICIENT_QWN_BALANCE"));
    veko.pesewas.insert(user, veko.moneyOf(user) - pack->pricePesewas);
    // Predicts the id vekoBook is about to assign, because the reference has to be in the entry's
    // meta: with the last id at 41 this is "QWN-42" and the entry gets 42. Nothing may be booked
    // between this line and that call.
    const QString reference = QStringLiteral("QWN-") + QString::number(veko.lastEntryId + 1);
    // Bonus coins are credited in the same entry: 100 coins with a bonus of 10 book as a single
    // 110.
    const qint64 credited = pack->coins + pack->bonusCoins;
    const qint64 entry = vekoBook(veko, user, QStringLiteral("purchase"), QStringLiteral("Coins purchased"), credited,
                                  QJsonObject{{"pack_id", pack->id}, {"qwn_reference", reference}});
    return data(QJsonObject{{"success", true},
                            {"entry_id", entry},
                            {"coins_credited", credited},
                            {"new_balance", veko.balanceOf(user)},
                            {"pack_id", pack->id},
                            {"pack_name", pack->name},
                            {"price_ghs", vekoCedi(pack->pricePesewas)},
                            {"qwn_reference", reference},
                            {"created_at", vekoNow()}});
}

void installVekoRoutes(StandServer &s)
{
    s.api("GET", "/veko/wallet", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            const StandVeko &veko = s.world().veko;
            const qint64 balance = veko.balanceOf(user);
            QJsonArray recent;
            // At most the 20 newest entries; a user without a ledger gets an empty array.
            for (const QJsonObject &entry : veko.ledger.value(user).mid(0, 20))
                recent.append(entry);
            const QJsonObject wallet{{"id", 1000 + user},        {"user_id", user},    {"balance", balance},
                                     {"formatted_balance", QString::number(balance)}, {"status", "active"},
                                     {"can_transact", true},     {"created_at", "2026-01-05T09:00:00.000Z"}};
            return data(QJsonObject{{"wallet", wallet}, {"recent_transactions", recent}});
        });
    });
    s.api("GET", "/veko/packs", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            QJsonArray packs;
            // price_ghs is sent as the pack stores it, while a purchase charges and reports
            // pricePesewas, so the two must agree in the pack data. The rate leaves the bonus out:
            // 500 coins for 1000 pesewas gives 50 per cedi.
            for (const StandVeko::Pack &p : s.world().veko.packs)
                packs.append(QJsonObject{{"id", p.id},
                                         {"name", p.name},
                                         {"description", QJsonValue()},
                                         {"price_ghs", p.priceGhs},
                                         {"coins", p.coins},
                                         {"bonus_coins", p.bonusCoins},
                                         {"total_coins", p.coins + p.bonusCoins},
                                         {"coins_per_ghs", static_cast<double>(p.coins) * 100 / static_cast<double>(p.pricePesewas)},
                                         {"icon", QJsonValue()},
                                         {"is_popular", p.popular}});
            return data(packs);
        });
    });
    // All three operations go through vekoOnce, which supplies the user id and runs the inner
    // lambda before returning, so its reference captures stay valid.
    s.api("POST", "/veko/purchase/initiate", [&s](const StandRequest &r) { return vekoOnce(s, r, [&](qint64 user) { return vekoPurchase(s, r, user); }); });
    s.api("POST", "/veko/transfer", [&s](const StandRequest &r) { return vekoOnce(s, r, [&](qint64 user) { return vekoMove(s, r, user, false); }); });
    s.api("POST", "/veko/gift", [&s](const StandRequest &r) { return vekoOnce(s, r, [&](qint64 user) { return vekoMove(s, r, user, true); }); });
}

// Constructed during static initialisation; this object is what hands the installer over, as
// nothing else here calls it.
StandRouteModule vekoRoutes(installVekoRoutes);

} // namespace
