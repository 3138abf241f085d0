#pragma once

#include "stand_http.h"
#include "stand_world.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QHttpServerResponder;
class QTcpSocket;
class QWebSocket;

struct StandOptions {
    QString appKey = QStringLiteral("corvessa-local-key");
    QString appSecret = QStringLiteral("corvessa-local-secret");
    QString demoCode = QStringLiteral("123456");
    // Accepted by two-step verification's enable besides the current code of the secret.
    QString twoFactorCode = QStringLiteral("135790");
    // The password that turns two-step verification off and renews its recovery codes.
    QString demoPassword = QStringLiteral("corvessa-demo");
    bool openSignup = false; // a number that is no user's signs up instead of being refused
    // "fake": media rooms are the fake ones; "real": the media rooms' signalling is served at /rtc.
    QString media = QStringLiteral("fake");
};

// The stand-in service: the REST API under /api/v1, plus a websocket at /app/<key> that the
// realtime side fills, on loopback only. It records every request and lets a test override a
// route, delay an answer, fail with a status or drop the connection.
class StandServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<StandResponse(const StandRequest &)>;

    explicit StandServer(StandOptions options = {}, QObject *parent = nullptr);
    ~StandServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    [[nodiscard]] quint16 port() const { return _port; }
    [[nodiscard]] QString origin() const;       // "http://127.0.0.1:<port>"
    [[nodiscard]] QString apiBaseUrl() const;   // origin + "/api/v1"
    [[nodiscard]] const StandOptions &options() const { return _options; }
    [[nodiscard]] StandWorld &world() { return _world; }

    // Registers a route. `pattern` is a path under the origin with "{name}" captures, e.g.
    // "/api/v1/conversations/{id}/messages". The last registration of a method+pattern wins
    // (capture names aside); the modules themselves may not register one twice.
    void route(const QString &method, const QString &pattern, Handler handler);
    // Shorthand for routes under /api/v1.
    void api(const QString &method, const QString &pattern, Handler handler);
    // A websocket endpoint at `path` besides the realtime one: `accept` reads the upgrade
    // request's url and takes it or not (a refusal is answered 401); taken sockets arrive
    // through webSocketAccepted.
    void acceptWebSockets(const QString &path, std::function<bool(const QUrl &)> accept);
    [[nodiscard]] bool servesWebSockets(const QString &path) const { return _webSocketPaths.contains(path); }

    // Test controls, keyed by method and path pattern (same form as route()).
    void overrideRoute(const QString &method, const QString &pattern, Handler handler);
    void failWith(const QString &method, const QString &pattern, int status, const QJsonObject &body = {});
    void delay(const QString &method, const QString &pattern, int ms);
    void dropConnection(const QString &method, const QString &pattern);
    // Holds the route's answers back until releaseHeld(), so that a test decides when they
    // arrive (a page that must come after a measurement) instead of waiting for a time.
    void hold(const QString &method, const QString &pattern);
    // Writes the route's held answers in the order they were asked for; later ones go at once.
    void releaseHeld(const QString &method, const QString &pattern);
    // Ends every control; answers still held are written first.
    void clearOverrides();

    [[nodiscard]] QList<StandRequest> requests() const;
    [[nodiscard]] QList<StandRequest> requestsTo(const QString &method, const QString &path) const;
    void clearRequests();

    // Idle: no answer is being made or held back (by delay() or hold(), or a Later answer still
    // at work).
    // A hung request does not count: it is never answered. Tests wait for this, not for a time.
    [[nodiscard]] bool isIdle() const { return _openAnswers == 0; }

    // Pushes a .env file's text that points the program at this server.
    [[nodiscard]] QString envFileText() const;
    // The same for a stand-in on `port` with `appKey` (one running as its own process).
    [[nodiscard]] static QString envFileText(quint16 port, const QString &appKey);

Q_SIGNALS:
    void requestRecorded(const StandRequest &request);
    void webSocketOpened(QWebSocket *socket, const QString &appKey);
    void webSocketAccepted(QWebSocket *socket, const QString &path);
    // After a request that may have changed the world (any but GET and HEAD, or the first look
    // that seeded the chats), and after a control command typed on the input.
    void worldChanged();
    // The last open answer was written or given up (see isIdle()).
    void idle();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QString method;
        QStringList segments;
        Handler handler;
    };
    struct Control {
        QString method;
        QStringList segments;
        std::optional<Handler> handler;
        int delayMs = 0;
        bool drop = false;
        bool held = false;
    };
    struct HeldAnswer {
        QString method;
        QStringList segments; // of the control that holds it
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        StandResponse response;
    };

    static bool matches(const QStringList &pattern, const QStringList &path, QHash<QString, QString> *params);
    const Route *findRoute(const QString &method, const QStringList &path, QHash<QString, QString> *params) const;
    Control *findControl(const QString &method, const QStringList &path);
    Control &controlFor(const QString &method, const QString &pattern);
    void onWebSocket();
    // Writes `response` now, or after `delayMs` when the socket is still there then.
    void deliver(const std::shared_ptr<QHttpServerResponder> &responder, QPointer<QTcpSocket> socket, const StandResponse &response, int delayMs);
    // Makes a Later answer on a worker and delivers it back on this thread.
    void deliverLater(const std::shared_ptr<QHttpServerResponder> &responder, QPointer<QTcpSocket> socket, StandResponse later, int delayMs);
    void openAnswer() { ++_openAnswers; }
    void closeAnswer();
    // Writes the answers held by the control of `method` and `segments`, oldest first.
    void writeHeld(const QString &method, const QStringList &segments);
    // Drops the answers held for `socket` (gone by now) and for sockets already deleted.
    void forgetHeld(const QPointer<QTcpSocket> &socket);

    StandOptions _options;
    StandWorld _world;
    quint16 _port = 0;
    QList<Route> _routes;
    bool _installingModules = false;
    QList<Control> _controls;
    QHash<QString, std::function<bool(const QUrl &)>> _webSocketPaths;
    mutable QMutex _recordLock;
    QList<StandRequest> _recorded;
    int _openAnswers = 0;
    // Later answers are made here; the destructor waits for them, so none outlives the server.
    QThreadPool _workers;
    quint64 _nextLater = 0;
    QHash<quint64, std::shared_ptr<QHttpServerResponder>> _laterResponders;
    QList<HeldAnswer> _held;
};

// Route modules register themselves so each feature's endpoints sit in their own file:
//   static StandRouteModule auth([](StandServer &s) { s.api("POST", "/auth/phone", …); });
struct StandRouteModule {
    explicit StandRouteModule(void (*install)(StandServer &));
};
