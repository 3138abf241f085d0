/*
 * Serves HTTP and websocket requests from a table of routes, with controls laid over them that
 * change how a route answers. Route modules register install functions, which the constructor runs
 * to fill the table. handleRequest() splits the path, finds a route and a control, records the
 * request, then drops it, holds its answer, or sends it at once, after a delay or from a worker.
 * Held, delayed and worker answers are counted as open, and closeAnswer() signals idle when the
 * last one ends. Responders stay on the server's thread.
 */
#include "stand_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

// A local static is built at first use, so a StandRouteModule constructed during static
// initialisation can register whatever the order of the source files.
QList<void (*)(StandServer &)> &modules()
{
    static QList<void (*)(StandServer &)> list;
    return list;
}

QStringList split(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

bool isCapture(const QString &segment)
{
    return segment.startsWith(u'{') && segment.endsWith(u'}');
}

// "/a/{id}" and "/a/{token}" match the same paths, so they are one route.
bool sameShape(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i) != b.at(i) && !(isCapture(a.at(i)) && isCapture(b.at(i))))
            return false;
    return true;
}

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
    }
}

void respond(QHttpServerResponder &responder, const StandResponse &r)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(r.status));
    if (!r.contentType.isEmpty())
        responder.writeHeader("Content-Type", r.contentType);
    for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it)
        responder.writeHeader(it.key(), it.value());
    responder.writeHeader("Content-Length", QByteArray::number(r.body.size()));
    responder.writeBody(r.body);
}

} // namespace

// Only notes the function; it runs once for each StandServer built afterwards, so it has to be
// registered before the server is constructed.
StandRouteModule::StandRouteModule(void (*install)(StandServer &))
{
    modules().append(install);
}

StandServer::StandServer(StandOptions options, QObject *parent)
    : QAbstractHttpServer(parent), _options(std::move(options)), _world(_options.demoCode, _options.openSignup)
{
    // While this is set, route() treats a second install of a route as fatal; afterwards the same
    // call replaces the handler, so a caller can swap one.
    _installingModules = true;
    for (auto install : modules())
        install(*this);
    _installingModules = false;
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &StandServer::onWebSocket);
}

StandServer::~StandServer()
{
    // A worker still making an answer posts it to this object: it must finish first.
    _workers.waitForDone();
}

quint16 StandServer::start(quint16 port)
{
    // Port 0 lets the system pick a free one, and a result of 0 means listening failed. origin()
    // and apiBaseUrl() are of use only after this.
    _port = listen(QHostAddress::LocalHost, port);
    return _port;
}

QString StandServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QString StandServer::apiBaseUrl() const
{
    return origin() + QStringLiteral("/api/v1");
}

void StandServer::route(const QString &method, const QString &pattern, Handler handler)
{
    const QStringList segments = split(pattern);
    for (Route &r : _routes) {
        if (r.method == method && sameShape(r.segments, segments)) {
            // Which of two modules would win depends on link order: every route has one owner.
            if (_installingModules)
                qFatal("Stand route %s %s is installed by two modules", qPrintable(method), qPrintable(pattern));
            // Only the handler changes: captures keep the names of the first pattern, so a new
            // handler reads its params under those.
            r.handler = std::move(handler);
            return;
        }
    }
    _routes.append({method, segments, std::move(handler)});
}

void StandServer::api(const QString &method, const QString &pattern, Handler handler)
{
    route(method, QStringLiteral("/api/v1") + pattern, std::move(handler));
}

void StandServer::acceptWebSockets(const QString &path, std::function<bool(const QUrl &)> accept)
{
    _webSocketPaths.insert(path, std::move(accept));
}

// Finds or adds the control for exactly this pattern; capture names count here, unlike in route(),
// so "/a/{id}" and "/a/{x}" get separate controls. Settings pile up on one control: delay() and
// failWith() on the same pattern both apply. The reference is for immediate use, since a later
// append may move the list's items.
StandServer::Control &StandServer::controlFor(const QString &method, const QString &pattern)
{
    const QStringList segments = split(pattern);
    for (Control &c : _controls)
        if (c.method == method && c.segments == segments)
            return c;
    _controls.append({method, segments, std::nullopt, 0, false, false});
    return _controls.last();
}

void StandServer::overrideRoute(const QString &method, const QString &pattern, Handler handler)
{
    controlFor(method, pattern).handler = std::move(handler);
}

void StandServer::failWith(const QString &method, const QString &pattern, int status, const QJsonObject &body)
{
    overrideRoute(method, pattern, [status, body](const StandRequest &) { return StandResponse::json(body, status); });
}

void StandServer::delay(const QString &method, const QString &pattern, int ms)
{
    controlFor(method, pattern).delayMs = ms;
}

void StandServer::dropConnection(const QString &method, const QString &pattern)
{
    controlFor(method, pattern).drop = true;
}

void StandServer::hold(const QString &method, const QString &pattern)
{
    controlFor(method, pattern).held = true;
}

void StandServer::releaseHeld(const QString &method, const QString &pattern)
{
    controlFor(method, pattern).held = false;
    writeHeld(method, split(pattern));
}

