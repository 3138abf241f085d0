/*
 * Runs one helper process for each person who joins a real media room, and stops those processes
 * when their call ends or the server goes away. join starts a process and files it under its
 * session; leave takes out that session's processes and stops them.
 */
#include "stand_call_peers.h"

#include "stand_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

QString standPeerProgram()
{
    const QString named = qEnvironmentVariable("CORVESSA_STAND_PEER");
    return named.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvessa-stand-peer")) : named;
}

// A peer asked to go gets a moment to leave its room in good order.
constexpr int kPeerStopMs = 3000;

void stopStandPeer(QProcess *peer)
{
    // Disconnecting first keeps the finished handler from touching the list and the process while
    // it is being stopped and deleted here. The two waits block for up to 3 seconds each.
    peer->disconnect();
    peer->terminate();
    if (!peer->waitForFinished(kPeerStopMs))
        peer->kill();
    peer->waitForFinished(kPeerStopMs);
    delete peer;
}

} // namespace

StandCallPeers::StandCallPeers(StandServer &server) : QObject(&server) {}

StandCallPeers::~StandCallPeers()
{
    for (QProcess *peer : std::as_const(_peers))
        stopStandPeer(peer);
}

StandCallPeers &StandCallPeers::of(StandServer &server)
{
    // The server owns the single instance as its child, created on first use.
    if (auto *peers = server.findChild<StandCallPeers *>(QString(), Qt::FindDirectChildrenOnly))
        return *peers;
    return *new StandCallPeers(server);
}

QString StandCallPeers::join(qint64 sessionId, const StandMediaRoomPass &pass)
{
    const QString program = standPeerProgram();
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("no media peer program at %1").arg(program);
    auto *peer = new QProcess(this);
    // Its output (what it hears and sees) goes beside the stand-in's own log.
    peer->setProcessChannelMode(QProcess::ForwardedChannels);
    peer->start(program, {QStringLiteral("--url"), pass.url, QStringLiteral("--token"), pass.token});
    if (!peer->waitForStarted()) {
        const QString why = peer->errorString();
        delete peer;
        return why;
    }
    // A session can hold several peers, so the handler removes this exact pair.
    _peers.insert(sessionId, peer);
    connect(peer, &QProcess::finished, this, [this, sessionId, peer] {
        _peers.remove(sessionId, peer);
        peer->deleteLater();
    });
    return {};
}

void StandCallPeers::leave(qint64 sessionId)
{
    const QList<QProcess *> peers = _peers.values(sessionId);
    _peers.remove(sessionId);
    for (QProcess *peer : peers)
        stopStandPeer(peer);
}
