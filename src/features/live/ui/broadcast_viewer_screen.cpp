/*
 * Runs the page on which a viewer watches one live, from joining its media room to leaving it.
 * Room signals, the realtime end event and the status poll change a few state members; refresh()
 * reads them through face() and sets up the child widgets, and paintEvent draws the rest.
 * runConnect hands a joined room to adoptRoom, a lost host or connection leads to
 * confirmStillLiveOrEnd, and the end of the live to handleStreamEnded. Coroutines hold a QPointer
 * to the page and test it after their awaits, because the page can go away meanwhile.
 */
#include "features/live/ui/broadcast_viewer_screen.h"

#include "core/async/launch.h"
#include "features/live/live_broadcast_repository.h"
#include "features/live/live_broadcast_room_realtime.h"
#include "features/live/live_json.h"
#include "features/live/live_room_exit.h"
#include "features/live/ui/broadcast_video_view.h"
#include "features/live/ui/live_lobby_style.h"
#include "features/live/ui/live_round_button.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLiveViewer, "corvessa.live.viewer")

namespace {

// The channel name carries no broadcast id, so the listener compares the id in the payload with
// its own.
const QString kViewerEndedChannel = QStringLiteral("live-broadcasts");
const QString kViewerEndedEvent = QStringLiteral("LiveBroadcastEnded");

// Takes a JSON string as it is and passes other values through liveJsonText. Where that gives
// nothing the result is an empty string, so the access data is filled in even when a key is
// missing.
QString viewerTextOf(const QJsonObject &joinData, const char *key)
{
    const QJsonValue value = joinData.value(QLatin1String(key));
    return value.isString() ? value.toString() : liveJsonText(value).value_or(QString());
}

QString viewerTrackKindName(MediaTrackKind kind)
{
    switch (kind) {
    case MediaTrackKind::Audio:
        return QStringLiteral("audio");
    case MediaTrackKind::Video:
        return QStringLiteral("video");
    case MediaTrackKind::Data:
        return QStringLiteral("data");
    }
    // Reached for a value outside the three enumerators; the switch has no default, which lets the
    // compiler warn when a kind is added.
    return QStringLiteral("unknown");
}

// The chat panel's colours, after the theme.
struct ViewerChatStyle {
    QColor panel;
    QColor border;
    QColor text;
    QColor secondary;
    QColor field;

    static ViewerChatStyle of(bool dark)
    {
        if (dark)
            return {QColor(0x1A, 0x1C, 0x21), QColor(0x2C, 0x30, 0x38), QColor(0xF2, 0xF3, 0xF5), QColor(0x9A, 0xA0, 0xAB), QColor(0x26, 0x29, 0x30)};
        return {QColor(Qt::white), QColor(0xE3, 0xE5, 0xE9), QColor(0x16, 0x18, 0x1D), QColor(0x6B, 0x71, 0x7C), QColor(0xF1, 0xF2, 0xF4)};
    }
};

} // namespace

