#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>

class QWebSocket;
class StandServer;

// The meeting point of fake media rooms in different processes: websockets at /fake-media, one
// per member of a room ("?room=call_501&identity=7&name=Ama"). A newcomer is told who is there
// (with their published tracks), the others are told of the newcomer, and what a member sends
// (its published tracks, data messages) goes to every other member of its room under the
// identity it joined with, never one it claims. A closed socket is a member leaving. JSON text
// frames, no media.
class StandFakeMediaRelay : public QObject {
    Q_OBJECT
public:
    explicit StandFakeMediaRelay(StandServer &server);

    static StandFakeMediaRelay *of(StandServer &server);

    // Who is in `room` now, by identity.
    [[nodiscard]] QStringList members(const QString &room) const;

private:
    struct Member {
        QWebSocket *socket = nullptr;
        QString identity;
        QString name;
        QJsonArray publications; // [{"source": "camera", "muted": false}, …]
    };

    void onOpened(QWebSocket *socket);
    void onFrame(QWebSocket *socket, const QString &text);
    void onClosed(QWebSocket *socket);
    Member *memberOf(QWebSocket *socket, QString *room = nullptr);
    // Sends `frame` to every member of `room` but `except`.
    void tellOthers(const QString &room, const QWebSocket *except, const QJsonObject &frame);

    QHash<QString, QList<Member>> _rooms;
};
