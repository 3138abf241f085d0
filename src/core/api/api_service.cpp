/*
 * Sends REST requests over QNetworkAccessManager and turns the outcome into an ApiResponse or a
 * thrown ApiException. The verbs, the upload and the download build a Call for send(), which puts
 * the URL and headers together, picks the token and then runs attempts in a loop until one is
 * answered or fails. Handlers on the reply note time-outs, redirects and write errors, and the
 * code after the co_await judges them in a fixed order. The token lives in the secure store, and
 * pendingAuthToken can stand in for it once. The service can be deleted while a request waits, so
 * send() checks for that.
 */
#include "core/api/api_service.h"

#include "core/api/one_shot_body.h"
#include "core/api/redirect_policy.h"
#include "core/async/clock.h"
#include "core/async/delete_later.h"
#include "core/async/reply_end.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "core/logging/log_categories.h"
#include "core/media/video_path.h"
#include "core/secure/secure_store.h"
#include "utils/file_base_name.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

namespace {

// All times are in milliseconds. These first two apply where a request's options name no limit of
// their own; sending has no default limit, so send() uses 0 for it, which sets no timer.
constexpr int kConnectTimeoutMs = 30'000;
constexpr int kReceiveTimeoutMs = 30'000;
constexpr int kMaxRedirects = 5;
constexpr int kVideoSendTimeoutMs = 600'000;
constexpr int kVideoReceiveTimeoutMs = 180'000;
constexpr int kFileSendTimeoutMs = 120'000;
const QString kTokenKey = QStringLiteral("auth_token");

// The body as JSON when it parses (any JSON value, not only objects and arrays), else as text.
QJsonValue decodeBody(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    // A bare 42 becomes [42] and gives the number 42. The text 1,2 would parse as [1,2], so the
    // size check sends it on to be kept as text; an empty body gives an empty array and ends the
    // same way.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    return QString::fromUtf8(bytes);
}

// Any JSON value in compact form; a one-element array serialises scalars with correct escaping.
QByteArray compactJson(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // For the string a"b the array is ["a\"b"]; cutting its first and last character leaves
    // "a\"b", quotes included.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QString bodyText(const QJsonValue &body)
{
    return body.isString() ? body.toString() : QString::fromUtf8(compactJson(body));
}

QHash<QByteArray, QByteArray> responseHeaders(const QNetworkReply *reply)
{
    QHash<QByteArray, QByteArray> headers;
    for (const auto &pair : reply->rawHeaderPairs())
        headers.insert(pair.first.toLower(), pair.second);
    return headers;
}

// Classes a transport error for which send() has no verdict of its own. Time-outs from the timers
// in send() do not pass through here, and a code not listed, such as TooManyRedirectsError,
// becomes Other.
ApiException::Kind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError: return ApiException::Kind::Cancelled;
    case QNetworkReply::TimeoutError: return ApiException::Kind::ConnectionTimeout;
    case QNetworkReply::SslHandshakeFailedError: return ApiException::Kind::BadCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownNetworkError: return ApiException::Kind::ConnectionError;
    default: return ApiException::Kind::Other;
    }
}

// The server's own explanation when its error body carries one.
QString failureMessage(int status, const QJsonValue &body)
{
    // A body that is not an object, or a message that is not a string, gives an empty string here.
    // A 503 with a plain text body therefore reads "The server answered with status 503".
    const QString server = body.toObject().value(QStringLiteral("message")).toString().trimmed();
    if (!server.isEmpty())
        return server;
    return QStringLiteral("The server answered with status %1").arg(status);
}

// Failures that are expected in normal use and stay out of the log.
bool isQuiet(const ApiException &e)
{
    static const QRegularExpression groupMessages(QStringLiteral("/groups/\\d+/messages"));
    // A failure without an answer counts as status 0, which no case lists, so it is not quiet.
    const int status = e.status().value_or(0);
    const QString &path = e.path();
    switch (status) {
    case 403: return groupMessages.match(path).hasMatch();
    case 422:
        return path.contains(QStringLiteral("/decline")) && e.body().isObject()
            && e.body().toObject().value(QStringLiteral("message")).toVariant().toString().contains(QStringLiteral("Group calls do not use decline"));
    case 401:
        // /me is compared whole because contains() would also catch paths such as /messages.
        return path.contains(QStringLiteral("/linked-devices")) || path.contains(QStringLiteral("/feature-flags")) || path == u"/me"
            || path == u"/api/v1/me";
    case 404: return path.contains(QStringLiteral("/linked-devices/others"));
    default: return false;
    }
}

