#include "platform/media_room/livekit/livekit_signal_client.h"

#include "platform/media_room/livekit/livekit_signal_codec.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcLiveKitSignal, "corvessa.media.livekit")

namespace {

const QString kJoinFailurePrefix = QStringLiteral("Could not join the room: ");
const QString kLostPrefix = QStringLiteral("Lost the connection to the media server: ");
// What stands in for the token in any text that would otherwise carry it.
const QString kTokenMark = QStringLiteral("[token]");
// A refusal's explanation is one short line of the server's, not a page.
constexpr qsizetype kMaxReasonLength = 200;

// The same server's url with `path` and the scheme turned to `websocket` or plain http(s).
QUrl roomServerUrl(const QString &url, const QString &path, bool websocket)
{
    QUrl out(url.trimmed());
    const QString scheme = out.scheme().toLower();
    const bool secure = scheme == u"wss" || scheme == u"https";
    out.setScheme(websocket ? (secure ? QStringLiteral("wss") : QStringLiteral("ws")) : (secure ? QStringLiteral("https") : QStringLiteral("http")));
    QString prefix = out.path();
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    out.setPath(prefix + path);
    out.setQuery(QString());
    out.setFragment(QString());
    return out;
}

QUrlQuery joinQuery(const QString &token, bool autoSubscribe)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    query.addQueryItem(QStringLiteral("auto_subscribe"), autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("protocol"), QString::number(kLiveKitProtocolVersion));
    return query;
}

} // namespace

LiveKitSignalClient::LiveKitSignalClient(Clock &clock, QObject *parent) : QObject(parent), _clock(clock) {}

LiveKitSignalClient::~LiveKitSignalClient()
{
    closeSocket();
}

QUrl LiveKitSignalClient::signalUrl(const QString &url, const QString &token, bool autoSubscribe)
{
    QUrl out = roomServerUrl(url, QStringLiteral("/rtc"), true);
    out.setQuery(joinQuery(token, autoSubscribe));
    return out;
}

void LiveKitSignalClient::connectToRoom(const QString &url, const QString &token, bool autoSubscribe)
{
    if (_state != State::Idle)
        return;
    _state = State::Connecting;
    _url = url;
    _token = token;
    _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket *socket = _socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == _socket)
            _socketOpened = true;
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &frame) {
        if (socket == _socket)
            onBinaryFrame(frame);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [] {
        qCWarning(lcLiveKitSignal) << "Ignored a text frame on the signalling socket";
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        const QString error = socket->errorString();
        // Not every failure is followed by `disconnected`; handle it once, after the signal returned.
        QMetaObject::invokeMethod(this, [this, socket, error] {
            if (socket == _socket)
                onSocketGone(error);
        }, Qt::QueuedConnection);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != _socket)
            return;
        QString why = socket->closeReason();
        if (why.isEmpty() && socket->error() != QAbstractSocket::UnknownSocketError)
            why = socket->errorString();
        onSocketGone(why);
    });
    _joinDeadline = _clock.singleShot(kJoinTimeoutMs, this, [this] {
        if (_state == State::Connecting)
            fail(QStringLiteral("the media server did not answer in %1 s").arg(kJoinTimeoutMs / 1000));
    });
    socket->open(signalUrl(url, token, autoSubscribe));
}

