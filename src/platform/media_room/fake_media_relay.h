#pragma once

#include "platform/media_room/media_room.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

class FakeMediaHub;

// One fake room member of this process, joined to the same room in other processes through the
// stand-in's /fake-media websocket: what the member publishes and the data it sends go out, and
// the members of other processes come into the hub as its remote participants (their tracks,
// their data, their leaving). A member the hub already holds as one of this process's own rooms
// is not taken from the relay, so two rooms of one process never see each other twice. Without
// a relay (no stand-in at that address, a refused socket) the room stays a room of this process
// alone. No pictures cross the relay: a member's published camera or screen shows here as a flat
// picture of the member's own colour. UI thread only.
class FakeMediaRelay : public QObject {
    Q_OBJECT
public:
    // `stand` is the stand-in's address as the room's url gives it ("fake://127.0.0.1:8787/…").
    FakeMediaRelay(FakeMediaHub &hub, const QUrl &stand, QString room, const QString &identity, const QString &name, QObject *parent = nullptr);
    ~FakeMediaRelay() override;

    void sendPublications(const QList<MediaTrackPublication> &publications);
    void sendData(const QByteArray &data);

    // The websocket address of the relay for a room's url, or empty when the url names no host.
    [[nodiscard]] static QUrl relayUrlOf(const QUrl &roomUrl, const QString &room, const QString &identity, const QString &name);
    // The colour of a relayed member's video: the same for one identity in every process, so
    // each side of a call can tell the other's picture apart from its own.
    [[nodiscard]] static QColor videoColourOf(const QString &identity);

private:
    void onFrame(const QString &text);
    void sendWhenOpen(const QJsonObject &frame);

    FakeMediaHub &_hub;
    QString _room;
    QWebSocket _socket;
    QList<QString> _pending; // frames written before the socket opened
    QStringList _joined;     // identities this relay brought into the hub
};
