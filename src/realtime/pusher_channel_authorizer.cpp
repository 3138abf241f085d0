/*
 * Obtains the signature for one channel by posting a form and awaiting the reply. Redirects are
 * judged one by one as they arrive, and the outcome is sorted out after the wait: closed client,
 * refused redirect, no HTTP answer, wrong status, then missing signature. Each of these throws, so
 * a returned result has a non-empty `auth`.
 */
#include "realtime/pusher_channel_authorizer.h"

#include "core/api/redirect_policy.h"
#include "core/async/delete_later.h"
#include "core/async/exceptions.h"
#include "core/async/reply_end.h"
#include "core/json/json_reader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
constexpr int kAuthTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;
}

PusherChannelAuthorizer::PusherChannelAuthorizer(QObject *parent) : QObject(parent), _network(new QNetworkAccessManager(this)) {}

QByteArray PusherChannelAuthorizer::formBody(const QString &socketId, const QString &channelName)
{
    // Both values are percent-encoded so that they cannot break the form: channel "private-a&b" is
    // sent as private-a%26b.
    return "socket_id=" + QUrl::toPercentEncoding(socketId) + "&channel_name=" + QUrl::toPercentEncoding(channelName);
}

// The request is taken by value because the coroutine still reads the channel name after it
// resumes.
QCoro::Task<PusherAuthResult> PusherChannelAuthorizer::authorize(PusherAuthRequest request)
{
    QNetworkRequest http{QUrl(request.endpoint)};
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        http.setRawHeader(it.key(), it.value());
    // Set after the caller's headers, so it replaces a content type given there.
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    http.setTransferTimeout(kAuthTimeoutMs);
    askBeforeEachRedirect(http, kMaxRedirects);

    QNetworkReply *raw = _network->post(http, formBody(request.socketId, request.channelName));
    const DeleteLater<QNetworkReply> reply(raw);
    bool refusedRedirect = false;
    QUrl at = http.url();
    // The reply is deleted only later, and this frame may go first (its task dropped mid-wait):
    // the connection dies with `scope`, before the locals it writes. clazy:excludeall=lambda-in-connect
    QObject scope;
    // `at` moves along with each followed hop, so the next target is judged against the address
    // that sent it. Qt goes on to the new address only once redirectAllowed() is emitted.
    QObject::connect(raw, &QNetworkReply::redirected, &scope, [raw, &at, &refusedRedirect](const QUrl &next) {
        if (judgeRedirect(at, next, true) == RedirectVerdict::Follow) {
            at = next;
            Q_EMIT raw->redirectAllowed();
            return;
        }
        refusedRedirect = true;
        // Aborting finishes the reply at once, which would resume this coroutine inside the signal.
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    const ReplyEnd end(raw);
    if (!co_await end)
        throw PusherAuthException(0, QStringLiteral("Channel authorization for %1 ended: the client was closed").arg(request.channelName));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the status, since the abort would otherwise be reported as a network failure
    // or an odd status.
    if (refusedRedirect)
        throw PusherAuthException(status, QStringLiteral("Channel authorization for %1 refused a redirect to another origin").arg(request.channelName));
    // Without an HTTP answer the attribute is empty and reads as 0.
    if (status == 0)
        throw PusherAuthException(0, QStringLiteral("Channel authorization for %1 failed: %2").arg(request.channelName, reply->errorString()));
    if (status != 200)
        throw PusherAuthException(status, QStringLiteral("Channel authorization for %1 refused with status %2").arg(request.channelName).arg(status));
    const QJsonObject body = Json::parseObject(reply->readAll());
    // A missing field becomes an empty string: for `auth` that is an error just below, while an
    // empty `channel_data` is passed on to the caller.
    PusherAuthResult result{Json::stringField(body, QStringLiteral("auth")).value_or(QString()),
                            Json::stringField(body, QStringLiteral("channel_data")).value_or(QString())};
    if (result.auth.isEmpty())
        throw PusherAuthException(status, QStringLiteral("Channel authorization for %1 answered without a signature").arg(request.channelName));
    co_return result;
}
