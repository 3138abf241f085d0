/*
 * Interprets the call carried by a chat message: which statuses are final or joinable, how a later
 * report about the call changes it, and how its link maps to a join code. Both merge functions
 * reduce their input to a status and duration pair and share mergedCallEnd, so cards and raw maps
 * follow the same rules. The results are copies; the inputs stay untouched.
 */
#include "features/calls/call_data.h"

#include "core/json/json_reader.h"

#include <QUrl>

#include <cmath>


namespace {

// No status becomes empty text, which matches none of the status lists; " Ended " becomes "ended".
QString lowered(const std::optional<QString> &status)
{
    return status.value_or(QString()).trimmed().toLower();
}

} // namespace

bool isTerminalCallStatus(const std::optional<QString> &status)
{
    static const QStringList terminal = {QStringLiteral("ended"),  QStringLiteral("cancelled"), QStringLiteral("canceled"),
                                         QStringLiteral("declined"), QStringLiteral("missed"),  QStringLiteral("failed"),
                                         QStringLiteral("no_answer"), QStringLiteral("busy"),   QStringLiteral("completed")};
    return status && terminal.contains(lowered(status));
}

bool isJoinableCallDataStatus(const std::optional<QString> &status)
{
    const QString s = lowered(status);
    return s == u"calling" || s == u"ongoing";
}

bool serverCallStatusIsJoinable(const std::optional<QString> &status)
{
    if (!status || isTerminalCallStatus(status))
        return false;
    const QString s = lowered(status);
    return s == u"active" || s == u"pending" || s == u"calling" || s == u"ongoing";
}

namespace {

// The part of a call that a merge may change, shared by cards and JSON maps.
struct CallEnd {
    std::optional<QString> status;
    std::optional<qint64> durationSeconds;
};

// The status and duration an end leaves (a duration it does not know keeps the one the call had): the incoming ones, unless the existing call was final
// already (its status and duration win over a non-final incoming status) or ran for a while.
// Whatever came in, a merged end is final: a call never goes back to being joinable.
CallEnd mergedCallEnd(const CallEnd &existing, const CallEnd &incoming)
{
    // Starting from the incoming end means it wins whenever it is final: "missed" followed by
    // "completed" with 90 s gives "completed", 90 s.
    CallEnd result = incoming;
    const bool existingFinal = isTerminalCallStatus(existing.status);
    const bool incomingFinal = isTerminalCallStatus(incoming.status);
    // A late non-final report cannot reopen a finished call: "ended" with 40 s, then "active" with
    // 55 s, stays "ended", 40 s. Had the existing end no duration, the 55 s would be kept.
    if (existingFinal && !incomingFinal) {
        result.status = existing.status;
        if (existing.durationSeconds)
            result.durationSeconds = existing.durationSeconds;
    } else if (!existingFinal && !incomingFinal && existing.durationSeconds && *existing.durationSeconds > 0) {
        // Neither side is final, but the call already had a length: "ongoing" with 30 s, then
        // "ongoing" with 45 s, gives "ended", 30 s.
        result.status = QStringLiteral("ended");
        result.durationSeconds = existing.durationSeconds;
    }
    // Catches what the branches above leave open: two "ongoing" ends with no earlier duration
    // become "ended", with the incoming duration if there is one.
    if (!isTerminalCallStatus(result.status))
        result.status = QStringLiteral("ended");
    return result;
}

CallEnd callEndOf(const QJsonObject &callData)
{
    return {Json::asText(callData.value(QStringLiteral("status"))), parseCallDurationSeconds(callData.value(QStringLiteral("duration")))};
}

} // namespace

CallCard mergeCallCards(const CallCard &existing, const CallCard &incoming)
{
    const CallEnd end = mergedCallEnd({existing.status, existing.durationSeconds}, {incoming.status, incoming.durationSeconds});
    CallCard result = existing;
    result.status = end.status;
    if (end.durationSeconds)
        result.durationSeconds = end.durationSeconds;
    return result;
}

QJsonObject mergeCallDataMaps(const QJsonObject &existing, const QJsonObject &incoming)
{
    const CallEnd end = mergedCallEnd(callEndOf(existing), callEndOf(incoming));
    QJsonObject result = existing;
    // mergedCallEnd always sets a status, so the fallback only satisfies the optional.
    result.insert(QStringLiteral("status"), end.status.value_or(QStringLiteral("ended")));
    if (end.durationSeconds)
        result.insert(QStringLiteral("duration"), *end.durationSeconds);
    return result;
}

std::optional<qint64> sessionIdFromCallData(const QJsonObject &callData)
{
    const QJsonValue id = callData.value(QStringLiteral("session_id"));
    // Fractions are cut off, so 57.9 gives 57. The finite check comes before the cast because
    // converting an infinite double to an integer is undefined.
    if (id.isDouble())
        return std::isfinite(id.toDouble()) ? std::optional<qint64>(static_cast<qint64>(id.toDouble())) : std::nullopt;
    return Json::lenientInt(id);
}

std::optional<QString> joinCodeFromCallLink(const QString &callLink, const QString &webOrigin)
{
    QString link = callLink.trimmed();
    if (link.isEmpty())
        return std::nullopt;
    if (!link.startsWith(QStringLiteral("http"))) {
        QString origin = webOrigin;
        // Trailing slashes go first so that exactly one slash joins the two parts, whether the
        // link is "calls/join/42" or "/calls/join/42".
        while (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);
        link = origin + (link.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + link;
    }
    // Strict mode rejects a malformed link instead of repairing it, so a code is never read from a
    // guessed address.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Only the path is split, so a query is ignored, and doubled or trailing slashes add no
    // segments: "/calls//join/42/" gives "calls", "join", "42".
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype join = segments.indexOf(QStringLiteral("join"));
    if (join < 0 || join + 1 >= segments.size())
        return std::nullopt;
    // The code becomes a segment of the join request's path: "." or ".." there would send the
    // request (with the user's token) to another address of the service.
    const QString &code = segments.at(join + 1);
    if (code == u"." || code == u"..")
        return std::nullopt;
    return code;
}

QString callLinkForSession(const QString &webOrigin, qint64 sessionId)
{
    QString origin = webOrigin;
    // Avoids a double slash before "calls" when the origin ends in one.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin + QStringLiteral("/calls/join/") + QString::number(sessionId);
}