void logFailure(const ApiException &e, bool sentToken)
{
    if (e.status() == 401) {
        // Without a token a 401 is the expected answer; nothing worth a line.
        if (!sentToken)
            return;
        qCDebug(lcApi).noquote() << QStringLiteral("🚨 401 Unauthorized - soft session check");
    }
    if (isQuiet(e))
        return;
    if (!e.hasResponse()) {
        qCDebug(lcApi).noquote() << QStringLiteral("❌ API Error: ") + ApiException::kindName(e.kind()) + QStringLiteral(" - ") + e.message();
        qCDebug(lcApi).noquote() << QStringLiteral("   Path: ") + e.path();
    } else {
        qCDebug(lcApi).noquote() << QStringLiteral("❌ API Error %1: ").arg(*e.status()) + e.path();
        qCDebug(lcApi).noquote() << QStringLiteral("   Response: ") + bodyText(e.body());
    }
}

QString timeoutMessage(ApiException::Kind kind, int ms)
{
    const QString seconds = QString::number(ms / 1000.0);
    switch (kind) {
    case ApiException::Kind::ConnectionTimeout: return QStringLiteral("Connecting took longer than %1 s").arg(seconds);
    case ApiException::Kind::SendTimeout: return QStringLiteral("Sending the request took longer than %1 s").arg(seconds);
    default: return QStringLiteral("Receiving the response took longer than %1 s").arg(seconds);
    }
}

// POST and PATCH make something new or change it by steps: the service may act on a request
// whose answer was lost, so the transport must never send one twice by itself.
bool createsSomething(const QByteArray &method)
{
    return method == "POST" || method == "PATCH";
}

QString encodedQuery(const QueryParameters &query)
{
    QStringList pairs;
    // Both halves are encoded, so a separator inside a value can't split the pair: q with a&b
    // becomes q=a%26b.
    for (const auto &[key, value] : query)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
    return pairs.join(u'&');
}

} // namespace

QString ApiException::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ConnectionTimeout: return QStringLiteral("connectionTimeout");
    case Kind::SendTimeout: return QStringLiteral("sendTimeout");
    case Kind::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::BadCertificate: return QStringLiteral("badCertificate");
    case Kind::BadResponse: return QStringLiteral("badResponse");
    case Kind::Cancelled: return QStringLiteral("cancel");
    case Kind::ConnectionError: return QStringLiteral("connectionError");
    case Kind::Other: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

ApiService::ApiService(const EnvConfig &config, Clock &clock, SecureStore &secrets, QObject *parent)
    : QObject(parent), _clock(clock), _secrets(secrets)
{
    // value() throws for a configuration that was never loaded.
    const QString configured = config.value(QStringLiteral("API_BASE_URL")).trimmed();
    if (configured.isEmpty())
        throw ConfigException(QStringLiteral("API_BASE_URL is not defined in .env"));
    _baseUrl = normalizeBaseUrl(configured);
    _baseOrigin = QUrl(_baseUrl);
    qCDebug(lcApi).noquote() << QStringLiteral("🔗 API Base URL configured: ") + _baseUrl;
    _network = new QNetworkAccessManager(this);
}

// Deleting the service also deletes _network, its child, along with unfinished replies, which is
// why send() holds a QPointer to the service and checks it after waiting.
ApiService::~ApiService() = default;

// Brings the base URL to a form ending in /api/v1, apart from the /V1 case below, with no slash
// after it, since send() appends paths that begin with one. A URL ending in /api gains /v1, one
// ending in /v1 has that replaced by /api/v1, and one with neither gains /api/v1. The comparison
// ignores case, so a URL already ending in /API/V1 is kept as it is.
QString ApiService::normalizeBaseUrl(const QString &configured)
{
    QString url = configured;
    if (url.endsWith(u'/'))
        url.chop(1);
    const QString lower = url.toLower();
    if (lower.endsWith(QStringLiteral("/api/v1")))
        return url;
    if (lower.endsWith(QStringLiteral("/api")))
        return url + QStringLiteral("/v1");
    if (lower.endsWith(QStringLiteral("/v1"))) {
        // An origin followed by "/v1" means the versioned API; "/V1" is left as configured.
        QStringList pieces = url.split(u'/');
        if (pieces.last() != u"v1")
            return url;
        pieces.last() = QStringLiteral("api");
        pieces.append(QStringLiteral("v1"));
        return pieces.join(u'/');
    }
    return url + QStringLiteral("/api/v1");
}

