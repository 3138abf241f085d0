#pragma once

#include "realtime/pusher_client.h"

class QWebSocket;

// The Pusher client over a QWebSocket. Before the link is established a failed socket is
// retried `retryCount` times, `retryGapMs` apart (at once for the close codes 4200-4299, never
// for 4000-4099), and then reported as a connection error; after it, any loss is reported as
// disconnected and the owner decides whether to reconnect.
class PusherSocketClient final : public PusherClient {
    Q_OBJECT
public:
    PusherSocketClient(PusherClientOptions options, Clock &clock, QObject *parent = nullptr);
    ~PusherSocketClient() override;

    void connectToServer() override;
    void disconnectFromServer() override;

protected:
    void sendFrame(const QByteArray &frame) override;
    void abortConnection(const QString &reason) override;

private:
    enum class State { Idle, Connecting, Established, Closed };

    void openSocket();
    void onSocketLost(QWebSocket *socket);
    void dropSocket();

    State _state = State::Idle;
    QWebSocket *_socket = nullptr;
    QString _lastError;
    int _tries = 0;
    std::unique_ptr<Clock::Timer> _retryTimer;
};
