/*
 * Sends the live broadcast requests through the API service and checks the shape of the answers
 * whose content matters. The readers at the top differ in how strict they are: one demands an
 * object, two accept a missing "data" but reject one of the wrong type, and one takes what it
 * finds. Joining alone rewrites request failures into messages of its own; elsewhere an
 * ApiException passes to the caller unchanged.
 */
#include "features/live/live_broadcast_repository.h"

#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "features/live/live_json.h"

#include <QJsonArray>

namespace {

// For example, 7 and "ingress" give "/live/7/ingress". The path is used only in error texts; the
// request itself goes through _api.
QString livePath(qint64 broadcastId, const char *tail)
{
    return QStringLiteral("/live/%1/%2").arg(broadcastId).arg(QLatin1String(tail));
}

[[noreturn]] void throwLiveShape(const QString &path, const char *expected)
{
    throw LiveBroadcastShapeException(QStringLiteral("Unexpected response from %1: %2").arg(path, QLatin1String(expected)));
}

} // namespace

QJsonObject LiveBroadcastRepository::wholeBody(const QJsonValue &body, const QString &path)
{
    if (!body.isObject())
        throwLiveShape(path, "the body is not a JSON object");
    return body.toObject();
}

QList<QJsonObject> LiveBroadcastRepository::listInData(const QJsonValue &body, const QString &path)
{
    if (!body.isObject())
        return {};
    const QJsonValue data = body.toObject().value(QLatin1String("data"));
    if (data.isNull() || data.isUndefined())
        return {};
    if (!data.isArray())
        throwLiveShape(path, "\"data\" is not a list");
    QList<QJsonObject> items;
    for (const QJsonValue &item : data.toArray()) {
        // One bad element fails the whole call, so the caller never gets a silently shortened
        // list.
        if (!item.isObject())
            throwLiveShape(path, "an element of \"data\" is not an object");
        items.append(item.toObject());
    }
    return items;
}

// Never throws a shape error. {"data": {"viewers": 5}} gives the inner object, while {"viewers":
// 5} comes back as it is, and so does a body whose "data" is a list.
QJsonObject LiveBroadcastRepository::dataElseBody(const QJsonValue &body)
{
    if (!body.isObject())
        return {};
    const QJsonValue data = body.toObject().value(QLatin1String("data"));
    return data.isObject() ? data.toObject() : body.toObject();
}

QJsonObject LiveBroadcastRepository::dataElseEmpty(const QJsonValue &body, const QString &path)
{
    if (!body.isObject())
        return {};
    const QJsonValue data = body.toObject().value(QLatin1String("data"));
    // Unlike dataElseBody, this does not fall back to the outer object: {"viewers": 5} gives an
    // empty result.
    if (data.isNull() || data.isUndefined())
        return {};
    if (!data.isObject())
        throwLiveShape(path, "\"data\" is not an object");
    return data.toObject();
}

// Sources are tried in order: the server's own message, then the status, then the kind of failure.
// A 410 that carries a message therefore shows that message, with its "error_code" if there is
// one; a bare 410 gives "This live has ended."
LiveBroadcastJoinException LiveBroadcastRepository::joinFailureOf(const ApiException &failure)
{
    if (failure.hasResponse() && failure.body().isObject()) {
        const QJsonObject body = failure.body().toObject();
        const std::optional<QString> message = liveJsonText(body.value(QLatin1String("message")));
        if (message && !message->isEmpty())
            return LiveBroadcastJoinException(*message, liveJsonText(body.value(QLatin1String("error_code"))));
    }
    if (failure.status() == 410)
        return LiveBroadcastJoinException(QStringLiteral("This live has ended."), QStringLiteral("BROADCAST_ENDED"));
    if (failure.status() == 404)
        return LiveBroadcastJoinException(QStringLiteral("This broadcast is no longer available."), QStringLiteral("BROADCAST_NOT_FOUND"));
    switch (failure.kind()) {
    case ApiException::Kind::ConnectionTimeout:
    case ApiException::Kind::ReceiveTimeout:
    case ApiException::Kind::ConnectionError:
        // Advice about the connection is given only when nothing came back; otherwise the general
        // text below applies.
        if (!failure.hasResponse())
            return LiveBroadcastJoinException(QStringLiteral("Could not join the live. Check your connection and try again."));
        break;
    default:
        break;
    }
    return LiveBroadcastJoinException(QStringLiteral("Could not join the live. Please try again."));
}

