#pragma once

#include "stand_livekit_token.h"
#include "stand_media_rooms.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

class QWebSocket;
class StandServer;

namespace corvessa::livekit {
class ParticipantInfo;
class SignalRequest;
class SignalResponse;
class TrackInfo;
} // namespace corvessa::livekit

// The media rooms' signalling server of `corvessa-stand --media real`: LiveKit's protocol on
// websockets at /rtc. It checks the access token in the url (a refused one is explained at
// /rtc/validate), keeps rooms of participants, answers a join with the room, the participant,
// the others already there and the ICE servers, tells the others of every arrival, published
// track, mute, withdrawn track and departure, answers pings, and refreshes the token after the join. Media and
// data travel through each room's StandMediaForwarder. The stand-in's calls and lives take
// their rooms from here: a pass is "ws://127.0.0.1:<port>" and a token for the room.
class StandLiveKit : public StandMediaRooms {
    Q_OBJECT
public:
    explicit StandLiveKit(StandServer &server);
    ~StandLiveKit() override;

    // The one serving on `server`; none when the stand-in runs with fake media rooms.
    static StandLiveKit *of(StandServer &server);

    [[nodiscard]] const StandLiveKitTokens &tokens() const { return _tokens; }
    // A token for `identity` to join `room`.
    [[nodiscard]] QString token(const QString &room, const QString &identity, const QString &name, qint64 validForSeconds = 3600) const;

    // The keepalive the join answer asks of clients, in seconds.
    void setPing(int intervalS, int timeoutS)
    {
        _pingIntervalS = intervalS;
        _pingTimeoutS = timeoutS;
    }
    // Pongs stop (or resume), as a server that hangs would.
    void setAnswersPings(bool answers) { _answersPings = answers; }

    // The identities in `room`, in the order they joined.
    [[nodiscard]] QStringList participants(const QString &room) const;
    // What `identity`'s connections sent, one line per request ("offer", "trickle subscriber",
    // "add_track microphone", "mute TR_1 on", "ping", "leave", "unreadable").
    [[nodiscard]] QStringList requestsOf(const QString &identity) const { return _requests.value(identity); }
    // Closes the socket of `identity` in `room` without a word, as a network drop would.
    // False when no such participant is connected.
    bool dropSocket(const QString &room, const QString &identity);
    // Sends `frame` as it is to `identity` in `room` (a cut or unknown one, to try a client).
    bool sendFrame(const QString &room, const QString &identity, const QByteArray &frame);
    // Joins of `room` are turned away with `reason`, as a server that cannot take them (full,
    // draining, unreachable behind a proxy): only the next one when `once`, else every one until
    // allowJoins. A refused client hears the reason at /rtc/validate.
    void refuseJoins(const QString &room, const QString &reason, bool once);
    void allowJoins(const QString &room);
    // Why the last join with `token` was refused, for /rtc/validate; empty when it is welcome.
    [[nodiscard]] QString explainRefusal(const QString &token);
    // Ends `room` for good: everyone in it is told to leave with the protocol's DisconnectReason
    // by its name ("SERVER_SHUTDOWN"), without a rejoin, and their sockets close. False when
    // nobody is in it or the reason is unknown.
    bool closeRoom(const QString &room, const QString &reason);
    // The server takes `identity`'s track of `source` ("camera", "microphone") off `room`: the
    // owner is told it was unpublished and the others see it gone. False when there is no such
    // track.
    bool unpublishTrack(const QString &room, const QString &identity, const QString &source);
    // The next `count` packets of each track forwarded to `identity` in `room` are lost, as on a
    // congested network. False when no such participant is connected.
    bool losePackets(const QString &room, const QString &identity, int count);
    // How often `identity` in `room` asked for a keyframe of a track it receives.
    [[nodiscard]] int keyframeRequestsFrom(const QString &room, const QString &identity) const;

Q_SIGNALS:
    void requestReceived(const QString &identity, const QString &request);

protected:
    [[nodiscard]] StandMediaRoomPass pass(const QString &room, const QString &identity, const QString &name) const override;

private:
    struct Participant;
    struct Room;

    // Whether a websocket with `token` may join; a refusal meant for one join is spent here.
    [[nodiscard]] bool admits(const QString &token);
    [[nodiscard]] QString refusalOf(const QString &token) const;
    void onSocket(QWebSocket *socket);
    void onFrame(QWebSocket *socket, const QByteArray &frame);
    void handle(Room &room, Participant &participant, const corvessa::livekit::SignalRequest &request);
    void depart(QWebSocket *socket);
    void record(const QString &identity, const QString &request);
    void publishTrack(Room &room, Participant &participant, const corvessa::livekit::SignalRequest &request);
    void setMuted(Room &room, Participant &participant, const QString &trackSid, bool muted);
    // The tracks an earlier offer of `participant` sent and `sdp` no longer sends are withdrawn.
    void withdrawUnsent(Room &room, Participant &participant, const QString &sdp);
    // Sends `participant` (as it is now) to everyone else in `room`.
    void tellOthers(const Room &room, const Participant &participant, bool departed = false) const;
    static void send(QWebSocket *socket, const corvessa::livekit::SignalResponse &response);
    static void fillInfo(corvessa::livekit::ParticipantInfo *info, const Participant &participant);
    [[nodiscard]] std::pair<Room *, Participant *> find(QWebSocket *socket);
    [[nodiscard]] QWebSocket *socketOf(const QString &room, const QString &identity) const;

    StandServer &_server;
    StandLiveKitTokens _tokens;
    QHash<QString, Room> _rooms;
    QHash<QString, QStringList> _requests;
    int _pingIntervalS = 5;
    int _pingTimeoutS = 15;
    bool _answersPings = true;
    struct Refusal {
        QString reason;
        bool once = false;
    };
    QHash<QString, Refusal> _refusedRooms;   // room → why its joins are turned away
    QHash<QString, QString> _spentRefusals;  // token → why its one refused join was turned away
    quint32 _nextSid = 1;
};
