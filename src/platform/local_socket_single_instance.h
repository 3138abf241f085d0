#pragma once

#include "platform/single_instance.h"

class QLocalServer;

// Single instance over a local socket in the user's private runtime directory. Only this user
// can connect; a hand-over is one JSON array of texts ended by a newline, at most kMaxMessage
// bytes. claim() and handOver() block briefly (bounded waits on the socket, no event loop) and
// are meant for start-up, before the UI exists.
class LocalSocketSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessage = 64 * 1024;

    // `socketPath` empty: "corvessa.instance" in the runtime directory.
    explicit LocalSocketSingleInstance(QString socketPath = {}, QObject *parent = nullptr);
    ~LocalSocketSingleInstance() override;

    bool claim() override;
    bool handOver(const QStringList &arguments) override;

    [[nodiscard]] const QString &socketPath() const { return _path; }

private:
    void acceptConnection();

    QString _path;
    QLocalServer *_server = nullptr;
};