// Builds the widgets, sizes the page to its window and starts the first connect. Widgets created
// here without a parent get one when a layout or the scroll area takes them.
BroadcastViewerScreen::BroadcastViewerScreen(QWidget *window, Deps deps, qint64 broadcastId, const QJsonObject &joinData, bool dark)
    : NavigatorSurface(window), _deps(std::move(deps)), _broadcastId(broadcastId),
      _access{viewerTextOf(joinData, "room_name"), viewerTextOf(joinData, "token"), viewerTextOf(joinData, "websocket_url")}, _dark(dark),
      _video(new BroadcastVideoView(this)), _badge(new QLabel(QStringLiteral("●  LIVE"), this)),
      _back(new LiveRoundButton(40, paintLiveBackGlyph, this)),
      _fullScreenButton(new LiveRoundButton(40, [](QPainter &p, const QRectF &box, const QColor &c) { paintLiveFullScreenGlyph(p, box, c, false); }, this)),
      _errorBox(new QWidget(this)), _errorLabel(new QLabel), _retry(new QPushButton(QStringLiteral("Retry"))), _chatPanel(new QWidget(this)),
      _input(new QLineEdit), _send(new QToolButton)
{
    setObjectName(QStringLiteral("BroadcastViewerScreen"));
    // Tells Qt that the page covers its own pixels. paintEvent fills the video area with black and
    // the chat panel covers the remainder, so a change to either must leave no gap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    _badge->setObjectName(QStringLiteral("liveBadge"));
    _badge->setFont(DesktopTypography::sansFont(700, 12));
    _badge->setStyleSheet(QStringLiteral("QLabel { background: #E53935; color: white; border-radius: 6px; padding: 3px 9px; }"));
    _badge->adjustSize();
    _back->setToolTip(QStringLiteral("Back"));
    _fullScreenButton->setToolTip(QStringLiteral("Full screen"));
    connect(_back, &QAbstractButton::clicked, this, &BroadcastViewerScreen::closeScreen);
    connect(_fullScreenButton, &QAbstractButton::clicked, this, [this] {
        _fullScreen = !_fullScreen;
        // The new state is captured by value, so the glyph keeps the direction it was given
        // whenever the button repaints.
        static_cast<LiveRoundButton *>(_fullScreenButton)->setGlyph([exit = _fullScreen](QPainter &p, const QRectF &box, const QColor &c) {
            paintLiveFullScreenGlyph(p, box, c, exit);
        });
        _fullScreenButton->setToolTip(_fullScreen ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen"));
        // Full screen gives the whole window to the video.
        _chatPanel->setVisible(!_fullScreen);
        // Has to follow the change of the panel's visibility, since videoArea() derives the
        // video's width from it.
        layoutChildren();
        update();
    });

    // The error view: the words (long ones scroll) and "Retry".
    auto *errorColumn = new QVBoxLayout(_errorBox);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->setSpacing(16);
    auto *errorIcon = new QLabel;
    errorIcon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::errorOutline, 48, QColor(0xEF, 0x53, 0x50), 2.0));
    errorIcon->setAlignment(Qt::AlignCenter);
    _errorLabel->setObjectName(QStringLiteral("liveViewerError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _errorLabel->setFont(DesktopTypography::sansFont(400, 14));
    _errorLabel->setStyleSheet(QStringLiteral("QLabel { color: rgba(255,255,255,220); background: transparent; }"));
    auto *errorScroll = new QScrollArea;
    errorScroll->setWidget(_errorLabel);
    // Lets the label take the scroll area's width, so a long error wraps and scrolls vertically;
    // the horizontal bar is switched off.
    errorScroll->setWidgetResizable(true);
    errorScroll->setFrameShape(QFrame::NoFrame);
    errorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _retry->setObjectName(QStringLiteral("liveViewerRetry"));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setFixedHeight(36);
    _retry->setFont(DesktopTypography::sansFont(600, 14));
    _retry->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border: none; border-radius: 18px; padding: 0 22px; }"));
    // Retry starts a fresh numbered attempt with the same access data; runConnect clears the old
    // error first.
    connect(_retry, &QPushButton::clicked, this, &BroadcastViewerScreen::connectToRoom);
    errorColumn->addWidget(errorIcon);
    errorColumn->addWidget(errorScroll, 1);
    errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);

    // The chat panel: a header, the body and the input.
    const ViewerChatStyle chat = ViewerChatStyle::of(_dark);
    _chatPanel->setObjectName(QStringLiteral("liveViewerChat"));
    _chatPanel->setAttribute(Qt::WA_StyledBackground);
    _chatPanel->setStyleSheet(QStringLiteral("#liveViewerChat { background: %1; border-left: 1px solid %2; }").arg(chat.panel.name(), chat.border.name()));
    auto *chatColumn = new QVBoxLayout(_chatPanel);
    // The one-pixel left margin keeps the panel's children off its left border.
    chatColumn->setContentsMargins(1, 0, 0, 0);
    chatColumn->setSpacing(0);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("liveViewerChatHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#liveViewerChatHeader { border-bottom: 1px solid %1; }").arg(chat.border.name()));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    headerRow->setSpacing(10);
    auto *chatIcon = new QLabel;
    chatIcon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::chatBubble, 20, chat.text, 2.0));
    auto *chatTitle = new QLabel(QStringLiteral("Live Chat"));
    chatTitle->setFont(DesktopTypography::sansFont(600, 16));
    chatTitle->setStyleSheet(QStringLiteral("color: %1;").arg(chat.text.name()));
    headerRow->addWidget(chatIcon);
    headerRow->addWidget(chatTitle, 1);
    auto *body = new QLabel(QStringLiteral("Chat messages will appear here"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setFont(DesktopTypography::sansFont(400, 14));
    body->setStyleSheet(QStringLiteral("color: %1;").arg(chat.secondary.name()));
    auto *inputRow = new QWidget;
    auto *inputLine = new QHBoxLayout(inputRow);
    inputLine->setContentsMargins(12, 12, 12, 12);
    inputLine->setSpacing(8);
    _input->setObjectName(QStringLiteral("liveViewerChatInput"));
    _input->setPlaceholderText(QStringLiteral("Type a message..."));
    _input->setFont(DesktopTypography::sansFont(400, 14));
    _input->setFixedHeight(40);
    _input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 20px; padding: 0 14px; }")
                              .arg(chat.field.name(), chat.text.name()));
    connect(_input, &QLineEdit::returnPressed, this, &BroadcastViewerScreen::sendChatMessage);
    auto *send = static_cast<QToolButton *>(_send);
    send->setObjectName(QStringLiteral("liveViewerSend"));
    send->setToolTip(QStringLiteral("Send"));
    send->setCursor(Qt::PointingHandCursor);
    send->setFixedSize(40, 40);
    send->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::send, 20, Qt::white, 2.0)));
    send->setStyleSheet(QStringLiteral("QToolButton { background: #E53935; border: none; border-radius: 20px; }"));
    connect(_send, &QAbstractButton::clicked, this, &BroadcastViewerScreen::sendChatMessage);
    inputLine->addWidget(_input, 1);
    inputLine->addWidget(_send);
    chatColumn->addWidget(header);
    chatColumn->addWidget(body, 1);
    chatColumn->addWidget(inputRow);

    // The page has no layout tying it to the window, so it watches the window's resize events in
    // eventFilter and takes the present size itself just below.
    window->installEventFilter(this);
    setGeometry(window->rect());
    refresh();
    connectToRoom();
    // The ended listener and the status poll start once the page is on screen.
    QMetaObject::invokeMethod(this, &BroadcastViewerScreen::attachEndedListener, Qt::QueuedConnection);
}

