/*
 * Sends the call feature's REST requests and turns answers, HTTP statuses and exceptions into
 * results or texts for the user. Depending on the method, a failure is wrapped by
 * rethrowCallFailure, replaced by a CallStartException or CallJoinException, logged and answered
 * with a fallback, or passed on. Starting a call first needs a number from CurrentUserPhone, which
 * looks in the preferences before it asks the service. Accepting a call retries, and checks the
 * shared _alive flag before it uses the repository again after a wait. The free functions at the
 * end build the ICE server list and word connection errors without repository state.
 */
#include "features/calls/call_repository.h"

#include "core/analytics/usage_actions.h"
#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/json/list_rows.h"
#include "core/prefs/preferences.h"
#include "core/session/device_identity.h"
#include "core/session/session_keys.h"
#include "features/calls/call_answers.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QUrl>

Q_LOGGING_CATEGORY(lcCallRepository, "corvessa.calls.repository")

namespace {

const QString kBusyText = QStringLiteral("User is busy on another call. Try again later.");
const QString kPhoneRequiredText = QStringLiteral("A phone number is required to place this call.");
constexpr int kProfileTimeoutMs = 8'000;
constexpr qsizetype kFriendlyErrorLimit = 160;

// "Failed to <action>: <cause>", the cause being the exception's own text.
[[noreturn]] void rethrowCallFailure(const QString &action)
{
    // std::current_exception() holds the cause only while a handler is running, so this may be
    // called only from inside a catch block. As it never returns, the coroutines need no co_return
    // after it.
    throw CorvessaException(QStringLiteral("Failed to %1: %2").arg(action, describeException(std::current_exception())));
}

// The session id comes first and the action last: 42 and "end" give "/calls/42/end". The action is
// inserted as it stands, so callers pass a plain path word.
QString callSessionPath(qint64 sessionId, const QString &action)
{
    return QStringLiteral("/calls/%1/%2").arg(sessionId).arg(action);
}

// The busy state may stand under any of three keys, and one match is enough. The comparison is
// exact, so "Busy" does not count, and a body that is not a map reads as an empty one and gives
// false.
bool bodySaysBusy(const QJsonValue &body)
{
    const QJsonObject map = body.toObject();
    for (const QString &key : {QStringLiteral("status"), QStringLiteral("call_status"), QStringLiteral("reason")})
        if (map.value(key).toString() == u"busy")
            return true;
    return false;
}

// The urls of one ICE entry: its `urls` as one trimmed text, or each trimmed item of a list.
QStringList iceUrlsOf(const QJsonValue &entry)
{
    // An entry that is not a map, or whose `urls` is neither text nor list, gives an empty list,
    // which rtcConfigurationFromAnswer takes as "skip this entry".
    if (!entry.isObject())
        return {};
    const QJsonValue urls = entry.toObject().value(QStringLiteral("urls"));
    QStringList found;
    if (urls.isString()) {
        if (const QString url = urls.toString().trimmed(); !url.isEmpty())
            found.append(url);
    } else if (urls.isArray()) {
        // An item without a text form becomes an empty string and is dropped like a blank one, so
        // one bad item does not cost the entry its other urls.
        for (const QJsonValue &item : urls.toArray())
            if (const QString url = Json::asText(item).value_or(QString()).trimmed(); !url.isEmpty())
                found.append(url);
    }
    return found;
}

// The started call as usage analytics counts it: its kind and, when the answer names it, its
// session.
QJsonObject callStartedProperties(const QString &type, const QJsonObject &answer)
{
    QJsonObject properties{{QStringLiteral("type"), type}};
    // The session is passed on in the JSON kind it arrived in, number or text, without conversion.
    // A null one is left out just like a missing one.
    if (const QJsonValue session = answer.value(QStringLiteral("session_id")); !session.isUndefined() && !session.isNull())
        properties.insert(QStringLiteral("session_id"), session);
    return properties;
}

// An empty username or credential becomes none, so an IceServer never holds an empty text for
// either when it is built from an answer.
std::optional<QString> nonEmptyIceText(const QJsonValue &value)
{
    const std::optional<QString> text = Json::asText(value);
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

QCoro::Task<QString> CurrentUserPhone::resolve(ApiService &api, Preferences &prefs)
{
    // A stored number that is only blanks counts as missing and leads to the request below.
    const QString stored = prefs.getString(SessionKeys::userPhone).value_or(QString()).trimmed();
    if (!stored.isEmpty())
        co_return stored;
    // Taken before the request is awaited, because the comparison after it needs the account that
    // asked, not the one signed in by then.
    const std::optional<qint64> account = prefs.getInt(SessionKeys::userId);
    QString phone;
    try {
        ApiRequestOptions limit;
        // The same limit is set for connecting, sending and receiving, since a call start waits
        // for this lookup before it sends anything of its own.
        limit.connectTimeoutMs = kProfileTimeoutMs;
        limit.sendTimeoutMs = kProfileTimeoutMs;
        limit.receiveTimeoutMs = kProfileTimeoutMs;
        const ApiResponse response = co_await api.get(QStringLiteral("/me"), {}, limit);
        if (response.data.isObject())
            phone = Json::asText(Json::unwrapDataObject(response.data).value(QStringLiteral("phone"))).value_or(QString()).trimmed();
    } catch (...) {
        // A failed lookup is only logged and leaves `phone` empty, so to the caller it looks the
        // same as a profile without a number.
        qCDebug(lcCallRepository).noquote() << QStringLiteral("CurrentUserPhone.resolve: ") + describeException(std::current_exception());
    }
    // The account may have changed while the profile was on its way: its number is not the new
    // account's.
    if (!phone.isEmpty() && prefs.getInt(SessionKeys::userId) == account)
        prefs.setString(SessionKeys::userPhone, phone);
    co_return phone;
}

QCoro::Task<> CurrentUserPhone::requireCallerPhoneOnFile(ApiService &api, Preferences &prefs)
{
    // An empty text is resolve()'s one sign of "no number". That covers a failed profile request
    // too, so being offline without a stored number also ends in the exception below.
    const QString phone = co_await resolve(api, prefs);
    if (phone.isEmpty())
        throw CallStartException(QStringLiteral("Add a phone number to your Corvessa account before placing calls."));
}

QCoro::Task<QJsonObject> CallRepository::startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId,
                                                   std::optional<qint64> groupId)
{
    // Awaited outside the try block, so its CallStartException reaches the caller with its own
    // text instead of being wrapped as "Failed to start call: …".
    co_await CurrentUserPhone::requireCallerPhoneOnFile(_api, _prefs);
    // The type is always sent. Each id goes in only when the optional holds a value, so a missing
    // one is absent from the body rather than null, while an id of 0 would still be sent.
    QJsonObject body{{QStringLiteral("type"), type}};
    if (calleeId)
        body.insert(QStringLiteral("callee_id"), *calleeId);
    if (groupId)
        body.insert(QStringLiteral("group_id"), *groupId);
    if (conversationId)
        body.insert(QStringLiteral("conversation_id"), *conversationId);
    try {
        const ApiResponse response = co_await _api.post(QStringLiteral("/calls/start"), body);
        // Thrown inside the try block on purpose of the flow below: the catch-all handler picks it
        // up and gives it the "Failed to start call: " prefix.
        if (!response.data.isObject())
            throw CorvessaException(QStringLiteral("the answer is not a map"));
        const QJsonObject answer = response.data.toObject();
        // Only the usage record depends on "success". An answer with another status is still
        // returned, and the caller has to read it.
        if (answer.value(QStringLiteral("status")).toString() == u"success")
            _usage.record(QStringLiteral("call_started"), QStringLiteral("calls"), callStartedProperties(type, answer));
        co_return answer;
    } catch (const ApiException &e) {
        // The status alone decides here, before the body is looked at. What a handler throws is
        // not caught by the catch (...) beside it, so the CallStartException texts leave
        // unwrapped.
        if (e.status() == 409)
            throw CallStartException(kBusyText);
        // A body that is not a map becomes an empty object, which leaves `code` empty and lets the
        // checks below fall through.
        const QJsonObject answer = e.body().toObject();
        const QString code = answer.value(QStringLiteral("code")).toString();
        // Both the status and one of the two codes are needed. A 422 with any other code goes on
        // to the busy check and then to the general failure.
        if (e.status() == 422 && (code == u"caller_phone_required" || code == u"callee_phone_required")) {
            const QString message = answer.value(QStringLiteral("message")).toString();
            throw CallStartException(message.isEmpty() ? kPhoneRequiredText : message);
        }
        // Catches a busy answer sent under a status other than 409; without a response there is no
        // body to ask.
        if (e.hasResponse() && bodySaysBusy(e.body()))
            throw CallStartException(kBusyText);
        rethrowCallFailure(QStringLiteral("start call"));
    } catch (...) {
        rethrowCallFailure(QStringLiteral("start call"));
    }
}

QCoro::Task<> CallRepository::sendSignal(qint64 sessionId, QString payloadJson)
{
    // The payload travels as one JSON text inside the body, not as a nested object.
    // CallSignalPayload::fromEvent accepts a payload in that form.
    const QJsonObject body{{QStringLiteral("payload"), payloadJson}};
    try {
        co_await _api.post(callSessionPath(sessionId, QStringLiteral("signal")), body);
    } catch (...) {
        rethrowCallFailure(QStringLiteral("send signal"));
    }
}

QCoro::Task<> CallRepository::endCall(qint64 sessionId, QString reason)
{
    // No body at all without a reason: the service reads an empty one as a reason.
    const QJsonValue body = reason.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(QJsonObject{{QStringLiteral("reason"), reason}});
    const QString path = callSessionPath(sessionId, QStringLiteral("end"));
    try {
        co_await _api.post(path, body);
    } catch (...) {
        rethrowCallFailure(QStringLiteral("end call"));
    }
}

QCoro::Task<> CallRepository::declineCall(qint64 sessionId)
{
    try {
        co_await _api.post(callSessionPath(sessionId, QStringLiteral("decline")));
    } catch (const ApiException &e) {
        // The service keeps group calls out of declines: dismissing one here is all there is to do.
        if (e.status() == 422 && callServiceMessage(e.body()).contains(QStringLiteral("Group calls do not use decline")))
            co_return;
        // The exemption above hangs on the service's wording as well as on the status: a 422 with
        // a different message ends here as a failure.
        rethrowCallFailure(QStringLiteral("decline call"));
    } catch (...) {
        rethrowCallFailure(QStringLiteral("decline call"));
    }
}

QCoro::Task<> CallRepository::leaveCall(qint64 sessionId)
{
    try {
        co_await _api.post(callSessionPath(sessionId, QStringLiteral("leave")));
    } catch (...) {
        rethrowCallFailure(QStringLiteral("leave call"));
    }
}

QCoro::Task<std::optional<QString>> CallRepository::requestCallSessionStatus(qint64 sessionId)
{
    try {
        const ApiResponse response = co_await _api.get(callSessionPath(sessionId, QStringLiteral("status")));
        // None means the answer could not be read, which is different from "ended".
        if (!response.data.isObject())
            co_return std::nullopt;
        const QJsonObject answer = Json::unwrapDataObject(response.data);
        const std::optional<QString> status = Json::asText(answer.value(QStringLiteral("call_status")));
        // `call_status` wins when it has a text form. Otherwise readCallSessionStatus gets the
        // whole response, not the unwrapped `answer`.
        co_return status ? status : readCallSessionStatus(response.data);
    } catch (const ApiException &e) {
        // A session the service no longer knows is reported as a status, so callers handle it like
        // any finished call and not as an error.
        if (e.status() == 404 || e.status() == 410)
            co_return QStringLiteral("ended");
        // Rethrown as it is, without the "Failed to …" wrapping, so the caller still has the
        // ApiException with its status and body.
        throw;
    }
}

QCoro::Task<std::optional<QString>> CallRepository::fetchCallSessionStatus(qint64 sessionId)
{
    try {
        // The co_await has to stay inside the try block: the task's exception surfaces where it is
        // awaited. A 404 or 410 is already "ended" by then, so none from here means the status is
        // unknown.
        co_return co_await requestCallSessionStatus(sessionId);
    } catch (...) {
        qCDebug(lcCallRepository).noquote() << QStringLiteral("fetchCallSessionStatus(%1): ").arg(sessionId) + describeException(std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<QJsonObject> CallRepository::getPendingInvite()
{
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/calls/pending-invite"));
        // An answer that is not a map leaves the try block without returning and ends at the same
        // fallback as an exception, only without a log line.
        if (response.data.isObject())
            co_return response.data.toObject();
    } catch (...) {
        qCDebug(lcCallRepository).noquote() << QStringLiteral("getPendingInvite: ") + describeException(std::current_exception());
    }
    co_return QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("invite"), QJsonValue::Null}};
}

QCoro::Task<> CallRepository::acceptIncomingCallSession(qint64 sessionId)
{
    // The tries run for seconds: the repository (and the REST client with it) may be gone by a
    // later one, at sign-out or when the program ends.
    const std::shared_ptr<bool> alive = _alive;
    // Declared before the try block so that ids gathered before a failure are kept: if the device
    // id throws, the installation id is still sent.
    QJsonObject body;
    try {
        if (const QString installation = co_await getOrCreateInstallationId(_secrets); !installation.isEmpty())
            body.insert(QStringLiteral("installation_id"), installation);
        // The next step uses _prefs and _clock, members that are gone if the repository was
        // destroyed during the wait. Only the local copy of the flag may be read at this point.
        if (!*alive)
            co_return;
        if (const QString device = co_await getOrCreateDeviceId(_prefs, _clock); !device.isEmpty())
            body.insert(QStringLiteral("device_id"), device);
    } catch (...) {
        qCDebug(lcCallRepository).noquote() << QStringLiteral("acceptIncomingCallSession(%1) ids: ").arg(sessionId) + describeException(std::current_exception());
    }
    const QString path = callSessionPath(sessionId, QStringLiteral("join-call"));
    // Without any id the request carries no body at all, rather than an empty map.
    const QJsonValue sentBody = body.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(body);
    QString lastError;
    // With waits of 0, 400, 900, 1800 and 3500 ms, the attempts start about 0, 0.4, 1.3, 3.1 and
    // 6.6 s in, plus the time the failed requests took.
    for (const int waitMs : kAcceptWaitsMs) {
        // Also covers a repository that went away during the id lookup or during the previous
        // attempt's request.
        if (!*alive)
            co_return;
        if (waitMs > 0) {
            co_await _clock.sleep(waitMs);
            // The sleep is the longest gap, so the flag is read again before `_api` is used below.
            if (!*alive)
                co_return;
        }
        try {
            co_await _api.post(path, sentBody);
            co_return;
        } catch (...) {
            // Kept as text because the exception is gone once the handler ends, and the last log
            // line after the loop still needs the cause.
            lastError = describeException(std::current_exception());
            qCDebug(lcCallRepository).noquote() << QStringLiteral("acceptIncomingCallSession(%1) attempt failed: %2").arg(sessionId).arg(lastError);
        }
    }
    qCDebug(lcCallRepository).noquote() << QStringLiteral("acceptIncomingCallSession(%1) failed after retries: %2").arg(sessionId).arg(lastError);
}

QCoro::Task<QJsonObject> CallRepository::joinCall(QString code)
{
    // A code read from a link may still carry its escapes ("a%2Fb"): decoded once and encoded
    // once, it goes out as one path segment, never as two and never escaped twice. "." and ".."
    // would move the request (with the user's token) elsewhere.
    const QString decoded = QUrl::fromPercentEncoding(code.toUtf8());
    // toPercentEncoding leaves dots unescaped, so "." and ".." have to be stopped here; encoding
    // below would not change them. An empty code ends here too, before any request.
    if (decoded.isEmpty() || decoded == u"." || decoded == u"..")
        throw CallJoinException(QStringLiteral("Unable to join call. Please try again."));
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/calls/join/") + QString::fromUtf8(QUrl::toPercentEncoding(decoded)));
        // An answer that is not a map gives an empty object, not an exception, so the caller must
        // check for the keys it needs.
        co_return response.data.toObject();
    } catch (const ApiException &e) {
        if (e.status() == 404 || e.status() == 410)
            throw CallJoinException(QStringLiteral("This call is no longer available. It may have ended already."));
        if (e.status() == 409)
            throw CallJoinException(QStringLiteral("Unable to join this call right now. Please try again."));
        // Covers every ApiException not matched above. The cause is dropped, since the text is
        // shown to the user as it is.
        throw CallJoinException(QStringLiteral("Unable to join call. Check your connection and try again."));
    } catch (...) {
        throw CallJoinException(QStringLiteral("Unable to join call. Please try again."));
    }
}

