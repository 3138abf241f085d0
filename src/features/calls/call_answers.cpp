/*
 * Turns the service's JSON answers into values the call flow can act on. Ids, session statuses and
 * room credentials are looked up through unwrapDataObject, while the message and the join's
 * success mark come from the outer body. Missing fields become defaults, an empty optional or a
 * failure text, not exceptions.
 */
#include "features/calls/call_answers.h"

#include "core/json/json_reader.h"

#include <QJsonObject>

QString callServiceMessage(const QJsonValue &body)
{
    return Json::asText(body.toObject().value(QStringLiteral("message"))).value_or(QString()).trimmed();
}

bool callServiceSaysCallIsOver(const QString &message)
{
    const QString lower = message.toLower();
    return lower.contains(QStringLiteral("no longer")) || lower.contains(QStringLiteral("ended")) || lower.contains(QStringLiteral("not available"));
}

CallJoinAnswer readCallJoinAnswer(const QJsonValue &body)
{
    CallJoinAnswer answer;
    answer.sessionId = Json::lenientInt(Json::unwrapDataObject(body).value(QStringLiteral("session_id")));
    // Both conditions are needed: "success" without an id is still a failure. An answer with
    // another status may leave the id set beside the failure, so callers must test `failure`
    // first.
    if (body.toObject().value(QStringLiteral("status")).toString() != u"success" || !answer.sessionId) {
        answer.failure = callServiceMessage(body);
        if (answer.failure.isEmpty())
            answer.failure = QStringLiteral("Failed to join call");
    }
    return answer;
}

std::optional<QString> readCallSessionStatus(const QJsonValue &body)
{
    return Json::asText(Json::unwrapDataObject(body).value(QStringLiteral("status")));
}

std::optional<CallSession> readStartedCallSession(const QJsonValue &body)
{
    const QJsonObject session = Json::unwrapDataObject(body);
    // The id is under "id" here, not "session_id" as in a join answer.
    const std::optional<qint64> id = Json::lenientInt(session.value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    return CallSession{.id = *id,
                       .status = Json::asText(session.value(QStringLiteral("status"))).value_or(QStringLiteral("pending")),
                       .callLink = Json::asText(session.value(QStringLiteral("call_link"))).value_or(QString())};
}

LiveKitTokenResult readLiveKitToken(const QJsonValue &body)
{
    const QJsonObject answer = Json::unwrapDataObject(body);
    return {Json::asText(answer.value(QStringLiteral("url"))).value_or(QString()), Json::asText(answer.value(QStringLiteral("token"))).value_or(QString())};
}