QCoro::Task<QList<QJsonObject>> LiveBroadcastRepository::getActiveBroadcasts()
{
    const ApiResponse response = co_await _api.getActiveLiveBroadcasts();
    co_return listInData(response.data, QStringLiteral("/live/active"));
}

QCoro::Task<QJsonObject> LiveBroadcastRepository::startBroadcast(QString title)
{
    const ApiResponse response = co_await _api.startLiveBroadcast(std::move(title));
    co_return wholeBody(response.data, QStringLiteral("/live/start"));
}

QCoro::Task<QJsonObject> LiveBroadcastRepository::joinBroadcast(qint64 broadcastId)
{
    // Declared outside the try so that the body can be checked after it. Only an ApiException is
    // rewritten; other exceptions pass through.
    ApiResponse response;
    try {
        response = co_await _api.joinLiveBroadcast(broadcastId);
    } catch (const ApiException &failure) {
        throw joinFailureOf(failure);
    }
    // A malformed answer also throws the join exception and not the shape one, so callers of a
    // join can handle both cases alike.
    if (!response.data.isObject())
        throw LiveBroadcastJoinException(QStringLiteral("Invalid join response."));
    co_return response.data.toObject();
}

// The answer's body is not looked at; a failed request shows only as an exception.
QCoro::Task<> LiveBroadcastRepository::endBroadcast(qint64 broadcastId)
{
    (void)co_await _api.endLiveBroadcast(broadcastId);
}

QCoro::Task<QJsonObject> LiveBroadcastRepository::getBroadcastStats(qint64 broadcastId)
{
    const ApiResponse response = co_await _api.getLiveBroadcastStats(broadcastId);
    co_return dataElseBody(response.data);
}

QCoro::Task<> LiveBroadcastRepository::sendChatMessage(qint64 broadcastId, QString message)
{
    (void)co_await _api.sendLiveBroadcastChat(broadcastId, std::move(message));
}

QCoro::Task<QJsonObject> LiveBroadcastRepository::createIngress(qint64 broadcastId)
{
    const ApiResponse response = co_await _api.createLiveIngress(broadcastId);
    co_return wholeBody(response.data, livePath(broadcastId, "ingress"));
}

QCoro::Task<> LiveBroadcastRepository::startRtmpOut(qint64 broadcastId, QString rtmpUrl)
{
    // The answer is kept only to check it: wholeBody throws unless the body is an object, and its
    // result is then discarded.
    const ApiResponse response = co_await _api.startLiveEgressRtmp(broadcastId, std::move(rtmpUrl));
    (void)wholeBody(response.data, livePath(broadcastId, "egress/rtmp"));
}

QCoro::Task<> LiveBroadcastRepository::startRecording(qint64 broadcastId)
{
    const ApiResponse response = co_await _api.startLiveEgressRecord(broadcastId);
    (void)wholeBody(response.data, livePath(broadcastId, "egress/record"));
}

QCoro::Task<> LiveBroadcastRepository::stopEgress(qint64 broadcastId)
{
    const ApiResponse response = co_await _api.stopLiveEgress(broadcastId);
    (void)wholeBody(response.data, livePath(broadcastId, "egress/stop"));
}

QCoro::Task<QJsonObject> LiveBroadcastRepository::getCreatorAnalytics()
{
    const ApiResponse response = co_await _api.getLiveCreatorAnalytics();
    // An answer without "data" gives an empty object here, not an error.
    co_return dataElseEmpty(response.data, QStringLiteral("/live/creator/analytics"));
}