QCoro::Task<QList<CallLog>> CallRepository::getCallLogs()
{
    // Declared outside the try block so that only a failed request gets the "Failed to load call
    // logs" text; the reading of the rows happens after it.
    ApiResponse response;
    try {
        response = co_await _api.get(QStringLiteral("/calls"));
    } catch (...) {
        rethrowCallFailure(QStringLiteral("load call logs"));
    }
    // A missing `data`, or one that is not a list, becomes an empty array and so an empty history.
    const QJsonValue rows = response.data.toObject().value(QStringLiteral("data"));
    const StorageUrlResolver urls = _urls;
    co_return ListRows::read<CallLog>(rows.toArray(), QStringLiteral("call log"), [&urls](const QJsonObject &row) { return CallLog::fromJson(row, urls); });
}

QCoro::Task<> CallRepository::submitCallRating(qint64 sessionId, Rating rating)
{
    // The rating itself is always sent, even 0. The other fields go in only when filled; the
    // duration is an optional, so a call of 0 seconds is still reported.
    QJsonObject body{{QStringLiteral("rating"), rating.rating}};
    if (!rating.issues.isEmpty())
        body.insert(QStringLiteral("issues"), QJsonArray::fromStringList(rating.issues));
    if (!rating.comment.isEmpty())
        body.insert(QStringLiteral("comment"), rating.comment);
    if (!rating.callType.isEmpty())
        body.insert(QStringLiteral("call_type"), rating.callType);
    if (rating.durationSeconds)
        body.insert(QStringLiteral("duration_seconds"), *rating.durationSeconds);
    if (!rating.clientMeta.isEmpty())
        body.insert(QStringLiteral("client_meta"), rating.clientMeta);
    try {
        co_await _api.post(callSessionPath(sessionId, QStringLiteral("rate")), body);
    } catch (...) {
        rethrowCallFailure(QStringLiteral("submit call rating"));
    }
}