BroadcastViewerScreen::~BroadcastViewerScreen()
{
    // Covers a page destroyed without closeScreen. After a normal close the _released flag turns
    // this into a no-op.
    releaseOnClose();
}

void BroadcastViewerScreen::dismiss()
{
    closeScreen();
}

// The order of the tests is the priority of the states. Connecting hides everything else, and an
// ended live wins over reconnecting, which in turn hides an error. With none of those three set,
// an empty _shownSid gives waiting and a set one gives video; an error is what remains.
BroadcastViewerScreen::Face BroadcastViewerScreen::face() const
{
    if (_connecting)
        return Face::connecting;
    if (_ended)
        return Face::ended;
    if (_reconnecting)
        return Face::reconnecting;
    if (!_error && _shownSid.isEmpty())
        return Face::waiting;
    if (!_error)
        return Face::video;
    return Face::error;
}

void BroadcastViewerScreen::connectToRoom()
{
    launchGuarded(runConnect(), QStringLiteral("Live viewer connect"));
}

MediaConnectOptions BroadcastViewerScreen::connectOptions(QList<MediaIceServer> iceServers) const
{
    // A viewer publishes nothing and takes every track the room offers.
    return MediaConnectOptions{.iceServers = std::move(iceServers), .autoSubscribe = true, .publishMicrophone = false, .publishCamera = false};
}

