#include "features/calls/call_data.h"

#include "core/json/json_reader.h"

#include <QUrl>


namespace {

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

QString formatCallDurationLabel(qint64 seconds)
{
    if (seconds < 1)
        return {};
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

CallCard mergeCallCards(const CallCard &existing, const CallCard &incoming)
{
    CallCard result = incoming;
    const bool existingFinal = isTerminalCallStatus(existing.status);
    const bool incomingFinal = isTerminalCallStatus(incoming.status);
    if (existingFinal && !incomingFinal) {
        result.status = existing.status;
        if (existing.durationSeconds)
            result.durationSeconds = existing.durationSeconds;
    } else if (!existingFinal && !incomingFinal) {
        if (existing.durationSeconds && *existing.durationSeconds > 0) {
            result.status = QStringLiteral("ended");
            result.durationSeconds = existing.durationSeconds;
        }
    }
    // Whatever came in, a merged end is final: a call never goes back to being joinable.
    if (!isTerminalCallStatus(result.status))
        result.status = QStringLiteral("ended");
    return result;
}

std::optional<QString> joinCodeFromCallLink(const QString &callLink, const QString &webOrigin)
{
    QString link = callLink.trimmed();
    if (link.isEmpty())
        return std::nullopt;
    if (!link.startsWith(QStringLiteral("http"))) {
        QString origin = webOrigin;
        while (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);
        link = origin + (link.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + link;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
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
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin + QStringLiteral("/calls/join/") + QString::number(sessionId);
}