QCoro::Task<LiveKitTokenResult> LiveKitTokenService::fetchToken(QString displayName, QString roomName)
{
    // The parameters arrive as name then room but are sent as room then name. Both are plain
    // strings, so a swap would compile without complaint.
    const QueryParameters query{qMakePair(QStringLiteral("room"), roomName), qMakePair(QStringLiteral("name"), displayName)};
    const ApiResponse response = co_await _api.get(QStringLiteral("/calls/livekit-token"), query);
    // The service answers with the pair itself or under "data".
    const QJsonObject answer = Json::unwrapDataObject(response.data);
    const QJsonValue url = answer.value(QStringLiteral("url"));
    const QJsonValue token = answer.value(QStringLiteral("token"));
    // Both values must be JSON texts; a number or null is refused here instead of turning into an
    // empty string in the result.
    if (!response.data.isObject() || !url.isString() || !token.isString())
        throw CorvessaException(QStringLiteral("The media room answer has no url and token"));
    co_return LiveKitTokenResult{url.toString(), token.toString()};
}

QString roomDisplayName(const QString &profileName)
{
    // Only the ends are trimmed, inner blanks stay. A name of three spaces becomes "User".
    const QString name = profileName.trimmed();
    return name.isEmpty() ? QStringLiteral("User") : name;
}

