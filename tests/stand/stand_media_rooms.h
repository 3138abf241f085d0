#pragma once

#include <QObject>
#include <QString>

class StandServer;

// What lets a user into a media room: the address the client's MediaRoomFactory opens and the
// token it presents there.
struct StandMediaRoomPass {
    QString url;
    QString token;
};

// The media rooms behind the stand-in's calls and lives. By default they are fake:// rooms, which
// the clients' fake media rooms play (meeting at /fake-media when they run in separate programs);
// a real media server of the stand-in (`--media real`) registers itself as one of these, and
// then every call and live is a room of its own, reached over WebRTC.
class StandMediaRooms : public QObject {
    Q_OBJECT
public:
    // The pass of `user` (shown as `name`) into `room`, from the media server serving `server`.
    [[nodiscard]] static StandMediaRoomPass passFor(StandServer &server, const QString &room, qint64 user, const QString &name);

protected:
    explicit StandMediaRooms(StandServer &server);

    [[nodiscard]] virtual StandMediaRoomPass pass(const QString &room, const QString &identity, const QString &name) const = 0;
};
