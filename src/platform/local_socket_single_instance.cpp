/*
 * Lets one copy of the program own a local socket and later copies send it their arguments.
 * claim() probes the path: an answer means another copy runs, while silence lets it clear the path
 * and listen there. handOver() writes one line to the listening copy, whose acceptConnection()
 * parses it and emits argumentsReceived(). _server is set only after a successful listen, so it
 * marks the claim as held.
 */
#include "platform/local_socket_single_instance.h"

#include "core/logging/log_categories.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
constexpr int kConnectWaitMs = 500;
constexpr int kWriteWaitMs = 2000;
} // namespace

LocalSocketSingleInstance::LocalSocketSingleInstance(QString socketPath, QObject *parent)
    : SingleInstance(parent), _path(std::move(socketPath))
{
    if (_path.isEmpty())
        _path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/corvessa.instance");
}

LocalSocketSingleInstance::~LocalSocketSingleInstance()
{
    if (_server)
        _server->close();
}

bool LocalSocketSingleInstance::claim()
{
    // A repeated claim() by the holder must stop here: the probe below would reach its own server
    // and report another copy.
    if (_server)
        return true;
    {
        QLocalSocket probe;
        probe.connectToServer(_path);
        if (probe.waitForConnected(kConnectWaitMs))
            return false; // another copy answers
    }
    // Nobody answered: a socket file left there is from a copy that crashed.
    QLocalServer::removeServer(_path);
    auto *server = new QLocalServer(this);
    // Has to come before listen(), which creates the socket with these access rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_path)) {
        qCDebug(lcShell).noquote() << QStringLiteral("Single instance: cannot listen: ") + server->errorString();
        delete server;
        return false;
    }
    _server = server;
    connect(_server, &QLocalServer::newConnection, this, &LocalSocketSingleInstance::acceptConnection);
    return true;
}

bool LocalSocketSingleInstance::handOver(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    // Compact JSON holds no raw newline, since one inside an argument is escaped, so the first
    // newline ends the message.
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
    if (message.size() > kMaxMessage)
        return false;
    socket.write(message);
    const bool written = socket.waitForBytesWritten(kWriteWaitMs);
    socket.disconnectFromServer();
    return written;
}

void LocalSocketSingleInstance::acceptConnection()
{
    // Drains the queue, as several sockets may be waiting by the time this runs.
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage && !socket->canReadLine()) {
                socket->abort(); // no line within the limit: not one of ours
                return;
            }
            // A message may arrive in pieces; the bytes stay buffered until a later readyRead
            // brings the newline.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(kMaxMessage);
            socket->disconnectFromServer();
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (!doc.isArray())
                return;
            QStringList arguments;
            // Entries that are not texts are dropped: ["a", 1, "b"] is reported as a, b.
            for (const QJsonValue &value : doc.array())
                if (value.isString())
                    arguments << value.toString();
            Q_EMIT argumentsReceived(arguments);
        });
    }
}