// Makes one connect attempt under its own number. After an await it goes on only if the page is
// open and the number is still the latest. If attempt 1 times out, the counter goes to 2 and Retry
// makes it 3; when attempt 1 resumes at last, 1 differs from 3 and its result is dropped.
QCoro::Task<> BroadcastViewerScreen::runConnect()
{
    QPointer<BroadcastViewerScreen> self(this);
    const int attempt = ++_attempt;
    _connecting = true;
    _error.reset();
    refresh();
    // A copy in the coroutine's frame: it is used across awaits, during which the page and its
    // _access may be destroyed.
    const LiveRoomAccess access = _access;
    qCDebug(lcLiveViewer).noquote() << access.logLine();
    try {
        // A fault in the access data is thrown into the catch below, so it reaches the error view
        // the same way as a failed connect.
        if (const std::optional<QString> fault = access.fault())
            throw CorvessaException(*fault);
        std::unique_ptr<MediaRoom> room = _deps.openRoom(access.url);
        QList<MediaIceServer> iceServers = co_await _deps.iceServers();
        if (!self || self->isClosed() || attempt != self->_attempt)
            co_return;
        // The limit bumps the attempt, so a connect that completes after it is no one's.
        self->_connectLimit = self->_deps.clock.singleShot(kConnectLimitMs, self, [this, attempt, url = access.url] {
            if (attempt != _attempt || isClosed())
                return;
            // Raised before the failure is shown, so that the connect still in progress finds
            // itself out of date when it resumes.
            ++_attempt;
            failAttempt(QStringLiteral("Exception: Connection timeout. LiveKit server may be unreachable at ") + url);
        });
        MediaRoom &connecting = *room;
        // Named before the await: GCC 12 destroys the temporaries of a co_await expression twice.
        MediaConnectOptions options = connectOptions(std::move(iceServers));
        co_await connecting.connect(access.url, access.token, options);
        // This room did connect, but too late or for a closed page. It is handed to leaveLiveRoom
        // instead of being adopted.
        if (!self || self->isClosed() || attempt != self->_attempt) {
            leaveLiveRoom(std::move(room));
            co_return;
        }
        // The limit has to be lifted once the connect succeeds; otherwise it would later find the
        // attempt number unchanged and report a timeout over a working room.
        self->_connectLimit.reset();
        self->adoptRoom(std::move(room));
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        // A failure of an outdated attempt is dropped silently, since the screen now belongs to a
        // newer attempt or to the timeout's message.
        if (self && !self->isClosed() && attempt == self->_attempt) {
            self->_connectLimit.reset();
            self->failAttempt(failure);
        }
    }
}

// Callers check first that the attempt is current. Clearing _connecting matters as much as setting
// the error, because face() would otherwise go on showing the spinner.
void BroadcastViewerScreen::failAttempt(const QString &failure)
{
    _connecting = false;
    _error = liveViewerConnectErrorText(failure, _access.url);
    refresh();
}

// Takes ownership of a connected room. Any earlier room is left first, and the signals are wired
// before the first look at the participants. All connections have this page as receiver, which is
// what lets leaveRoom cut them with a single disconnect.
void BroadcastViewerScreen::adoptRoom(std::unique_ptr<MediaRoom> room)
{
    leaveRoom();
    _room = std::move(room);
    MediaRoom *r = _room.get();
    connect(r, &MediaRoom::changed, this, &BroadcastViewerScreen::onRoomChanged);
    connect(r, &MediaRoom::disconnected, this, &BroadcastViewerScreen::onRoomDisconnected);
    connect(r, &MediaRoom::reconnecting, this, [this] {
        if (!alive())
            return;
        _reconnecting = true;
        refresh();
    });
    connect(r, &MediaRoom::reconnected, this, [this] {
        if (alive())
            clearReconnecting();
    });
    connect(r, &MediaRoom::participantConnected, this, &BroadcastViewerScreen::onParticipantConnected);
    connect(r, &MediaRoom::participantDisconnected, this, &BroadcastViewerScreen::onParticipantDisconnected);
    connect(r, &MediaRoom::trackPublished, this, [this](const MediaParticipant &, const MediaTrackPublication &publication) {
        if (isClosed())
            return;
        qCDebug(lcLiveViewer).noquote() << QStringLiteral("📹 Track published: ") + viewerTrackKindName(publication.kind) + QStringLiteral(", subscribed: ") +
                                              (publication.subscribed ? QStringLiteral("true") : QStringLiteral("false"));
        refresh();
    });
    connect(r, &MediaRoom::trackSubscribed, this, [this] {
        if (!isClosed())
            refresh();
    });
    _connecting = false;
    // Participants who were in the room before the signals were connected are picked up by this
    // direct call; there may be no later signal to announce them.
    onRoomChanged();
}