QList<IceServer> defaultStunServers()
{
    return {IceServer{{QStringLiteral("stun:stun.l.google.com:19302")}, std::nullopt, std::nullopt},
            IceServer{{QStringLiteral("stun:stun.cloudflare.com:3478")}, std::nullopt, std::nullopt}};
}

RtcConfiguration rtcConfigurationFromAnswer(const QJsonValue &body)
{
    // The defaults go in first, so they head the final list and win over a repeated entry from the
    // service.
    QList<IceServer> collected = defaultStunServers();
    // A null body, or one without a `config` map, skips both loops and leaves just the two
    // defaults.
    const QJsonValue config = body.toObject().value(QStringLiteral("config"));
    if (config.isObject()) {
        // Entries under `stun` are stored without username and credential, even if the entry has
        // them; only `turn` entries are read for those.
        for (const QJsonValue &entry : config.toObject().value(QStringLiteral("stun")).toArray())
            if (const QStringList urls = iceUrlsOf(entry); !urls.isEmpty())
                collected.append(IceServer{urls, std::nullopt, std::nullopt});
        for (const QJsonValue &entry : config.toObject().value(QStringLiteral("turn")).toArray())
            if (const QStringList urls = iceUrlsOf(entry); !urls.isEmpty())
                collected.append(IceServer{urls, nonEmptyIceText(entry.toObject().value(QStringLiteral("username"))),
                                           nonEmptyIceText(entry.toObject().value(QStringLiteral("credential")))});
    }
    RtcConfiguration configuration;
    QSet<QString> seen;
    for (const IceServer &server : std::as_const(collected)) {
        // Two servers are the same when their urls match in the same order; credentials are not
        // compared, and the first one met stays. If `stun` repeats "stun:stun.l.google.com:19302"
        // and adds one new url, the repeat is dropped and the result has three servers.
        const QString key = server.urls.join(QLatin1Char('|'));
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        configuration.iceServers.append(server);
    }
    return configuration;
}

