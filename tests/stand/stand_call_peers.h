#pragma once

#include "stand_media_rooms.h"

#include <QMultiHash>
#include <QObject>

class QProcess;
class StandServer;

// The people the stand-in plays in real media rooms (`--media real`): each one a
// corvessa-stand-peer process, with its tone and its picture, joined to a call's room with its
// own pass, and stopped when that call ends or the stand-in goes. The program is the one named by
// CORVESSA_STAND_PEER, else the one beside this program.
class StandCallPeers : public QObject {
    Q_OBJECT
public:
    // The stand-in's, made at the first use.
    static StandCallPeers &of(StandServer &server);
    ~StandCallPeers() override;

    // Starts a peer in the room `pass` opens, for the call `sessionId`. Empty when it started,
    // else why not.
    QString join(qint64 sessionId, const StandMediaRoomPass &pass);
    // Stops the peers of the call `sessionId`.
    void leave(qint64 sessionId);

private:
    explicit StandCallPeers(StandServer &server);

    QMultiHash<qint64, QProcess *> _peers; // children, by call
};