// Treats the first remote participant as the host. With somebody there, the page shows them and
// cancels a pending absence check. With nobody there, it depends on _hostSeen: a host seen earlier
// may have dropped out, while a host not yet seen leaves the page waiting.
void BroadcastViewerScreen::onRoomChanged()
{
    if (!alive() || !_room)
        return;
    const QList<MediaParticipant> remotes = _room->remoteParticipants();
    if (!remotes.isEmpty()) {
        _shownSid = remotes.constFirst().sid;
        _hostSeen = true;
        _hostAbsent.reset();
        _reconnecting = false;
    } else if (_hostSeen) {
        onHostPossiblyAbsent();
        return;
    } else {
        _shownSid.clear();
    }
    refresh();
}

void BroadcastViewerScreen::onParticipantConnected(const MediaParticipant &participant)
{
    if (!alive())
        return;
    // The newcomer becomes the one shown, whoever was shown before, and the absence check is
    // called off.
    _shownSid = participant.sid;
    _hostSeen = true;
    _reconnecting = false;
    _hostAbsent.reset();
    qCDebug(lcLiveViewer).noquote() << QStringLiteral("📹 Broadcaster connected: ") + participant.identity + QStringLiteral(", tracks: ") +
                                          QString::number(participant.publications.size());
    refresh();
}

void BroadcastViewerScreen::onParticipantDisconnected(const MediaParticipant &participant)
{
    // Just the shown participant's departure counts: if A is shown and B leaves, nothing happens.
    // Once _shownSid has been cleared, a late event for the same host doesn't start the wait
    // again.
    if (alive() && !_shownSid.isEmpty() && participant.sid == _shownSid)
        onHostPossiblyAbsent();
}

// Sorts disconnects by what they prove. A leave by this client needs no reaction, and a deleted
// room, a server shutdown or a removal is taken as the end of the live. Other reasons may be a
// network drop, so the page shows reconnecting and asks the service.
void BroadcastViewerScreen::onRoomDisconnected(MediaDisconnectReason reason)
{
    if (!alive())
        return;
    switch (reason) {
    case MediaDisconnectReason::ClientInitiated:
        return;
    case MediaDisconnectReason::RoomDeleted:
    case MediaDisconnectReason::ServerShutdown:
    case MediaDisconnectReason::ParticipantRemoved:
        handleStreamEnded();
        return;
    default:
        _reconnecting = true;
        refresh();
        launchGuarded(confirmStillLiveOrEnd(), QStringLiteral("Live viewer status check"));
    }
}

// Shows reconnecting at once but gives the host kHostAbsentMs to come back before the service is
// asked. A participant turning up in that time resets the timer. Calling this again replaces the
// timer, so the wait starts over.
void BroadcastViewerScreen::onHostPossiblyAbsent()
{
    if (!alive())
        return;
    _reconnecting = true;
    _shownSid.clear();
    refresh();
    // While the media connection itself recovers, its own events say how it ends.
    if (_room && _room->state() == MediaRoomState::Reconnecting)
        return;
    _hostAbsent = _deps.clock.singleShot(kHostAbsentMs, this, [this] {
        if (alive())
            launchGuarded(confirmStillLiveOrEnd(), QStringLiteral("Live viewer status check"));
    });
}

