/*
 * Builds the optional parts of a message from JSON. Each fromJson reads its own keys, mostly
 * through the small helpers at the top, and an optional field of an unexpected kind is generally
 * left empty or at its default instead of failing the part. Location, LinkPreview and Forward
 * throw a JsonFormatException of their own when the input they depend on is missing or of the
 * wrong kind, so callers must be ready to catch it. CoinTransfer::inMessage works one level up: it
 * searches a whole message for the object to parse.
 */
#include "core/models/message_parts.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

using namespace Json;

namespace {

// Keys are read with the kind the program expects: another kind counts as missing.
std::optional<QString> textOf(const QJsonObject &json, const QString &key)
{
    // An empty string is still text and stays distinct from a missing key, for which value()
    // returns an undefined value.
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QString> firstTextOf(const QJsonObject &json, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        // The first key holding text ends the search, even if that text is empty; a null or a
        // number moves on to the next key.
        if (std::optional<QString> text = textOf(json, key))
            return text;
    }
    return std::nullopt;
}

std::optional<qint64> presentInt(const QJsonObject &json, const QString &key)
{
    return present(json, key) ? intOrNumericText(json.value(key)) : std::nullopt;
}

std::optional<qint64> presentLenientInt(const QJsonObject &json, const QString &key)
{
    return present(json, key) ? lenientInt(json.value(key)) : std::nullopt;
}

std::optional<qint64> roundedNonNegative(double value)
{
    // 9.0e18 lies below the largest qint64, about 9.22e18, so llround can't overflow. NaN and the
    // infinities are refused because they have no integer to round to.
    if (!std::isfinite(value) || value < 0 || value > 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(std::llround(value));
}

// An integer of at least 0 as it is, a real number of at least 0 rounded, a text read as a real
// number (at least 0, rounded) or else as the integer before its first "."; anything else none.
std::optional<qint64> durationSecondsOf(const QJsonValue &value)
{
    if (value.isDouble())
        return roundedNonNegative(value.toDouble());
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const double real = text.toDouble(&ok);
    if (ok)
        return roundedNonNegative(real);
    // Reached only when the text as a whole is no number: "12.3.4" gives 12, while "1:30" fails
    // here too and gives none. A plain "12.5" was already rounded to 13 above.
    const qint64 whole = text.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    return ok && whole >= 0 ? std::optional<qint64>(whole) : std::nullopt;
}

std::optional<double> numberOf(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    // Text such as "48.2" isn't converted, so Location refuses coordinates sent as text.
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

} // namespace

MessageSender MessageSender::fromJson(const QJsonObject &json)
{
    MessageSender s;
    s.name = textOf(json, QStringLiteral("name"));
    s.phone = textOf(json, QStringLiteral("phone"));
    s.avatarUrl = firstTextOf(json, {QStringLiteral("avatar_url"), QStringLiteral("avatar_path"), QStringLiteral("avatar")});
    return s;
}

Location Location::fromJson(const QJsonObject &json)
{
    const std::optional<double> latitude = numberOf(json, QStringLiteral("latitude"));
    const std::optional<double> longitude = numberOf(json, QStringLiteral("longitude"));
    // The test is on presence, not value, because 0 is a valid latitude and longitude.
    if (!latitude || !longitude)
        throw JsonFormatException(QStringLiteral("location without a numeric \"latitude\" and \"longitude\""));
    Location l;
    l.latitude = *latitude;
    l.longitude = *longitude;
    l.placeName = textOf(json, QStringLiteral("place_name"));
    l.address = textOf(json, QStringLiteral("address"));
    return l;
}

SharedContact SharedContact::fromJson(const QJsonObject &json)
{
    SharedContact c;
    c.displayName = textOf(json, QStringLiteral("display_name"));
    c.phone = textOf(json, QStringLiteral("phone"));
    c.email = textOf(json, QStringLiteral("email"));
    return c;
}

CallCard CallCard::fromJson(const QJsonObject &json)
{
    CallCard c;
    c.type = textOf(json, QStringLiteral("type"));
    c.status = textOf(json, QStringLiteral("status"));
    // Only a JSON true counts; a missing key, 1 or "true" leaves it false.
    c.missed = json.value(QStringLiteral("missed")) == QJsonValue(true);
    // An absent duration arrives as an undefined value, which is neither number nor text and so
    // gives none.
    c.durationSeconds = durationSecondsOf(json.value(QStringLiteral("duration")));
    c.callLink = textOf(json, QStringLiteral("call_link"));
    c.sessionId = presentLenientInt(json, QStringLiteral("session_id"));
    c.groupId = presentLenientInt(json, QStringLiteral("group_id"));
    c.isGroup = json.value(QStringLiteral("is_group")) == QJsonValue(true);
    return c;
}

LinkPreview LinkPreview::fromJson(const QJsonObject &json)
{
    const std::optional<QString> url = textOf(json, QStringLiteral("url"));
    // Only the kind is checked, so an empty url passes.
    if (!url)
        throw JsonFormatException(QStringLiteral("link preview without a text \"url\""));
    LinkPreview p;
    p.url = *url;
    p.siteName = textOf(json, QStringLiteral("site_name"));
    p.title = textOf(json, QStringLiteral("title"));
    p.description = textOf(json, QStringLiteral("description"));
    p.image = textOf(json, QStringLiteral("image"));
    p.entityType = textOf(json, QStringLiteral("entity_type"));
    p.groupType = textOf(json, QStringLiteral("group_type"));
    return p;
}

Poll Poll::fromJson(const QJsonObject &json)
{
    Poll p;
    // Neither field is required: an object without them still gives a Poll.
    p.id = presentInt(json, QStringLiteral("id"));
    p.question = textOf(json, QStringLiteral("question"));
    return p;
}

CoinTransfer CoinTransfer::fromJson(const QJsonObject &json)
{
    CoinTransfer t;
    t.type = textOf(json, QStringLiteral("type"));
    QJsonValue amount = json.value(QStringLiteral("amount"));
    // "coins" is read only when "amount" is missing or null. An amount of another kind, such as
    // true, doesn't fall back and leaves the "0" set below.
    if (amount.isUndefined() || amount.isNull())
        amount = json.value(QStringLiteral("coins"));
    t.amount = QStringLiteral("0");
    // FloatingPointShortest writes the fewest digits that read back as the same double, so 0.1
    // gives "0.1" without a tail of rounding digits.
    if (amount.isDouble())
        t.amount = QString::number(amount.toDouble(), 'g', QLocale::FloatingPointShortest);
    else if (amount.isString())
        t.amount = amount.toString();
    t.note = textOf(json, QStringLiteral("note"));
    // An empty note becomes no note, so a note that is present has at least one character.
    if (t.note && t.note->isEmpty())
        t.note.reset();
    t.recipientName = textOf(json, QStringLiteral("recipient_name"));
    t.senderName = textOf(json, QStringLiteral("sender_name"));
    return t;
}

std::optional<CoinTransfer> CoinTransfer::inMessage(const QJsonObject &message)
{
    // The dedicated object wins and needs no flag; metadata isn't looked at then.
    if (const std::optional<QJsonObject> data = objectIfObject(message.value(QStringLiteral("veko_transfer_data"))))
        return fromJson(*data);
    const std::optional<QJsonObject> metadata = objectIfObject(message.value(QStringLiteral("metadata")));
    // Metadata counts as a transfer only with its flag set. The transfer's fields are then read
    // from metadata itself, not from an object nested in it.
    if (metadata && isTrue(metadata->value(QStringLiteral("veko_transfer"))))
        return fromJson(*metadata);
    return std::nullopt;
}

StatusRef StatusRef::fromJson(const QJsonObject &json)
{
    StatusRef s;
    s.expired = json.value(QStringLiteral("expired")) == QJsonValue(true);
    s.type = asText(json.value(QStringLiteral("type")));
    s.text = asText(json.value(QStringLiteral("text")));
    s.mediaUrl = asText(json.value(QStringLiteral("media_url")));
    s.thumbnailUrl = asText(json.value(QStringLiteral("thumbnail_url")));
    s.expiresAt = asText(json.value(QStringLiteral("expires_at")));
    s.createdAt = asText(json.value(QStringLiteral("created_at")));
    s.userId = presentLenientInt(json, QStringLiteral("user_id"));
    return s;
}

GroupRef GroupRef::fromJson(const QJsonObject &json)
{
    GroupRef g;
    g.groupName = textOf(json, QStringLiteral("group_name"));
    g.bodyPreview = textOf(json, QStringLiteral("body_preview"));
    return g;
}

Forward Forward::fromJson(const QJsonValue &json)
{
    if (!json.isArray())
        throw JsonFormatException(QStringLiteral("\"forward_chain\" is not a list"));
    Forward f;
    for (const QJsonValue &entry : json.toArray()) {
        // A bad entry costs only itself; the hops around it keep their order.
        if (!entry.isObject())
            continue;
        const QJsonObject hop = entry.toObject();
        ForwardHop h;
        h.messageId = presentInt(hop, QStringLiteral("id"));
        // The second key is tried whenever the first gave no number, also when "id" was there but
        // couldn't be read.
        if (!h.messageId)
            h.messageId = presentInt(hop, QStringLiteral("message_id"));
        h.senderId = presentInt(hop, QStringLiteral("sender_id"));
        h.senderName = textOf(hop, QStringLiteral("sender_name"));
        // A map with no usable field is added too, so the chain's length counts the maps in the
        // list.
        f.chain.append(h);
    }
    return f;
}

ReplyPreview ReplyPreview::fromJson(const QJsonObject &json)
{
    ReplyPreview r;
    // No field is required here; isEmpty() tells whether any was found.
    r.id = presentInt(json, QStringLiteral("id"));
    r.bodyPreview = asText(json.value(QStringLiteral("body_preview")));
    r.senderId = intOrNumericText(json.value(QStringLiteral("sender_id")));
    return r;
}