// Makes text fit for a single path segment: a slash is encoded too, so a/b becomes a%2Fb and can't
// add a level to the path.
QString ApiService::pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString ApiService::fileNameOf(const QString &path)
{
    return fileBaseName(path);
}

// send() joins the base URL and the path without a separator, so the slash has to be there: users
// becomes /users.
QString ApiService::_normalize(QString path)
{
    return path.startsWith(u'/') ? path : u'/' + path;
}

QByteArray ApiService::encodeJson(const QJsonValue &value)
{
    return compactJson(value);
}

// Writes the object by hand to keep the fields in the order given; a QJsonObject would sort them
// by key. The fields b=1 and a="x" give {"b":1,"a":"x"}, and no fields give {}.
QByteArray ApiService::encodeFields(const JsonFields &fields)
{
    QByteArray out = "{";
    for (const auto &[key, value] : fields) {
        if (out.size() > 1)
            out += ',';
        out += compactJson(key) + ':' + compactJson(value);
    }
    return out + '}';
}

// Judges by the file name alone: a video gets 600 s to send and 180 s to receive, another file 120
// s and 30 s. The connection limit is left to send()'s default.
ApiRequestOptions ApiService::uploadOptions(const QString &fileName)
{
    ApiRequestOptions options;
    const bool video = isVideoPath(fileName);
    options.sendTimeoutMs = video ? kVideoSendTimeoutMs : kFileSendTimeoutMs;
    options.receiveTimeoutMs = video ? kVideoReceiveTimeoutMs : kReceiveTimeoutMs;
    return options;
}

// Makes a form part whose body is read from an open file. QHttpPart does not own its device, so
// owner, in uploadAttachment() the form itself, must live until the request is over. Throws
// ApiException when the file can't be opened, before anything is sent.
QHttpPart ApiService::filePart(const QString &name, const QString &filePath, QObject *owner)
{
    auto *file = new QFile(filePath, owner);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString reason = file->errorString();
        delete file;
        throw ApiException(ApiException::Kind::Other, QStringLiteral("Cannot read %1: %2").arg(fileNameOf(filePath), reason), filePath);
    }
    const QString fileName = fileNameOf(filePath);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, mime.isDefault() ? QStringLiteral("application/octet-stream") : mime.name());
    QString quoted = fileName;
    // A bare quote would end the filename value early: a"b.txt is sent as a%22b.txt.
    quoted.replace(u'"', QStringLiteral("%22"));
    part.setRawHeader("Content-Disposition", QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, quoted).toUtf8());
    // A file is read once per request: an upload the transport re-sent on its own could leave
    // the service holding it twice.
    part.setBodyDevice(new OneShotBody(file, owner));
    return part;
}

QHttpPart ApiService::textPart(const QString &name, const QString &value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QStringLiteral("form-data; name=\"%1\"").arg(name).toUtf8());
    part.setBody(value.toUtf8());
    return part;
}

QCoro::Task<ApiResponse> ApiService::get(QString path, QueryParameters queryParameters, ApiRequestOptions options)
{
    return send({.method = "GET", .path = _normalize(std::move(path)), .query = std::move(queryParameters), .options = std::move(options)});
}

// An undefined value sends no body, while a JSON null is sent as the body null. put() and del()
// follow the same rule.
QCoro::Task<ApiResponse> ApiService::post(QString path, QJsonValue data, ApiRequestOptions options)
{
    return send({.method = "POST",
                 .path = _normalize(std::move(path)),
                 .json = data.isUndefined() ? std::nullopt : std::optional(encodeJson(data)),
                 .options = std::move(options)});
}

// Ownership of form passes to send(), which frees it even when the request fails; the caller must
// not delete it.
QCoro::Task<ApiResponse> ApiService::postMultipart(QString path, QHttpMultiPart *form, ApiRequestOptions options, ProgressCallback onSendProgress)
{
    return send({.method = "POST",
                 .path = _normalize(std::move(path)),
                 .form = form,
                 .options = std::move(options),
                 .onSendProgress = std::move(onSendProgress)});
}