// Decides between ending and recovering. A reported status other than "live" ends the page; a
// missing status or a failed request proves nothing, so the code goes on and tries to rejoin a
// disconnected room.
QCoro::Task<> BroadcastViewerScreen::confirmStillLiveOrEnd()
{
    if (!alive())
        co_return;
    QPointer<BroadcastViewerScreen> self(this);
    try {
        const QJsonObject stats = co_await _deps.repository.getBroadcastStats(_broadcastId);
        if (!self || !self->alive())
            co_return;
        const std::optional<QString> status = liveJsonText(stats.value(QLatin1String("status")));
        if (status && *status != u"live") {
            self->handleStreamEnded();
            co_return;
        }
    } catch (...) {
        // The next poll or room event asks again.
    }
    if (!self || !self->alive())
        co_return;
    // A QPointer, because the awaits below give the page time to leave and release this room.
    QPointer<MediaRoom> room = self->_room.get();
    if (room && room->state() == MediaRoomState::Disconnected && !self->_access.url.isEmpty() && !self->_access.token.isEmpty()) {
        const LiveRoomAccess access = self->_access;
        try {
            QList<MediaIceServer> iceServers = co_await self->_deps.iceServers();
            if (!self || !self->alive() || !room)
                co_return;
            MediaConnectOptions options = self->connectOptions(std::move(iceServers));
            // Reconnects the same MediaRoom object rather than opening another, so the signal
            // connections made in adoptRoom stay in force.
            co_await room->connect(access.url, access.token, options);
        } catch (...) {
            // Reconnecting stays on screen until the host, the room or the end is heard of.
        }
    }
    // A joined but empty room isn't enough to drop the reconnecting view; somebody has to be in
    // it.
    if (self && self->alive() && self->_room && !self->_room->remoteParticipants().isEmpty())
        self->clearReconnecting();
}

// Cancels the pending absence check even when the reconnecting view is already gone. Afterwards,
// with no error set, face() gives video if _shownSid is still set and waiting if it was cleared.
void BroadcastViewerScreen::clearReconnecting()
{
    _hostAbsent.reset();
    if (!alive() || !_reconnecting)
        return;
    _reconnecting = false;
    refresh();
}

void BroadcastViewerScreen::attachEndedListener()
{
    // This call was queued by the constructor, so the page may have been closed before it runs.
    if (isClosed())
        return;
    launchGuarded(_deps.pusher.connect(), QStringLiteral("Live viewer realtime connect"));
    // Kept as a member because removeListener needs the same callback again. A payload that can't
    // be decoded, or one without an integer id, is ignored; on the page of broadcast 7, an event
    // for 9 does nothing.
    _endedListener = pusherCallback(this, [this](const QJsonValue &data) {
        const std::optional<QJsonObject> payload = decodePusherPayload(data);
        if (!payload)
            return;
        const std::optional<qint64> id = liveJsonInteger(payload->value(QLatin1String("id")));
        if (id && *id == _broadcastId)
            handleStreamEnded();
    });
    _deps.pusher.listen(kViewerEndedChannel, kViewerEndedEvent, _endedListener);
    startStatsPolling();
}

// The poll backs up the realtime event: if that is missed, the end is still noticed at a later
// tick. Resetting the timer stops it.
void BroadcastViewerScreen::startStatsPolling()
{
    _statsTimer = _deps.clock.repeating(kStatusPollMs, this, [this] { launchGuarded(pollStatus(), QStringLiteral("Live viewer status poll")); });
}

QCoro::Task<> BroadcastViewerScreen::pollStatus()
{
    if (!alive())
        co_return;
    QPointer<BroadcastViewerScreen> self(this);
    QJsonObject stats;
    try {
        stats = co_await _deps.repository.getBroadcastStats(_broadcastId);
    } catch (...) {
        co_return; // the next tick tries again
    }
    // An empty answer says nothing about the live, and neither does one without a status, so the
    // page stays as it is in both cases.
    if (!self || !self->alive() || stats.isEmpty())
        co_return;
    const std::optional<QString> status = liveJsonText(stats.value(QLatin1String("status")));
    if (status && *status != u"live")
        self->handleStreamEnded();
}

