/*
 * Turns the service's JSON into polls and formats the lines that a poll card writes. unwrap()
 * picks the object that holds the poll, and PollData::fromJson() then reads it, calling
 * PollOption::fromJson() for each option. A format error throws out of the whole read, so a caller
 * gets a complete poll or none. The PollTexts functions work on the finished values, with figure()
 * building on share().
 */
#include "features/polls/poll_data.h"

#include "core/json/json_reader.h"

#include <QJsonArray>

#include <cmath>

namespace {

QString textOf(const QJsonObject &json, const QString &key, const QString &fallback)
{
    return Json::present(json, key) ? Json::asText(json.value(key)).value_or(fallback) : fallback;
}

// An absent id comes back from requireInteger() as an empty value and becomes an exception here:
// without an id neither a poll nor an option could be voted on.
qint64 requiredId(const QJsonObject &json)
{
    const std::optional<qint64> id = Json::requireInteger(json, QStringLiteral("id"));
    if (!id)
        throw JsonFormatException(QStringLiteral("Missing poll field: id"));
    return *id;
}

} // namespace

PollOption PollOption::fromJson(const QJsonObject &json)
{
    PollOption option;
    option.id = requiredId(json);
    option.text = textOf(json, QStringLiteral("text"), QString());
    option.voteCount = Json::requireInteger(json, QStringLiteral("vote_count")).value_or(0);
    option.percentage = Json::requireInteger(json, QStringLiteral("percentage")).value_or(0);
    option.isVoted = Json::isTrue(json.value(QStringLiteral("is_voted")));
    return option;
}

// `message_id` is read only so that a wrong type fails; its value is dropped.
PollData PollData::fromJson(const QJsonObject &json)
{
    PollData poll;
    poll.id = requiredId(json);
    (void)Json::requireInteger(json, QStringLiteral("message_id"));
    poll.question = textOf(json, QStringLiteral("question"), QStringLiteral("Poll"));
    poll.allowMultiple = Json::isTrue(json.value(QStringLiteral("allow_multiple")));
    poll.isAnonymous = Json::isTrue(json.value(QStringLiteral("is_anonymous")));
    poll.isClosed = Json::isTrue(json.value(QStringLiteral("is_closed")));
    poll.totalVotes = Json::requireInteger(json, QStringLiteral("total_votes")).value_or(0);
    if (Json::present(json, QStringLiteral("options"))) {
        const QJsonValue options = json.value(QStringLiteral("options"));
        if (!options.isArray())
            throw JsonFormatException(QStringLiteral("Poll field options is not a list"));
        // One bad option throws out of the loop and fails the whole poll, so a card never shows a
        // shortened list.
        for (const QJsonValue &option : options.toArray()) {
            if (!option.isObject())
                throw JsonFormatException(QStringLiteral("Poll option is not an object"));
            poll.options.append(PollOption::fromJson(option.toObject()));
        }
    }
    return poll;
}

std::optional<QJsonObject> PollData::unwrap(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject map = body.toObject();
    // {"data": {"id": 5}} gives the inner object, {"id": 5, "data": null} the whole one. Whether
    // the object really is a poll shows only in fromJson().
    if (const QJsonValue data = map.value(QStringLiteral("data")); data.isObject())
        return data.toObject();
    return map;
}

namespace PollTexts {

double share(const PollOption &option, qint64 totalVotes)
{
    // A percentage of 0 counts as not sent, so the share then comes from the counts: 1 of 4 votes
    // gives 0.25.
    if (option.percentage > 0)
        return option.percentage / 100.0;
    // Without this check a poll with no votes would divide 0 by 0 and hand figure() a NaN to
    // convert to an integer.
    if (totalVotes > 0)
        return double(option.voteCount) / double(totalVotes);
    return 0;
}

QString figure(const PollOption &option, qint64 totalVotes)
{
    // Rounding also absorbs floating-point error: 29 / 100.0 * 100 comes out just below 29, and
    // cutting it off would show 28%.
    const auto percent = static_cast<qint64>(std::round(share(option, totalVotes) * 100));
    if (option.voteCount == 0)
        return QStringLiteral("%1%").arg(percent);
    return QStringLiteral("%1 · %2%").arg(option.voteCount).arg(percent);
}

QString footer(const PollData &poll)
{
    QString text = QStringLiteral("%1 vote").arg(poll.totalVotes);
    if (poll.totalVotes != 1)
        text += QLatin1Char('s');
    if (poll.allowMultiple)
        text += QStringLiteral(" · Multiple answers");
    return text;
}

QString header(const PollData &poll)
{
    return poll.isAnonymous ? QStringLiteral("Anonymous Poll") : QStringLiteral("Poll");
}

} // namespace PollTexts
