#include "stand_media_rooms.h"

#include "stand_server.h"

StandMediaRooms::StandMediaRooms(StandServer &server) : QObject(&server) {}

StandMediaRoomPass StandMediaRooms::passFor(StandServer &server, const QString &room, qint64 user, const QString &name)
{
    // The constructor makes the server its parent, so a direct child of this type is the
    // registration.
    if (const auto *real = server.findChild<StandMediaRooms *>(QString(), Qt::FindDirectChildrenOnly))
        return real->pass(room, QString::number(user), name);
    // The client's FakeMediaRoom reads its identity and name from the token.
    return {QStringLiteral("fake://127.0.0.1:%1/%2").arg(server.port()).arg(room), QStringLiteral("fake:%1:%2").arg(user).arg(name)};
}