// Puts the page into its final state. The poll and the absence check stop first, then the room is
// left, the lobby is told and the ended view appears. The page stays up for kLeaveDelayMs so the
// notice can be read, then closes itself.
void BroadcastViewerScreen::handleStreamEnded()
{
    if (!alive())
        return;
    _ended = true;
    _statsTimer.reset();
    _hostAbsent.reset();
    leaveRoom();
    // The callback is optional. It runs in the middle of this method, which goes on to use
    // members, so it must not delete the page.
    if (_deps.broadcastsChanged)
        _deps.broadcastsChanged();
    _shownSid.clear();
    _reconnecting = false;
    refresh();
    SnackbarHelper::showInfo(this, QStringLiteral("This live has ended"));
    _leaveTimer = _deps.clock.singleShot(kLeaveDelayMs, this, [this] { closeScreen(); });
}

// Surrounding spaces are cut off: "  hi " is sent as "hi", and a message of spaces alone is not
// sent.
void BroadcastViewerScreen::sendChatMessage()
{
    const QString text = _input->text().trimmed();
    if (text.isEmpty())
        return;
    launchGuarded(runSend(text), QStringLiteral("Live viewer chat"));
}

// The text is taken by value because the caller's string is gone by the time the request
// completes. The input is cleared after success; on failure the words stay there to be sent again.
QCoro::Task<> BroadcastViewerScreen::runSend(QString text)
{
    QPointer<BroadcastViewerScreen> self(this);
    try {
        co_await _deps.repository.sendChatMessage(_broadcastId, text);
        if (self && !self->isClosed())
            self->_input->clear();
    } catch (...) {
        if (self && !self->isClosed())
            SnackbarHelper::showError(self, QStringLiteral("Failed to send message: ") + describeException(std::current_exception()));
    }
}

// Does nothing without a room. The order matters: signals are cut first, then the video view takes
// its sink off while the room still exists, and last the ownership passes to leaveLiveRoom.
void BroadcastViewerScreen::leaveRoom()
{
    if (!_room)
        return;
    // Our own leave is no news to this page.
    QObject::disconnect(_room.get(), nullptr, this, nullptr);
    _video->follow(nullptr, {});
    leaveLiveRoom(std::move(_room));
}

// The common way out for the back button, dismiss() and the delayed leave after an end. A page
// already closed ignores the call.
void BroadcastViewerScreen::closeScreen()
{
    if (isClosed())
        return;
    releaseOnClose();
    markClosed();
}

// Stops the timers, the listener and the room, once, whether closeScreen or the destructor gets
// here first. The timers go before the room, so none is left to act on a page that has let go of
// it.
void BroadcastViewerScreen::releaseOnClose()
{
    if (_released)
        return;
    _released = true;
    _statsTimer.reset();
    _hostAbsent.reset();
    _connectLimit.reset();
    _leaveTimer.reset();
    // The pusher is not owned by the page, so the callback has to be taken out explicitly. It is
    // empty if the page closed before attachEndedListener ran.
    if (_endedListener)
        _deps.pusher.removeListener(kViewerEndedChannel, kViewerEndedEvent, _endedListener);
    _endedListener.reset();
    leaveRoom();
}

// isVisibleTo(this) gives the panel's own setting even while the page itself is not yet shown, as
// during construction. If the panel were 300 wide, a page of 1000 would leave 700 for the video; a
// page narrower than the panel gives zero, not a negative width.
QRect BroadcastViewerScreen::videoArea() const
{
    return _chatPanel->isVisibleTo(this) ? QRect(0, 0, std::max(0, width() - kChatPanelWidth), height()) : rect();
}