QCoro::Task<ApiResponse> ApiService::put(QString path, QJsonValue data, ApiRequestOptions options)
{
    return send({.method = "PUT",
                 .path = _normalize(std::move(path)),
                 .json = data.isUndefined() ? std::nullopt : std::optional(encodeJson(data)),
                 .options = std::move(options)});
}

QCoro::Task<ApiResponse> ApiService::del(QString path, QJsonValue data, ApiRequestOptions options)
{
    return send({.method = "DELETE",
                 .path = _normalize(std::move(path)),
                 .json = data.isUndefined() ? std::nullopt : std::optional(encodeJson(data)),
                 .options = std::move(options)});
}

QCoro::Task<ApiResponse> ApiService::sendFields(QByteArray method, QString path, JsonFields fields)
{
    return send({.method = std::move(method), .path = _normalize(std::move(path)), .json = encodeFields(fields)});
}

QCoro::Task<ApiResponse> ApiService::uploadAttachment(QString filePath, std::optional<QString> compressionLevel, bool isVoicenote,
                                                      ProgressCallback onSendProgress, std::optional<QString> bearerToken)
{
    const QString fileName = fileNameOf(filePath);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] uploadAttachment called");
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] File path: ") + filePath;
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] Filename: ") + fileName;
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] File extension: ") + (dot >= 0 ? fileName.mid(dot + 1) : fileName);
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] Compression level: ") + compressionLevel.value_or(QStringLiteral("null"));

    // The unique_ptr frees the form if filePart() throws; release() hands it over only once the
    // parts are in.
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    form->append(filePart(QStringLiteral("file"), filePath, form.get()));
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] MultipartFile created");
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] MultipartFile filename: ") + fileName;
    if (compressionLevel)
        form->append(textPart(QStringLiteral("compression_level"), *compressionLevel));
    form->append(textPart(QStringLiteral("is_voicenote"), isVoicenote ? QStringLiteral("1") : QStringLiteral("0")));
    form->append(textPart(QStringLiteral("shared_as_document"), QStringLiteral("0")));
    qCDebug(lcApi).noquote() << QStringLiteral("📤 [API UPLOAD] Sending to /attachments endpoint");
    ApiRequestOptions options = uploadOptions(fileName);
    options.bearerToken = std::move(bearerToken);
    Call call{.method = "POST", .path = QStringLiteral("/attachments"), .form = form.release(), .options = std::move(options),
              .onSendProgress = std::move(onSendProgress)};
    co_return co_await send(std::move(call));
}

// Fetches target, a full URL or an API path, into savePath. send() writes only 2xx bodies to the
// sink, so an error page does not end up in the file. The sink points to a local here, and waiting
// for send() keeps it alive while chunks arrive.
QCoro::Task<> ApiService::downloadFile(QString target, QString savePath, ProgressCallback onProgress)
{
    QDir().mkpath(QFileInfo(savePath).absolutePath());
    // The file is only replaced once the whole body arrived; a failed download leaves no stub.
    QSaveFile file(savePath);
    if (!file.open(QIODevice::WriteOnly))
        throw ApiException(ApiException::Kind::Other, QStringLiteral("Cannot write %1: %2").arg(savePath, file.errorString()), target);
    // Built outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    Call call{.method = "GET", .sink = &file, .onReceiveProgress = std::move(onProgress)};
    call.path = target.startsWith(QStringLiteral("http")) ? target : _normalize(target);
    co_await send(std::move(call));
    if (!file.commit())
        throw ApiException(ApiException::Kind::Other, QStringLiteral("Cannot write %1: %2").arg(savePath, file.errorString()), target);
}

QCoro::Task<> ApiService::saveToken(QString token)
{
    co_await _secrets.write(kTokenKey, std::move(token));
}

// Only looks at the pending token, whereas send() uses it up, so asking here does not change what
// the next request carries. An empty pending token counts as none.
QCoro::Task<std::optional<QString>> ApiService::currentToken()
{
    if (pendingAuthToken && !pendingAuthToken->isEmpty())
        co_return pendingAuthToken;
    co_return co_await _secrets.read(kTokenKey);
}