void StandServer::writeHeld(const QString &method, const QStringList &segments)
{
    // Answers leave _held before one is written: closeAnswer() can emit idle, and a slot that
    // touches _held would upset a loop still walking it.
    QList<HeldAnswer> released;
    for (auto it = _held.begin(); it != _held.end();) {
        if (it->method == method && it->segments == segments) {
            released.append(std::move(*it));
            it = _held.erase(it);
        } else {
            ++it;
        }
    }
    for (const HeldAnswer &answer : std::as_const(released)) {
        // A delay set on the same pattern is not applied to a held answer, hence the 0. A client
        // that has gone gets nothing, but its answer still has to be closed to keep the count
        // right.
        if (answer.socket && answer.socket->state() == QAbstractSocket::ConnectedState)
            deliver(answer.responder, answer.socket, answer.response, 0);
        closeAnswer();
    }
}

void StandServer::forgetHeld(const QPointer<QTcpSocket> &socket)
{
    // Answers whose socket object is already deleted go too. Each one removed had its own
    // openAnswer(), so each needs one closeAnswer().
    const auto forgotten = _held.removeIf([&socket](const HeldAnswer &answer) { return !answer.socket || answer.socket == socket; });
    for (qsizetype i = 0; i < forgotten; ++i)
        closeAnswer();
}

void StandServer::clearOverrides()
{
    // The controls are emptied before held answers are written, so code run by that sees no old
    // overrides and may add new ones without disturbing this loop.
    const QList<Control> ended = std::exchange(_controls, {});
    for (const Control &c : ended)
        if (c.held)
            writeHeld(c.method, c.segments);
}

QList<StandRequest> StandServer::requests() const
{
    QMutexLocker lock(&_recordLock);
    return _recorded;
}

QList<StandRequest> StandServer::requestsTo(const QString &method, const QString &path) const
{
    QList<StandRequest> out;
    for (const StandRequest &r : requests())
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

void StandServer::clearRequests()
{
    QMutexLocker lock(&_recordLock);
    _recorded.clear();
}

QString StandServer::envFileText() const
{
    return envFileText(_port, _options.appKey);
}

QString StandServer::envFileText(quint16 port, const QString &appKey)
{
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return QStringLiteral("API_BASE_URL=%1/api/v1\nREVERB_HOST=127.0.0.1\nREVERB_PORT=%2\nPUSHER_WS_PORT=%2\nREVERB_SCHEME=http\nPUSHER_APP_KEY=%3\n"
                          "REVERSE_GEOCODING_URL=%1\n")
        .arg(origin)
        .arg(port)
        .arg(appKey);
}

// Pattern groups/{id}/polls against groups/12/polls captures id = "12". Captures are collected
// aside and handed over only after a full match, so a failed try leaves params untouched.
bool StandServer::matches(const QStringList &pattern, const QStringList &path, QHash<QString, QString> *params)
{
    if (pattern.size() != path.size())
        return false;
    QHash<QString, QString> captured;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern.at(i);
        if (p.startsWith(u'{') && p.endsWith(u'}'))
            captured.insert(p.mid(1, p.size() - 2), path.at(i));
        else if (p != path.at(i))
            return false;
    }
    if (params)
        *params = captured;
    return true;
}

const StandServer::Route *StandServer::findRoute(const QString &method, const QStringList &path, QHash<QString, QString> *params) const
{
    // Literal segments beat captures: prefer the route with the fewest "{…}" segments.
    const Route *best = nullptr;
    int bestCaptures = INT_MAX;
    for (const Route &r : _routes) {
        QHash<QString, QString> p;
        if (r.method != method || !matches(r.segments, path, &p))
            continue;
        // For groups/mine, "/groups/mine" with 0 captures beats "/groups/{id}" with 1 in either
        // order of installation; on a tie the strict comparison keeps the route installed first.
        if (p.size() < bestCaptures) {
            best = &r;
            bestCaptures = static_cast<int>(p.size());
            if (params)
                *params = p;
        }
    }
    return best;
}

StandServer::Control *StandServer::findControl(const QString &method, const QStringList &path)
{
    // The first control that matches wins, in the order they were made, not the most literal one:
    // a control on "/groups/{id}" made before one on "/groups/5" rules both paths.
    for (Control &c : _controls)
        if (c.method == method && matches(c.segments, path, nullptr))
            return &c;
    return nullptr;
}