// Brings the widgets in line with the state; call it after changing anything face() reads. Outside
// the video face the view is told to follow nobody, which takes its sink off the room.
void BroadcastViewerScreen::refresh()
{
    const Face now = face();
    _video->setVisible(now == Face::video);
    _video->follow(now == Face::video ? _room.get() : nullptr, now == Face::video ? _shownSid : QString());
    _errorBox->setVisible(now == Face::error);
    _errorLabel->setText(_error.value_or(QString()));
    // The badge stays on while waiting or reconnecting, as the live itself is still taken to be
    // running.
    _badge->setVisible(!_connecting && !_error && !_ended);
    layoutChildren();
    update();
}

void BroadcastViewerScreen::layoutChildren()
{
    const QRect area = videoArea();
    // QRect::right() is the last column inside the rectangle, hence the plus one: an area 700 wide
    // ends at 699 and the panel starts at 700. In full screen the hidden panel lands just past the
    // page's right edge.
    _chatPanel->setGeometry(area.right() + 1, 0, kChatPanelWidth, height());
    _video->setGeometry(area);
    _errorBox->setGeometry(area.adjusted(40, 80, -40, -40));
    _back->move(area.left() + 16, 16);
    _fullScreenButton->move(area.right() - 16 - _fullScreenButton->width(), 16);
    _badge->move(area.left() + 16, 16 + _back->height() + 12);
    // Raised after placing, so the video and the error box, which share this area, don't cover the
    // controls.
    _back->raise();
    _fullScreenButton->raise();
    _badge->raise();
}

// Draws the faces that have no widget of their own. The icon's box ends at the centre line, the
// first line of text starts 14 pixels below it and the second 42 below.
void BroadcastViewerScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = videoArea();
    p.fillRect(area, Qt::black);
    const QColor white(255, 255, 255, 230);
    const QColor muted(255, 255, 255, 150);
    const QPointF centre = QRectF(area).center();
    const QRectF icon(centre.x() - 28, centre.y() - 56, 56, 56);
    const QRectF line(area.left(), centre.y() + 14, area.width(), 24);
    const QRectF second(area.left(), centre.y() + 42, area.width(), 22);
    auto words = [&p, &line, &second](const QString &first, const QColor &firstColour, const QString &next, const QColor &nextColour) {
        p.setFont(DesktopTypography::sansFont(600, 16));
        p.setPen(firstColour);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, first);
        if (!next.isEmpty()) {
            p.setFont(DesktopTypography::sansFont(400, 14));
            p.setPen(nextColour);
            p.drawText(second, Qt::AlignHCenter | Qt::AlignTop, next);
        }
    };
    auto spinner = [&p, &icon] {
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // This starts at 90 degrees, the top, and covers 270, leaving a quarter open. The arc is
        // the same at each paint.
        p.drawArc(icon.adjusted(8, 8, -8, -8), 90 * 16, 270 * 16);
    };
    switch (face()) {
    case Face::connecting:
        spinner();
        words(QStringLiteral("Connecting to broadcast..."), white, {}, muted);
        break;
    case Face::ended:
        ShellGlyphs::paint(p, ShellGlyph::videoCamera, icon, muted);
        p.setPen(QPen(muted, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(icon.topLeft() + QPointF(6, 6), icon.bottomRight() - QPointF(6, 6));
        words(QStringLiteral("This live has ended"), white, QStringLiteral("Leaving…"), muted);
        break;
    case Face::reconnecting:
        spinner();
        words(QStringLiteral("Reconnecting…"), white, QStringLiteral("Stream connection dropped — trying again"), muted);
        break;
    case Face::waiting:
        paintLiveTvGlyph(p, icon, muted);
        words(QStringLiteral("Waiting for stream..."), white, {}, muted);
        break;
    // These two faces are shown by child widgets, the video view and the error box, so the black
    // background is enough here.
    case Face::video:
    case Face::error:
        break;
    }
}

// Follows the window's size. The event is passed on to the base class in either case, so this
// filter doesn't swallow the window's own resize.
bool BroadcastViewerScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return NavigatorSurface::eventFilter(watched, event);
}

// Also reached through the setGeometry in eventFilter, which is how a resized window ends up
// moving the children.
void BroadcastViewerScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorSurface::resizeEvent(event);
    layoutChildren();
}
