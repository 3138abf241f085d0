#pragma once

#include "log_capture.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "realtime/pusher_client.h"

#include <QJsonObject>
#include <QStringList>

// A network that tests switch on and off. Every switch is reported as a change (online reports alternate between wifi and
// ethernet, since the source drops a report equal to the last one).
class FakeNetwork {
public:
    void set(bool online)
    {
        _wifi = !_wifi;
        source.change({online ? (_wifi ? ConnectionKind::Wifi : ConnectionKind::Ethernet) : ConnectionKind::None});
    }
    // What later checks answer, without a change report.
    void setOnline(bool online) { source.setCurrent({online ? ConnectionKind::Wifi : ConnectionKind::None}); }

    FakeConnectivitySource source;

private:
    bool _wifi = false;
};

// A client without a socket: records what it was told and sent, and lets the test play the
// server's part.
class FakePusherClient final : public PusherClient {
    Q_OBJECT
public:
    using PusherClient::PusherClient;

    void connectToServer() override { ++connectCalls; }
    void disconnectFromServer() override
    {
        ++disconnectCalls;
        resetSession();
    }

    void establish(const QString &socketId = QStringLiteral("1.1"));
    void deliver(const QString &channel, const QString &event, const QJsonValue &data);
    void acknowledge(const QString &channel);
    void fail(const QString &text, int code = 0) { Q_EMIT connectionError(text, code); }
    void drop(const QString &reason, int code = 0)
    {
        resetSession();
        Q_EMIT disconnected(reason, code);
    }
    // The frames sent with `event` (e.g. "pusher:subscribe"), their data members.
    [[nodiscard]] QList<QJsonObject> sent(const QString &event) const;
    [[nodiscard]] QStringList subscribedChannels() const;

    int connectCalls = 0;
    int disconnectCalls = 0;
    QList<QJsonObject> frames;

protected:
    void sendFrame(const QByteArray &frame) override;
    void abortConnection(const QString &reason) override { drop(reason); }
};


// Runs `task` without waiting and sets `done` when it finished.
void startTracked(QCoro::Task<> task, bool &done);