void LiveKitSignalClient::leave()
{
    if (_state == State::Joined || _state == State::Connecting)
        send(LiveKitSignalCodec::leave(MediaDisconnectReason::ClientInitiated));
    _state = State::Closed;
    stopTimers();
    _socketOpened = false;
    if (!_socket)
        return;
    // Closed in order, so the leave request goes out before the close; gone once closed.
    QWebSocket *socket = std::exchange(_socket, nullptr);
    socket->disconnect(this);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void LiveKitSignalClient::sendOffer(const LiveKitSessionDescription &offer)
{
    send(LiveKitSignalCodec::offer(offer));
}

void LiveKitSignalClient::sendAnswer(const LiveKitSessionDescription &answer)
{
    send(LiveKitSignalCodec::answer(answer));
}

void LiveKitSignalClient::sendTrickle(const LiveKitTrickle &candidate)
{
    send(LiveKitSignalCodec::trickle(candidate));
}

void LiveKitSignalClient::addTrack(const LiveKitAddTrack &track)
{
    send(LiveKitSignalCodec::addTrack(track));
}

void LiveKitSignalClient::muteTrack(const QString &trackSid, bool muted)
{
    send(LiveKitSignalCodec::mute(trackSid, muted));
}

void LiveKitSignalClient::send(const QByteArray &frame)
{
    if (_socket && _socketOpened)
        _socket->sendBinaryMessage(frame);
}

void LiveKitSignalClient::onBinaryFrame(const QByteArray &frame)
{
    const std::optional<LiveKitSignalResponse> response = LiveKitSignalCodec::decodeResponse(frame);
    if (!response) {
        qCWarning(lcLiveKitSignal) << "Ignored a signalling frame that does not parse:" << frame.size() << "bytes";
        return;
    }
    dispatch(*response);
}

void LiveKitSignalClient::dispatch(const LiveKitSignalResponse &response)
{
    using Kind = LiveKitSignalResponse::Kind;
    switch (response.kind) {
    case Kind::Join: onJoined(std::get<LiveKitJoin>(response.payload)); return;
    case Kind::Answer: Q_EMIT answerReceived(std::get<LiveKitSessionDescription>(response.payload)); return;
    case Kind::Offer: Q_EMIT offerReceived(std::get<LiveKitSessionDescription>(response.payload)); return;
    case Kind::Trickle: Q_EMIT trickleReceived(std::get<LiveKitTrickle>(response.payload)); return;
    case Kind::Update: Q_EMIT participantsUpdated(std::get<LiveKitParticipantUpdate>(response.payload)); return;
    case Kind::TrackPublished: Q_EMIT trackPublished(std::get<LiveKitTrackPublished>(response.payload)); return;
    case Kind::TrackUnpublished: Q_EMIT trackUnpublished(std::get<QString>(response.payload)); return;
    case Kind::Mute: Q_EMIT muteRequested(std::get<LiveKitMute>(response.payload)); return;
    case Kind::Leave: {
        const auto leave = std::get<LiveKitLeave>(response.payload);
        qCInfo(lcLiveKitSignal) << "The media server ended the session:" << mediaDisconnectReasonName(leave.reason);
        _state = State::Closed;
        closeSocket();
        Q_EMIT leaveRequested(leave);
        return;
    }
    case Kind::RefreshToken:
        _token = std::get<QString>(response.payload);
        Q_EMIT tokenRefreshed();
        return;
    case Kind::Pong:
        _pongDeadline.reset();
        Q_EMIT pongReceived(_clock.nowMs() - _lastPingMs);
        return;
    case Kind::Unknown: qCInfo(lcLiveKitSignal) << "Ignored a signalling message this client does not handle"; return;
    }
}

void LiveKitSignalClient::onJoined(const LiveKitJoin &join)
{
    if (_state != State::Connecting) {
        qCWarning(lcLiveKitSignal) << "Ignored a second join answer";
        return;
    }
    _state = State::Joined;
    _joinDeadline.reset();
    qCInfo(lcLiveKitSignal) << "Joined media room" << join.roomName << "with" << join.otherParticipants.size() << "others";
    if (join.pingIntervalS > 0) {
        // A server that names no timeout still answers pings: two intervals without one is a loss.
        const int timeoutS = join.pingTimeoutS > 0 ? join.pingTimeoutS : 2 * join.pingIntervalS;
        _lastPingMs = _clock.nowMs();
        _pingTimer = _clock.repeating(qint64(join.pingIntervalS) * 1000, this, [this, timeoutS] {
            _lastPingMs = _clock.nowMs();
            send(LiveKitSignalCodec::ping(_lastPingMs));
            // The wait counts from the oldest unanswered ping: a stretch in which this side sent
            // none (its thread held up by other work) is no silence of the server's.
            if (!_pongDeadline)
                _pongDeadline = _clock.singleShot(qint64(timeoutS) * 1000, this, [this, timeoutS] {
                    loseConnection(QStringLiteral("no answer to pings for %1 s").arg(timeoutS));
                });
        });
    }
    Q_EMIT joined(join);
}

void LiveKitSignalClient::onSocketGone(const QString &socketError)
{
    switch (_state) {
    case State::Idle:
    case State::Closed: return;
    case State::Connecting:
        if (_socketOpened) {
            fail(QStringLiteral("the media server closed the connection"));
            return;
        }
        explainRefusal(socketError);
        return;
    case State::Joined: loseConnection(socketError.isEmpty() ? QStringLiteral("the connection closed") : socketError); return;
    }
}

// The websocket handshake tells no reason; the server's validate endpoint does, for the same token.
void LiveKitSignalClient::explainRefusal(const QString &socketError)
{
    closeSocket();
    if (!_network)
        _network = new QNetworkAccessManager(this);
    QUrl url = roomServerUrl(_url, QStringLiteral("/rtc/validate"), false);
    url.setQuery(joinQuery(_token, true));
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    QNetworkReply *reply = _network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, socketError] {
        reply->deleteLater();
        if (_state != State::Connecting)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString told = QString::fromUtf8(reply->readAll()).trimmed().section(u'\n', 0, 0).left(kMaxReasonLength);
        if (status >= 400 && !told.isEmpty())
            fail(told);
        else
            fail(socketError.isEmpty() ? QStringLiteral("the media server refused the connection") : socketError);
    });
}

void LiveKitSignalClient::fail(const QString &reason)
{
    const QString text = scrubbed(kJoinFailurePrefix + reason);
    qCWarning(lcLiveKitSignal).noquote() << text;
    _state = State::Closed;
    closeSocket();
    Q_EMIT failed(text);
}

void LiveKitSignalClient::loseConnection(const QString &reason)
{
    if (_state != State::Joined)
        return;
    const QString text = scrubbed(kLostPrefix + reason);
    qCWarning(lcLiveKitSignal).noquote() << text;
    _state = State::Closed;
    closeSocket();
    Q_EMIT connectionLost(text);
}

void LiveKitSignalClient::stopTimers()
{
    _joinDeadline.reset();
    _pingTimer.reset();
    _pongDeadline.reset();
}

void LiveKitSignalClient::closeSocket()
{
    stopTimers();
    _socketOpened = false;
    if (!_socket)
        return;
    QWebSocket *socket = std::exchange(_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QString LiveKitSignalClient::scrubbed(QString text) const
{
    if (_token.isEmpty())
        return text;
    text.replace(_token, kTokenMark);
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(_token)), kTokenMark);
    return text;
}
