#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CallRepository;
class Clock;
class MediaRoom;
struct MediaParticipant;

// Switching a one-to-one voice call to video, for the in-call screen. A request and its answer
// travel twice, as call signals through the service and as data messages in the media room;
// whichever copy comes first acts and the state makes the later copy do nothing. The asking
// side waits (`awaitingResponse`) and turns its camera on when the other accepts; the asked
// side sees the request (`requester`) and accepts, turning its camera on, or declines. Only the
// peer of a one-to-one call can ask or answer, so they are named as this side shows them; the
// name a request carries counts only without one. Data
// messages are UTF-8, so names in any script arrive as they were written. Signal and data
// failures are only logged; a data message waits at most 2 s. UI thread; what `Deps` refers to
// outlives it.
class VideoUpgradeController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPublishLimitMs = 2'000;
    static inline const QByteArray kRequestPrefix = QByteArrayLiteral("VIDEO_UPGRADE_REQUEST:");
    static inline const QByteArray kAccepted = QByteArrayLiteral("VIDEO_UPGRADE_ACCEPTED");
    static inline const QByteArray kDeclined = QByteArrayLiteral("VIDEO_UPGRADE_DECLINED");

    struct Deps {
        CallRepository &repository;
        Clock &clock;
        qint64 sessionId = 0;
        // The name this side shows for the other party; empty when it has none.
        QString peerName;
        // Turns this side's camera on (the screen arms its renegotiation grace first); throws
        // when the camera cannot start.
        std::function<QCoro::Task<>()> enableCamera;
        // Toasts of the screen: info, warning, success, error.
        std::function<void(const QString &)> info;
        std::function<void(const QString &)> warning;
        std::function<void(const QString &)> success;
        std::function<void(const QString &)> error;
    };
    explicit VideoUpgradeController(Deps deps, QObject *parent = nullptr);

    // The room whose data messages carry the second copy, and through which this side's copies go.
    void setRoom(MediaRoom *room);

    // The name of the peer asking to switch to video; none while no request is pending.
    [[nodiscard]] const std::optional<QString> &requester() const { return _requester; }
    [[nodiscard]] bool awaitingResponse() const { return _awaitingResponse; }

    // This side asks, named `localName` ("Someone" when empty).
    void request(const QString &localName);
    void accept();
    void decline();

    // A call signal's payload, as the call manager hands it on; other types and sessions are ignored.
    void handleSignalPayload(const QJsonObject &payload);
    // A data message of the room and who sent it.
    void handleData(const QByteArray &data, const std::optional<MediaParticipant> &from);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runRequest(QString localName);
    QCoro::Task<> runAccept();
    QCoro::Task<> runDecline();
    QCoro::Task<> cameraOnAfterAccepted();
    QCoro::Task<> sendSignal(QString type, QString requesterName = {});
    QCoro::Task<> publish(QByteArray data);
    // Who asked or answered: the peer as this side names them, else `carried` (the name in the
    // signal or the room's name of the sender), else "Someone".
    [[nodiscard]] QString peerCalled(const QString &carried) const;

    Deps _deps;
    QPointer<MediaRoom> _room;
    QMetaObject::Connection _dataWatch;
    std::optional<QString> _requester;
    bool _awaitingResponse = false;
};
