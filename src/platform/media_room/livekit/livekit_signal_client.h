#pragma once

#include "core/async/clock.h"
#include "platform/media_room/livekit/livekit_signal_messages.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QWebSocket;

// The signalling connection of one LiveKit media room: a websocket to
// "<url>/rtc?access_token=…&auto_subscribe=1&protocol=7" carrying one binary protobuf frame per
// message. Requests go out through the methods below; each server message arrives as its own
// signal. Once joined it pings at the interval the server asked for on the clock it was given,
// and reports the connection lost when a ping goes unanswered for the server's timeout.
//
// The token travels in the url's query and is kept out of every log line and every reason this
// class gives: socket and server texts are scrubbed of it. A frame that does not parse, or
// carries a message this client does not handle, is logged and skipped; the socket stays.
// UI thread only.
class LiveKitSignalClient : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Joined, Closed };

    explicit LiveKitSignalClient(Clock &clock, QObject *parent = nullptr);
    ~LiveKitSignalClient() override;

    // The signalling url for a room server's `url` (ws:, wss:, http: or https:, with or without a
    // path prefix) and `token`.
    [[nodiscard]] static QUrl signalUrl(const QString &url, const QString &token, bool autoSubscribe = true);

    // Opens the socket and waits for the join; ends in joined() or failed(). A client joins once:
    // a rejoin takes a new one.
    void connectToRoom(const QString &url, const QString &token, bool autoSubscribe = true);
    // Says goodbye (a leave request) and closes the socket; no signal follows.
    void leave();

    // Requests go out on the open socket; before it opens or after it closed they are dropped
    // (the room sends its offer and tracks once joined, and again after a rejoin).
    void sendOffer(const LiveKitSessionDescription &offer);
    void sendAnswer(const LiveKitSessionDescription &answer);
    void sendTrickle(const LiveKitTrickle &candidate);
    void addTrack(const LiveKitAddTrack &track);
    void muteTrack(const QString &trackSid, bool muted);

    [[nodiscard]] State state() const { return _state; }
    // The room's token: the one given, or the newest the server refreshed it to (for a rejoin).
    [[nodiscard]] const QString &token() const { return _token; }
    // How long a join may take before it counts as failed.
    static constexpr qint64 kJoinTimeoutMs = 15000;

Q_SIGNALS:
    void joined(const LiveKitJoin &join);
    void answerReceived(const LiveKitSessionDescription &answer);
    void offerReceived(const LiveKitSessionDescription &offer);
    void trickleReceived(const LiveKitTrickle &candidate);
    void participantsUpdated(const LiveKitParticipantUpdate &update);
    void trackPublished(const LiveKitTrackPublished &published);
    void trackUnpublished(const QString &trackSid);
    // The server muted (or unmuted) one of this side's tracks.
    void muteRequested(const LiveKitMute &mute);
    // The server ends this side's session; the socket closes after it.
    void leaveRequested(const LiveKitLeave &leave);
    // token() holds a fresh token.
    void tokenRefreshed();
    void pongReceived(qint64 roundTripMs);
    // The join did not happen: refused (with the server's reason when it gave one), unreachable
    // or unanswered. "Could not join the room: …".
    void failed(const QString &reason);
    // After the join, the socket closed or the server stopped answering pings.
    void connectionLost(const QString &reason);

private:
    void onBinaryFrame(const QByteArray &frame);
    void dispatch(const LiveKitSignalResponse &response);
    void onJoined(const LiveKitJoin &join);
    void onSocketGone(const QString &socketError);
    void explainRefusal(const QString &socketError);
    void fail(const QString &reason);
    void loseConnection(const QString &reason);
    void send(const QByteArray &frame);
    void stopTimers();
    void closeSocket();
    [[nodiscard]] QString scrubbed(QString text) const;

    Clock &_clock;
    State _state = State::Idle;
    QString _url;
    QString _token;
    QWebSocket *_socket = nullptr;
    QNetworkAccessManager *_network = nullptr;
    bool _socketOpened = false;
    std::unique_ptr<Clock::Timer> _joinDeadline;
    std::unique_ptr<Clock::Timer> _pingTimer;
    std::unique_ptr<Clock::Timer> _pongDeadline;
    qint64 _lastPingMs = 0;
};