// Returning true claims the request; false, which only a websocket upgrade can give, refuses it
// and leads to missingHandler().
bool StandServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    StandRequest rec;
    rec.method = methodName(request.method());
    rec.rawPath = request.url().path(QUrl::FullyEncoded);
    rec.path = request.url().path(QUrl::FullyDecoded);
    rec.query = request.query();
    for (const auto &h : request.headers())
        rec.headers.insert(h.first.toLower(), h.second);
    rec.body = request.body();
    // Split before decoding so that an encoded "/" stays inside its segment.
    QStringList segments = split(rec.rawPath);
    // "/files/a%2Fb" gives two segments, files and a/b; splitting the decoded path would give
    // three.
    for (QString &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());

    // An upgrade settled here returns before the recording below, so it doesn't show in
    // requests().
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        const auto accept = _webSocketPaths.constFind(rec.path);
        if (accept != _webSocketPaths.cend())
            return (*accept)(request.url());
    }
    // The realtime endpoint: accept the upgrade; the socket arrives through newWebSocketConnection.
    if (segments.size() == 2 && segments.at(0) == u"app" && request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return segments.at(1) == _options.appKey;

    const Route *route = findRoute(rec.method, segments, &rec.params);
    Control *control = findControl(rec.method, segments);
    {
        QMutexLocker lock(&_recordLock);
        _recorded.append(rec);
    }
    // Emitted after the lock is let go, so a slot can call requests(), which takes the same lock.
    Q_EMIT requestRecorded(rec);

    // Comes after recording but before any handler, so a dropped post is seen in requests() yet
    // changes nothing in the world.
    if (control && control->drop) {
        socket->abort();
        return true;
    }
    StandResponse response;
    // A GET counts as a change too if handling it seeds the chats, so the state before the handler
    // is kept to compare.
    const bool seeded = _world.chatsSeeded();
    if (control && control->handler)
        response = (*control->handler)(rec);
    else if (route)
        response = route->handler(rec);
    else
        response = StandResponse::error(404, QStringLiteral("Not found: ") + rec.path);
    if ((rec.method != u"GET" && rec.method != u"HEAD") || seeded != _world.chatsSeeded())
        Q_EMIT worldChanged();
    const int delayMs = control ? control->delayMs : 0;
    // Made only when an answer will be written; a drop or a hang makes none. Shared because the
    // responder can only be moved, while the timer, the held entries and the worker path pass it
    // along.
    const auto responder = [&] { return std::make_shared<QHttpServerResponder>(makeResponder(request, socket)); };
    // The handler has run by now, so a held post has already taken effect while its client waits.
    // Only plain answers are held: drops, hangs and worker answers go their usual way.
    if (control && control->held && response.delivery == StandResponse::Delivery::Answer) {
        openAnswer();
        _held.append({control->method, control->segments, responder(), socket, response});
        // A client that gave up waits for nothing: its answer is no longer held back for it.
        connect(socket, &QAbstractSocket::disconnected, this, [this, gone = QPointer<QTcpSocket>(socket)] { forgetHeld(gone); },
                Qt::SingleShotConnection);
        return true;
    }
    switch (response.delivery) {
    case StandResponse::Delivery::Answer: deliver(responder(), socket, response, delayMs); break;
    case StandResponse::Delivery::Drop: socket->abort(); break;
    // Nothing is written; the socket closes with the client or with the server.
    case StandResponse::Delivery::Hang: break;
    case StandResponse::Delivery::Later: deliverLater(responder(), socket, std::move(response), delayMs); break;
    }
    return true;
}

void StandServer::deliver(const std::shared_ptr<QHttpServerResponder> &responder, QPointer<QTcpSocket> socket, const StandResponse &response,
                          int delayMs)
{
    if (delayMs <= 0) {
        respond(*responder, response);
        return;
    }
    openAnswer();
    QTimer::singleShot(delayMs, this, [this, responder, response, socket] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            respond(*responder, response);
        closeAnswer();
    });
}

void StandServer::deliverLater(const std::shared_ptr<QHttpServerResponder> &responder, QPointer<QTcpSocket> socket, StandResponse later,
                               int delayMs)
{
    openAnswer();
    const quint64 id = ++_nextLater;
    _laterResponders.insert(id, responder);
    // Only the work and plain values cross to the worker; the responder stays on this thread.
    _workers.start([this, id, work = std::move(later.work), socket, delayMs] {
        const StandResponse made = work();
        // Queued to this object, so the code inside runs on the server's thread, where the socket
        // and _laterResponders may be touched.
        QMetaObject::invokeMethod(this, [this, id, made, socket, delayMs] {
            const std::shared_ptr<QHttpServerResponder> responder = _laterResponders.take(id);
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                deliver(responder, socket, made, delayMs);
            // Closed after deliver(), which opens its own count for a delayed answer; the other
            // order could bring the count to 0 and signal idle too early.
            closeAnswer();
        }, Qt::QueuedConnection);
    });
}

void StandServer::closeAnswer()
{
    if (--_openAnswers == 0)
        Q_EMIT idle();
}

void StandServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Only a refused upgrade on a websocket endpoint comes here with its path.
    if (_webSocketPaths.contains(request.url().path())) {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::Unauthorized);
        return;
    }
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void StandServer::onWebSocket()
{
    while (hasPendingWebSocketConnections()) {
        QWebSocket *ws = nextPendingWebSocketConnection().release();
        // release() gave up the smart pointer's ownership; with the server as parent, a socket
        // still alive at the end is deleted with it.
        ws->setParent(this);
        if (const QString path = ws->requestUrl().path(); _webSocketPaths.contains(path)) {
            Q_EMIT webSocketAccepted(ws, path);
            continue;
        }
        const QString key = ws->requestUrl().path().section(u'/', -1);
        Q_EMIT webSocketOpened(ws, key);
    }
}
