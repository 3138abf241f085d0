#include "features/calls/call_data.h"

#include "core/json/json_reader.h"

#include <QUrl>

#include <cmath>

namespace {

QString lowered(const std::optional<QString> &status)
{
    return status.value_or(QString()).trimmed().toLower();
}

std::optional<qint64> roundedNonNegative(double value)
{
    if (!std::isfinite(value) || value < 0 || value > 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(std::llround(value));
}

QString statusOf(const QJsonObject &callData)
{
    return callData.value(QStringLiteral("status")).toString();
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

std::optional<qint64> sessionIdFromCallData(const QJsonObject &callData)
{
    const QJsonValue value = callData.value(QStringLiteral("session_id"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return Json::lenientInt(value);
}

std::optional<qint64> callDurationSecondsFromData(const QJsonObject &callData)
{
    const QJsonValue value = callData.value(QStringLiteral("duration"));
    if (value.isDouble())
        return roundedNonNegative(value.toDouble());
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const double real = text.toDouble(&ok);
    if (ok)
        return roundedNonNegative(real);
    const qint64 whole = text.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    return ok && whole >= 0 ? std::optional<qint64>(whole) : std::nullopt;
}

QString formatCallDurationLabel(qint64 seconds)
{
    if (seconds < 1)
        return {};
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject mergeCallDataMaps(const QJsonObject &existing, const QJsonObject &incoming)
{
    const QString duration = QStringLiteral("duration"), status = QStringLiteral("status");
    QJsonObject result = incoming;
    const bool existingFinal = isTerminalCallStatus(statusOf(existing));
    const bool incomingFinal = isTerminalCallStatus(statusOf(incoming));
    if (existingFinal && !incomingFinal) {
        result.insert(status, existing.value(status));
        const QJsonValue kept = existing.value(duration);
        if (!kept.isUndefined() && !kept.isNull())
            result.insert(duration, kept);
    } else if (!existingFinal && !incomingFinal) {
        const std::optional<qint64> lasted = callDurationSecondsFromData(existing);
        if (lasted && *lasted > 0) {
            result.insert(status, QStringLiteral("ended"));
            result.insert(duration, *lasted);
        }
    }
    // Whatever came in, a merged end is final: a call never goes back to being joinable.
    if (!isTerminalCallStatus(statusOf(result)))
        result.insert(status, QStringLiteral("ended"));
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
    return segments.at(join + 1);
}

QString callLinkForSession(const QString &webOrigin, qint64 sessionId)
{
    QString origin = webOrigin;
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin + QStringLiteral("/calls/join/") + QString::number(sessionId);
}