QCoro::Task<ApiResponse> ApiService::send(Call call)
{
    QPointer<ApiService> self(this);
    ++_underWay;
    // The guard runs on return and on throw alike, so the count can't stay too high. settled()
    // goes out when the last running request ends; self is checked because the service may be gone
    // by then.
    const auto ended = qScopeGuard([self] {
        if (self && --self->_underWay == 0)
            Q_EMIT self->settled();
    });
    // Takes ownership at once, so an exception before the form is attached to a reply still frees
    // it.
    std::unique_ptr<QHttpMultiPart> form(call.form);
    const bool absolute = call.path.startsWith(QStringLiteral("http"));
    QUrl url(absolute ? call.path : _baseUrl + call.path);
    if (!call.query.isEmpty()) {
        const QString existing = url.query(QUrl::FullyEncoded);
        // A query already in the URL is kept: a=1 plus b=2 gives a=1&b=2. Both parts are encoded
        // by now, so StrictMode takes them as they stand.
        url.setQuery((existing.isEmpty() ? QString() : existing + u'&') + encodedQuery(call.query), QUrl::StrictMode);
    }
    // Absolute URLs may carry signed credentials in their query: the failure record keeps
    // only what identifies the resource.
    const QString path = absolute ? url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) : call.route.isEmpty() ? call.path : call.route;

    QHash<QByteArray, QByteArray> headers{{"Accept", "application/json"}};
    if (call.json)
        headers.insert("Content-Type", "application/json");
    for (auto it = call.options.headers.cbegin(); it != call.options.headers.cend(); ++it)
        headers.insert(it.key(), it.value());

    // The token only ever goes to the API's own origin.
    std::optional<QString> token;
    if (sameOrigin(url, _baseOrigin)) {
        // Order of choice: the request's own token, then the pending one, then the stored one. A
        // given but empty token ends the search and adds no header.
        if (call.options.bearerToken) {
            token = call.options.bearerToken;
        } else if (pendingAuthToken && !pendingAuthToken->isEmpty()) {
            // Taken out as it is used, so it serves one request; the next one reads the store
            // unless a new one is set.
            token = std::exchange(pendingAuthToken, std::nullopt);
        } else {
            token = co_await _secrets.read(kTokenKey);
            // The service may have been deleted during the read, and the code below uses its
            // members.
            if (!stillAlive(self))
                throw ApiException(ApiException::Kind::Cancelled, QStringLiteral("The client was closed"), path);
        }
        if (token && !token->isEmpty()) {
            headers.insert("Authorization", "Bearer " + token->toUtf8());
        } else if (!isSessionRequest(path)) {
            // The sign-in requests themselves are made signed out by design.
            qCDebug(lcApi).noquote() << QStringLiteral("⚠️ Warning: No auth token found for request to ") + path;
        }
    }
    // Also true for an authorization header the caller put in itself, in either spelling. It
    // steers the redirect checks, the log and the tokenRefused() signal.
    bool sentToken = !(headers.contains("Authorization") ? headers.value("Authorization") : headers.value("authorization")).trimmed().isEmpty();

    const int connectMs = call.options.connectTimeoutMs.value_or(kConnectTimeoutMs);
    const int sendMs = call.options.sendTimeoutMs.value_or(0);
    const int receiveMs = call.options.receiveTimeoutMs.value_or(kReceiveTimeoutMs);
    int redirects = 0; // hops taken so far, across re-issued attempts

    try {
        // One turn is one attempt. The only way to a second turn is the continue after a redirect
        // of a GET to another origin.
        for (;;) {
            QNetworkRequest request(url);
            for (auto it = headers.cbegin(); it != headers.cend(); ++it)
                request.setRawHeader(it.key(), it.value());
            // The allowance shrinks with the hops already taken: after 2 of 5, the next attempt
            // gets 3.
            askBeforeEachRedirect(request, kMaxRedirects - redirects);

            QNetworkReply *raw = nullptr;
            if (form) {
                raw = _network->sendCustomRequest(request, call.method, form.get());
                form.release()->setParent(raw); // the form must live as long as the reply reads it
            } else if (call.json && createsSomething(call.method)) {
                auto *body = new OneShotBody(*call.json);
                raw = _network->sendCustomRequest(request, call.method, body);
                body->setParent(raw);
            } else {
                raw = _network->sendCustomRequest(request, call.method, call.json.value_or(QByteArray()));
            }
            const DeleteLater<QNetworkReply> replyOwner(raw);
            // Every connection and timer below dies with this attempt, before the locals its
            // lambdas capture by reference. clazy:excludeall=lambda-in-connect
            QObject scope;

            // The handlers below only set these marks, and the checks after the co_await turn them
            // into exceptions; Qt does not support exceptions thrown through its signal delivery.
            std::optional<ApiException::Kind> timedOut;
            std::optional<QUrl> reissueAt;
            bool refusedRedirect = false;
            bool sinkFailed = false;
            QByteArray errorBody;
            std::unique_ptr<Clock::Timer> connectTimer, sendTimer, receiveTimer;
            // Aborting finishes the reply at once, which would resume this coroutine inside the
            // caller's signal or timer; queue it so that frame unwinds first. The reply may be
            // gone by then: closing the client deletes its unfinished replies.
            auto abortLater = [&] {
                QMetaObject::invokeMethod(&scope, [reply = QPointer<QNetworkReply>(raw)] {
                    if (reply)
                        reply->abort();
                }, Qt::QueuedConnection);
            };
            auto expire = [&](ApiException::Kind kind) {
                // Marked before the abort, which the reply itself reports as
                // OperationCanceledError; without the mark the time-out would pass for a cancel.
                timedOut = kind;
                abortLater();
            };
            // Each call replaces the running timer, so the limit is on silence, not on total time:
            // with 30 s, chunks at 20 s and 45 s pass, as the gaps are 20 s and 25 s.
            auto armReceive = [&] {
                if (receiveMs > 0)
                    receiveTimer = _clock.singleShot(receiveMs, &scope, [&] { expire(ApiException::Kind::ReceiveTimeout); });
            };
            // QNetworkAccessManager says neither when the connection is up nor when the request
            // went out. A request with a body counts as connected at its first uploaded byte and
            // as sent at its last; one without a body is sent with its connection, so it has a
            // single window (the longer of connect and receive) until the first answer byte.
            const bool hasBody = form || call.json;
            bool connected = false;
            auto onConnected = [&] {
                if (connected)
                    return;
                connected = true;
                connectTimer.reset();
                if (hasBody && sendMs > 0)
                    sendTimer = _clock.singleShot(sendMs, &scope, [&] { expire(ApiException::Kind::SendTimeout); });
            };
            auto onSent = [&] {
                // onConnected() may arm sendTimer, so it has to run before the reset.
                onConnected();
                sendTimer.reset();
                armReceive();
            };
            if (hasBody) {
                if (connectMs > 0)
                    connectTimer = _clock.singleShot(connectMs, &scope, [&] { expire(ApiException::Kind::ConnectionTimeout); });
            } else if (receiveMs > 0) {
                // With a 30 s connect and a 180 s receive limit this window is 180 s; the answer's
                // headers then replace it with a plain receive window.
                receiveTimer = _clock.singleShot(std::max(connectMs, receiveMs), &scope, [&] { expire(ApiException::Kind::ReceiveTimeout); });
            }

            QObject::connect(raw, &QNetworkReply::uploadProgress, &scope, [&](qint64 sent, qint64 total) {
                if (sent > 0)
                    onConnected();
                // A report of 0 of 0 must not count as sent, hence the test on sent.
                if (sent > 0 && sent == total)
                    onSent();
                if (call.onSendProgress && total > 0)
                    call.onSendProgress(sent, total);
            });
            // The answer's headers also end the send phase, which matters when the server answers
            // before it has read the whole body.
            QObject::connect(raw, &QNetworkReply::metaDataChanged, &scope, onSent);
            QObject::connect(raw, &QNetworkReply::downloadProgress, &scope, [&](qint64 received, qint64 total) {
                if (call.onReceiveProgress)
                    call.onReceiveProgress(received, total);
            });
            QObject::connect(raw, &QNetworkReply::readyRead, &scope, [&] {
                armReceive();
                const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QByteArray chunk = raw->readAll();
                // Only 2xx chunks go to the sink. The rest gathers in errorBody, which despite its
                // name also holds a successful body when there is no sink.
                if (call.sink && status >= 200 && status < 300) {
                    if (call.sink->write(chunk) != chunk.size()) {
                        sinkFailed = true;
                        abortLater();
                    }
                } else {
                    errorBody += chunk;
                }
            });
            // Follows the hops within this attempt, so a redirect is judged against the address it
            // came from and not against the first one.
            QUrl at = url;
            QObject::connect(raw, &QNetworkReply::redirected, &scope, [&](const QUrl &next) {
                // Drops the redirect's own page, which would otherwise stand in front of the final
                // body.
                errorBody.clear();
                ++redirects;
                switch (judgeRedirect(at, next, sentToken)) {
                case RedirectVerdict::Follow:
                    at = next;
                    Q_EMIT raw->redirectAllowed();
                    break;
                case RedirectVerdict::RefuseInsecure:
                    refusedRedirect = true;
                    abortLater();
                    break;
                case RedirectVerdict::LeavesOrigin:
                    // Start over at the new place without the token.
                    reissueAt = next;
                    abortLater();
                    break;
                }
            });

            const ReplyEnd end(raw);
            const bool finished = co_await end;
            // raw may be deleted by now, so nothing may read it before this check.
            if (!finished || !stillAlive(self))
                throw ApiException(ApiException::Kind::Cancelled, QStringLiteral("The client was closed"), path);

            // These marks are checked before raw->error(), because an abort leaves its own error
            // there and would hide the real cause.
            if (timedOut) {
                const int ms = *timedOut == ApiException::Kind::ConnectionTimeout ? connectMs
                    : *timedOut == ApiException::Kind::SendTimeout                 ? sendMs
                                                                                   : receiveMs;
                throw ApiException(*timedOut, timeoutMessage(*timedOut, ms), path);
            }
            if (refusedRedirect)
                throw ApiException(ApiException::Kind::Other, QStringLiteral("Refused a redirect from https to an insecure address"), path);
            if (sinkFailed)
                throw ApiException(ApiException::Kind::Other, QStringLiteral("Cannot write the downloaded file"), path);
            if (reissueAt) {
                // Only a GET without a form is repeated; a request that may change something is
                // not carried to another origin.
                if (call.method != "GET" || form)
                    throw ApiException(ApiException::Kind::Other, QStringLiteral("Refused a redirect to another origin"), path);
                // The token was chosen before the loop, so removing the header here keeps it off
                // the attempts that follow. With sentToken false, a 401 from the new place is
                // neither logged nor reported as a refused token.
                url = *reissueAt;
                headers.remove("Authorization");
                headers.remove("authorization");
                sentToken = false;
                continue;
            }

            const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QNetworkReply::NetworkError error = raw->error();
            if (error == QNetworkReply::ContentReSendError) {
                // The transport asks to send a one-shot body again after a redirect (it has a
                // status then) or a connection that closed before any answer.
                if (statusAttribute.isValid())
                    throw ApiException(ApiException::Kind::Other, QStringLiteral("Refused a redirect that would send the request again"), path);
                throw ApiException(ApiException::Kind::ConnectionError, QStringLiteral("The connection closed before the answer; the request was not sent again"),
                                   path);
            }
            // Running out of hops leaves the status of the last redirect on the reply; it goes to
            // the transport error below instead of being read as a server answer.
            if (statusAttribute.isValid() && error != QNetworkReply::TooManyRedirectsError) {
                const int status = statusAttribute.toInt();
                errorBody += raw->readAll();
                if (status < 200 || status > 299) {
                    const QJsonValue body = decodeBody(errorBody);
                    throw ApiException(ApiException::Kind::BadResponse, failureMessage(status, body), path, status, body, responseHeaders(raw));
                }
                // A 2xx status with an error, such as a connection cut off in mid-body, falls
                // through to the throw below, so a partial body is not returned as a success.
                if (error == QNetworkReply::NoError) {
                    Q_EMIT answered();
                    co_return ApiResponse{status, call.sink ? QJsonValue() : decodeBody(errorBody), responseHeaders(raw)};
                }
            }
            throw ApiException(kindOf(error), raw->errorString(), path);
        }
    } catch (const ApiException &e) {
        logFailure(e, sentToken);
        // tokenRefused() needs a 401, a token this method chose and really sent, a living service
        // and a request that is not part of the session steps. It carries the token, so a receiver
        // can tell which one was refused. The exception goes on to the caller either way.
        if (e.status() == 401 && sentToken && token && stillAlive(self) && !isSessionRequest(path))
            Q_EMIT tokenRefused(*token);
        throw;
    }
}

// Matches anywhere in the path and without regard to case, so a prefix such as /api/v1 makes no
// difference. send() uses it twice: to leave out the missing-token warning and to keep a 401 from
// these requests from being taken as a refused token.
bool ApiService::isSessionRequest(const QString &path)
{
    const QString lower = path.toLower();
    return lower.contains(QStringLiteral("/auth/phone")) || lower.contains(QStringLiteral("/auth/verify"))
        || lower.contains(QStringLiteral("/auth/qr-session")) || lower.contains(QStringLiteral("/auth/logout"));
}
