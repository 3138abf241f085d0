/*
 * Reads call signals out of realtime events and writes the JSON texts of outgoing ones. fromEvent
 * opens two layers, the event and its `payload`, and the accessors then read single keys from the
 * map it kept. The static builders go the other way and hand their members to orderedJsonText,
 * which fixes the order. Session ids are written as text, a form signalIdOf reads back.
 */
#include "features/calls/call_signal_payload.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// A JSON value as an object: a map itself, or the JSON text of one.
std::optional<QJsonObject> signalMapOf(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return std::nullopt;
    // Text that is not valid JSON yields a null document, and the text of a list is no object
    // either; both end as none.
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<qint64> signalIdOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        // A fraction is cut off, so 42.9 gives 42.
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<qint64>(static_cast<qint64>(number)) : std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    // The whole trimmed text must be a number: " 42 " gives 42, while "42a" or an empty text gives
    // none.
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString signalTextOf(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

CallSignalPayload::Read CallSignalPayload::fromEvent(const QJsonValue &eventData)
{
    // The event and its payload may each be a map or the JSON text of one, in any mix. On failure
    // the second member of the result says which layer was at fault; on success it is empty.
    const std::optional<QJsonObject> envelope = signalMapOf(eventData);
    if (!envelope)
        return {std::nullopt, QStringLiteral("the event is not a JSON map")};
    const QJsonValue payload = envelope->value(QStringLiteral("payload"));
    if (payload.isUndefined() || payload.isNull())
        return {std::nullopt, QStringLiteral("the event has no payload")};
    const std::optional<QJsonObject> map = signalMapOf(payload);
    if (!map)
        return {std::nullopt, QStringLiteral("the payload is not a map")};
    return {CallSignalPayload(*map), QString()};
}

QString CallSignalPayload::action() const
{
    return signalTextOf(_map, QStringLiteral("action"));
}

QString CallSignalPayload::type() const
{
    return signalTextOf(_map, QStringLiteral("type"));
}

QString CallSignalPayload::reason() const
{
    // Goes through Json::asText instead of signalTextOf, so it is not limited to JSON strings as
    // action() and type() are.
    return Json::asText(_map.value(QStringLiteral("reason"))).value_or(QString());
}

std::optional<qint64> CallSignalPayload::sessionId() const
{
    return signalIdOf(_map.value(QStringLiteral("session_id")));
}

std::optional<qint64> CallSignalPayload::userId() const
{
    return signalIdOf(_map.value(QStringLiteral("user_id")));
}

QString CallSignalPayload::callerMessageForCallEnd(bool answered) const
{
    // The order matters: a decline is named first, even if `answered` is true, then a missing
    // answer. `answered` only chooses between the two general texts below.
    if (action() == u"declined" || reason() == u"declined")
        return QStringLiteral("Call declined");
    if (reason() == u"no_answer")
        return QStringLiteral("No answer");
    if (answered)
        return QStringLiteral("The call ended");
    return QStringLiteral("They couldn't take the call (declined, busy, or offline).");
}

QString CallSignalPayload::calleeRinging(qint64 sessionId)
{
    // For session 42 the text is {"session_id":"42","action":"callee-ringing"}. This signal is
    // named under `action`, the other two builders use `type`.
    return orderedJsonText({{QStringLiteral("session_id"), QString::number(sessionId)}, {QStringLiteral("action"), QStringLiteral("callee-ringing")}});
}

QString CallSignalPayload::liveKitJoined(qint64 sessionId)
{
    return orderedJsonText({{QStringLiteral("session_id"), QString::number(sessionId)}, {QStringLiteral("type"), QStringLiteral("livekit-joined")}});
}

QString CallSignalPayload::videoSwitch(const QString &type, qint64 sessionId, const QString &requesterName)
{
    QList<QPair<QString, QString>> entries{{QStringLiteral("type"), type}, {QStringLiteral("session_id"), QString::number(sessionId)}};
    // Without a name the key is left out entirely, not sent as an empty text.
    if (!requesterName.isEmpty())
        entries.append({QStringLiteral("requester_name"), requesterName});
    return orderedJsonText(entries);
}

// A QJsonObject would sort its keys and put "action" before "session_id", so the text is joined by
// hand. No entries give "{}".
QString orderedJsonText(const QList<QPair<QString, QString>> &entries)
{
    // Each key and value is written by QJsonDocument itself (as a one-element array), so the
    // escaping is the library's; only the order is ours.
    const auto quoted = [](const QString &text) {
        // The text a becomes ["a"], and cutting the first and last byte leaves "a" with its quotes
        // and escapes.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    QStringList members;
    for (const auto &[key, value] : entries)
        members.append(quoted(key) + QLatin1Char(':') + quoted(value));
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}
