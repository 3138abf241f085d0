/*
 * Runs a Pusher client's link over one QWebSocket at a time. Text frames go to handleFrame, while
 * errors, closes and aborts all end in onSocketLost, which retries through the clock or emits
 * connectionError or disconnected, depending on _state. _socket names the live socket, so late
 * signals from an earlier one are ignored.
 */
#include "realtime/pusher_socket_client.h"

#include <QWebSocket>

PusherSocketClient::PusherSocketClient(PusherClientOptions options, Clock &clock, QObject *parent)
    : PusherClient(std::move(options), clock, parent)
{
    // An open socket still counts as Connecting; until this signal arrives, a loss is retried
    // instead of reported as disconnected.
    QObject::connect(this, &PusherClient::established, this, [this] { _state = State::Established; });
}

PusherSocketClient::~PusherSocketClient()
{
    dropSocket();
}

void PusherSocketClient::connectToServer()
{
    if (_state == State::Connecting || _state == State::Established)
        return;
    _state = State::Connecting;
    _tries = 0;
    openSocket();
}

void PusherSocketClient::disconnectFromServer()
{
    // Set before anything else: stopping the timer cannot recall a retry already queued on the
    // event loop, but that retry opens nothing once the state is not Connecting.
    _state = State::Closed;
    if (_retryTimer)
        _retryTimer->stop();
    resetSession();
    if (_socket)
        _socket->close(QWebSocketProtocol::CloseCodeNormal);
    dropSocket();
}

void PusherSocketClient::openSocket()
{
    ++_tries;
    _lastError.clear();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _socket = socket;
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == _socket)
            handleFrame(text.toUtf8());
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        _lastError = socket->errorString();
        // Not every failure is followed by `disconnected`; handle it once, after the signal returned.
        QMetaObject::invokeMethod(this, [this, socket] { onSocketLost(socket); }, Qt::QueuedConnection);
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketLost(socket); });
    socket->open(pusherConnectionUrl(options()));
}

void PusherSocketClient::onSocketLost(QWebSocket *socket)
{
    if (socket != _socket)
        return; // an earlier socket, or this loss was handled already
    // Read as a number: the service's own codes (4000 and up) lie outside the CloseCode enum's range.
    const int closeCode = socket->closeCode();
    // Codes below 4000 become 0: 4001 is passed on as it is, 1006 is reported as 0 with the
    // socket's error text.
    const int code = closeCode >= 4000 ? closeCode : 0;
    QString text;
    if (code != 0)
        text = QStringLiteral("WebSocket closed with code %1: %2").arg(code).arg(socket->closeReason());
    else if (!_lastError.isEmpty())
        text = QStringLiteral("WebSocket error: ") + _lastError;
    else
        text = QStringLiteral("WebSocket closed");
    // Dropped before any signal goes out, so a second notice of the same loss fails the identity
    // check above.
    dropSocket();
    resetSession();

    if (_state == State::Established) {
        _state = State::Closed;
        Q_EMIT disconnected(text, code);
        return;
    }
    if (_state != State::Connecting)
        return;
    // The server refuses these settings (4000-4099), or the budget is spent.
    if ((code >= 4000 && code <= 4099) || _tries >= options().retryCount) {
        _state = State::Closed;
        Q_EMIT connectionError(text, code);
        return;
    }
    const int gap = code >= 4200 && code <= 4299 ? 0 : options().retryGapMs;
    _retryTimer = clock().singleShot(gap, this, [this] {
        // Opened on the next turn: a socket failing at once must not re-arm this very timer.
        QMetaObject::invokeMethod(this, [this] {
            if (_state == State::Connecting)
                openSocket();
        }, Qt::QueuedConnection);
    });
}

void PusherSocketClient::dropSocket()
{
    if (!_socket)
        return;
    QWebSocket *socket = std::exchange(_socket, nullptr);
    // Deletion is deferred because this can run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->deleteLater();
}

void PusherSocketClient::sendFrame(const QByteArray &frame)
{
    if (_socket)
        _socket->sendTextMessage(QString::fromUtf8(frame));
}

void PusherSocketClient::abortConnection(const QString &reason)
{
    if (!_socket)
        return;
    // abort() may emit disconnected at once, which clears _socket; the local copy then makes the
    // call below a no-op instead of a second report.
    QWebSocket *socket = _socket;
    _lastError = reason;
    socket->abort();
    onSocketLost(socket);
}