QCoro::Task<RtcConfiguration> fetchLiveKitRtcConfiguration(ApiService &api)
{
    QJsonValue body;
    try {
        body = (co_await api.get(QStringLiteral("/calls/config"))).data;
    } catch (...) {
        qCDebug(lcCallRepository).noquote() << QStringLiteral("fetchLiveKitRtcConfiguration: ") + describeException(std::current_exception());
    }
    // After a failed request `body` is still the null it started as, so the caller gets the
    // default servers and the connection can be tried anyway.
    co_return rtcConfigurationFromAnswer(body);
}

QString friendlyLiveKitConnectError(const QString &error)
{
    // The search runs on a lower-case copy, so the words below must be written in lower case to
    // match. The original is kept for the last return.
    const QString lower = error.toLower();
    const auto mentions = [&lower](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(), [&lower](const char *word) { return lower.contains(QLatin1String(word)); });
    };
    // The order of the three checks decides when a text fits several: "WebSocket closed: 403" is
    // told as expired credentials, because "403" is looked for before "socket".
    if (mentions({"mediaconnectexception", "ice connectivity", "peerconnection", "timed out waiting for peerconnection"}))
        return QStringLiteral("Could not establish a media connection (ICE). Check firewall/VPN, or ask an admin to enable TURN on the LiveKit server.");
    if (mentions({"unauthorized", "403"}))
        return QStringLiteral("Call credentials expired. Leave and join the call again.");
    if (mentions({"socket", "websocket"}))
        return QStringLiteral("Could not reach the call server. Check your internet connection.");
    // A 200-character text becomes its first 157 characters and the one-character ellipsis; one of
    // exactly 160 is returned whole.
    if (error.size() > kFriendlyErrorLimit)
        return error.left(kFriendlyErrorLimit - 3) + QStringLiteral("…");
    return error;
}
