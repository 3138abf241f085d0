/*
 * Runs the in-window surface of a call, from the ring stage with Accept and Decline to the
 * connected call with its video tiles and control row. The first show enters openOnce(), which
 * takes over or creates the media room; connectRoom() then works through microphone, credentials,
 * connect and registration with the call service. Room signals, manager callbacks and clicks
 * change the state fields and end in rebuild(), which derives the widgets' look and visibility
 * from them and lays them out. A call ends through hangUp() or handleEndedByManager(), which set
 * `_ending`, while minimizeCall() hands the room to the service. These paths meet in closeScreen()
 * and releaseOnClose(), which runs its body once. Coroutines hold a QPointer to the screen,
 * because it can be destroyed while they wait.
 */
#include "features/calls/ui/live_kit_call_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/calls/call_duration_format.h"
#include "features/calls/call_manager.h"
#include "features/calls/call_repository.h"
#include "features/calls/live_kit_call_service.h"
#include "features/calls/ui/audio_output_picker.h"
#include "features/calls/ui/call_control_button.h"
#include "features/calls/ui/call_rating_sheet.h"
#include "features/calls/ui/call_video_tile.h"
#include "features/calls/ui/screen_share_picker.h"
#include "features/calls/ui/video_upgrade_banner.h"
#include "features/calls/ui/video_upgrade_controller.h"
#include "platform/media_room/media_room_factory.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_microphone_permission.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCallScreen, "corvessa.calls.screen")

namespace {

// The dark call background, the same in both window themes.
const QColor kCallScreenBackground(0x0B, 0x14, 0x1A);
// Pixels between two neighbouring buttons of the control row.
constexpr int kCallControlGap = 16;
// The grid's margins keep it clear of the title, which ends at 12 + 32 = 44 px, and of the control
// row, whose top edge is 32 + 56 = 88 px above the bottom.
constexpr int kCallGridTop = 56;
constexpr int kCallGridBottom = 120;
constexpr int kCallGridSide = 12;
constexpr int kCallGridGap = 8;

// Why a call whose media room dropped by itself (the media server went away, the network with it)
// cannot go on.
const QString kCallServerLost = QStringLiteral("Could not reach the call server. Check your internet connection.");

// A room left on purpose (by this side, or closed by the service with the call) is no failure:
// the call's own end tells what happened.
bool callScreenRoomWasLost(MediaDisconnectReason reason)
{
    return reason != MediaDisconnectReason::ClientInitiated && reason != MediaDisconnectReason::ParticipantRemoved
           && reason != MediaDisconnectReason::RoomDeleted;
}

// The caller's messages from the call manager that mean the call is over.
bool callScreenMessageEndsCall(const QString &message)
{
    // Case and outer blanks do not count, but the listed texts must match as a whole: " No Answer
    // " ends the call, "no answer yet" does not. The last test leaves out the apostrophe after
    // "couldn", so a straight and a curly one both match.
    const QString words = message.trimmed().toLower();
    static const QStringList endings = {QStringLiteral("call declined"), QStringLiteral("no answer"), QStringLiteral("the call ended"),
                                        QStringLiteral("call ended"), QStringLiteral("call ended.")};
    return endings.contains(words) || (words.contains(u"couldn") && words.contains(u"take the call"));
}

// Tells the publications that start the renegotiation grace, camera and screen share, from the
// others, such as a microphone.
bool callScreenIsVideoSource(MediaTrackSource source)
{
    return source == MediaTrackSource::Camera || source == MediaTrackSource::ScreenShare;
}

// Builds a white label that lets the mouse through, so text lying over a tile or a button never
// takes its clicks. The parent owns it.
QLabel *callScreenLabel(QWidget *parent, int pixelSize, bool semiBold)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(semiBold ? QFont::DemiBold : QFont::Normal);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The fade from transparent to 85 % black under the control row, over any video.
class CallControlShade final : public QWidget {
public:
    explicit CallControlShade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        // 217 of 255 is the 85 % at the bottom edge.
        shade.setColorAt(1, QColor(0, 0, 0, 217));
        p.fillRect(rect(), shade);
    }
};

// The camera of a screen already closed cannot be switched on.
QCoro::Task<> callScreenGone()
{
    // The co_return below makes this function a coroutine, so the exception travels in the task
    // and comes out where the caller awaits it, not at the call itself.
    throw CorvessaException(QStringLiteral("The call screen is closed"));
    co_return;
}

} // namespace

// Builds the widgets and their connections only; no room is touched before the first show. The
// initialisers read `_in`, since `inputs` has been moved from by then. `_errorText`, `_retry` and
// `_videoUpgrade` stay null until the body creates them, so rebuild() must not run before that.
LiveKitCallScreen::LiveKitCallScreen(QWidget *window, Deps deps, LiveKitCallScreenInputs inputs)
    : NavigatorSurface(window), _deps(std::move(deps)), _in(std::move(inputs)), _cameraOff(!_in.isVideoCall), _remoteTile(new CallVideoTile(this)),
      _selfTile(new CallVideoTile(this)), _title(callScreenLabel(this, 16, true)), _name(callScreenLabel(this, 22, true)),
      _status(callScreenLabel(this, 15, false)), _errorText(nullptr), _errorBox(new QWidget(this)), _minimize(new CallControlButton(this, 40)),
      _microphone(new CallControlButton(this)), _audioOutput(new CallControlButton(this)), _camera(new CallControlButton(this)),
      _screenShare(new CallControlButton(this)),
      _hangUp(new CallControlButton(this)), _retry(nullptr), _shade(new CallControlShade(this)), _ringKind(callScreenLabel(this, 15, false)),
      _ringProgress(callScreenLabel(this, 15, false)), _videoUpgrade(nullptr), _videoBanner(new VideoUpgradeBanner(this)),
      _videoWaiting(callScreenLabel(this, 14, false)), _accept(new CallControlButton(this, 72)), _decline(new CallControlButton(this, 72))
{
    setObjectName(QStringLiteral("LiveKitCallScreen"));
    // Qt does not clear the background of an opaque widget, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    _remoteTile->setObjectName(QStringLiteral("remoteTile"));
    _remoteTile->setDiscRadius(90);
    _remoteTile->setFallbackInitial(QStringLiteral("U"));
    _selfTile->setObjectName(QStringLiteral("selfTile"));
    _selfTile->setRounded(true);
    _selfTile->setShowsVideo(true);
    _selfTile->hide();
    _name->setAlignment(Qt::AlignCenter);
    _status->setAlignment(Qt::AlignCenter);
    _title->setText(_in.peerName.value_or(QStringLiteral("Group call")));
    _name->setText(_in.peerName.value_or(QStringLiteral("Unknown")));

    _errorBox->setObjectName(QStringLiteral("callErrorBox"));
    // The id selector keeps the red background to the box itself, so it does not spread to the
    // label and the button inside.
    _errorBox->setStyleSheet(QStringLiteral("#callErrorBox { background: #7F1D1D; border-radius: 10px; }"));
    auto *errorRow = new QHBoxLayout(_errorBox);
    errorRow->setContentsMargins(14, 8, 8, 8);
    _errorText = callScreenLabel(_errorBox, 14, false);
    _errorText->setWordWrap(true);
    auto *retry = new QPushButton(QStringLiteral("Retry"), _errorBox);
    retry->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,40); border: none; border-radius: 6px; padding: 6px 12px; }"
                                        "QPushButton:disabled { color: rgba(255,255,255,110); }"));
    connect(retry, &QPushButton::clicked, this, &LiveKitCallScreen::retryConnect);
    _retry = retry;
    errorRow->addWidget(_errorText, 1);
    errorRow->addWidget(retry);
    _errorBox->hide();

    _minimize->setLook(CallControlButton::Glyph::Minimize, QColor(255, 255, 255, 30));
    _minimize->setToolTip(QStringLiteral("Minimize call"));
    _minimize->hide(); // until the room is connected
    connect(_minimize, &QAbstractButton::clicked, this, &LiveKitCallScreen::minimizeCall);
    _hangUp->setLook(CallControlButton::Glyph::EndCall, CallControlButton::kRed);
    connect(_microphone, &QAbstractButton::clicked, this, &LiveKitCallScreen::toggleMute);
    connect(_camera, &QAbstractButton::clicked, this, &LiveKitCallScreen::toggleVideo);
    connect(_hangUp, &QAbstractButton::clicked, this, &LiveKitCallScreen::hangUp);
    _audioOutput->setLook(CallControlButton::Glyph::Speaker, CallControlButton::kGrey);
    _audioOutput->setToolTip(QStringLiteral("Audio output"));
    connect(_audioOutput, &QAbstractButton::clicked, this, &LiveKitCallScreen::showAudioOutputPicker);
    _screenShare->setToolTip(QStringLiteral("Share screen"));
    connect(_screenShare, &QAbstractButton::clicked, this, &LiveKitCallScreen::toggleScreenShare);
    _screenShare->hide();

    // A ringing call is not connecting yet. acceptIncomingCall() sets `_connecting` again once the
    // accept has gone through.
    _awaitingAccept = _in.awaitingAccept;
    if (_awaitingAccept)
        _connecting = false;
    _ringKind->setAlignment(Qt::AlignCenter);
    _ringKind->setText(_in.isVideoCall ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call"));
    _ringProgress->setAlignment(Qt::AlignCenter);
    _ringProgress->setText(QStringLiteral("Connecting…"));
    _accept->setLook(_in.isVideoCall ? CallControlButton::Glyph::Camera : CallControlButton::Glyph::Phone, CallControlButton::kGreen);
    _accept->setCaption(QStringLiteral("Accept"));
    _decline->setLook(CallControlButton::Glyph::EndCall, CallControlButton::kRed);
    _decline->setCaption(QStringLiteral("Decline"));
    connect(_accept, &QAbstractButton::clicked, this, &LiveKitCallScreen::acceptIncomingCall);
    connect(_decline, &QAbstractButton::clicked, this, &LiveKitCallScreen::declineIncomingCall);

    // The controller's callbacks can arrive after the screen has closed or been destroyed. `toast`
    // wraps a snackbar function so that its text is dropped in that case.
    QPointer<LiveKitCallScreen> toasts(this);
    const auto toast = [toasts](void (*show)(QWidget *, const QString &)) {
        return [toasts, show](const QString &text) {
            if (toasts && toasts->alive())
                show(toasts, text);
        };
    };
    // The controller runs the switch from voice to video and reaches the screen only through these
    // callbacks. With the screen gone, `enableCamera` returns a task that throws, so the
    // controller sees a failure and not a camera that seems to be on.
    _videoUpgrade = new VideoUpgradeController(
        VideoUpgradeController::Deps{
            .repository = _deps.repository,
            .clock = _deps.clock,
            .sessionId = _in.sessionId,
            .peerName = _in.peerName.value_or(QString()),
            .enableCamera = [toasts]() { return toasts ? toasts->enableCameraForVideoUpgrade() : callScreenGone(); },
            .info = toast(&SnackbarHelper::showInfo),
            .warning = toast(&SnackbarHelper::showWarning),
            .success = toast([](QWidget *context, const QString &text) { SnackbarHelper::showSuccess(context, text); }),
            .error = toast(&SnackbarHelper::showError),
        },
        this);
    // The banner, the waiting line and the hourglass on the camera button all depend on the
    // controller's state, so a change there needs a full rebuild.
    connect(_videoUpgrade, &VideoUpgradeController::changed, this, &LiveKitCallScreen::rebuild);
    _videoBanner->hide();
    connect(_videoBanner->acceptButton(), &QPushButton::clicked, _videoUpgrade, &VideoUpgradeController::accept);
    connect(_videoBanner->declineButton(), &QPushButton::clicked, _videoUpgrade, &VideoUpgradeController::decline);
    _videoWaiting->setObjectName(QStringLiteral("videoWaiting"));
    _videoWaiting->setAlignment(Qt::AlignCenter);
    _videoWaiting->setText(QStringLiteral("Waiting for video response…"));
    _videoWaiting->hide();

    // A child widget gets no event when its parent is resized; the filter lets eventFilter()
    // stretch the screen to the window.
    window->installEventFilter(this);
    setGeometry(window->rect());
    rebuild();
}

LiveKitCallScreen::~LiveKitCallScreen()
{
    // Covers a screen destroyed without closeScreen(). After a normal close this call returns at
    // once, because `_closedDown` is already set.
    releaseOnClose();
}

void LiveKitCallScreen::dismiss()
{
    // Going back from the ring screen declines the call; from the call screen it only closes.
    if (_awaitingAccept && !_ending)
        declineIncomingCall();
    else
        closeScreen();
}

// The test used by callbacks and coroutines before they touch the screen. releaseOnClose() sets
// `_closedDown` before closeScreen() marks the surface closed, so anything arriving during the
// release is refused too.
bool LiveKitCallScreen::alive() const
{
    return !isClosed() && !_closedDown;
}

bool LiveKitCallScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return NavigatorSurface::eventFilter(watched, event);
}

// Opens the call on the first show only. A screen hidden and shown again must not take the room or
// connect a second time.
void LiveKitCallScreen::showEvent(QShowEvent *event)
{
    NavigatorSurface::showEvent(event);
    if (!_opened) {
        _opened = true;
        openOnce();
    }
}

void LiveKitCallScreen::openOnce()
{
    // The room has three possible origins: one handed in, one created here when the url is known,
    // or one that connectRoom() creates after fetching the credentials.
    if (_in.existingRoom) {
        _room = _in.existingRoom;
        // A minimised call's room comes back to the screen that shows it again.
        _ownedRoom = _deps.activeCall.takeRoom(_room);
        bindRoom();
    } else if (_in.url) {
        // A room that cannot be created leaves its text in `_error`, which also keeps the connect
        // below from starting. The screen then shows the error box with Retry.
        try {
            _ownedRoom = _deps.rooms.create(*_in.url);
            _room = _ownedRoom.get();
            bindRoom();
        } catch (const MediaRoomException &failure) {
            _connecting = false;
            _error = friendlyLiveKitConnectError(failure.message());
        }
    }
    // A resumed call is already connected, so nothing is connected again. Mute and camera state
    // come from the service, and the start time is counted back from its duration: with 75 seconds
    // held, the start lies 75 seconds before now and the clock reads on from there.
    if (_in.isResumed) {
        _connecting = false;
        if (const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall()) {
            _isMuted = held->isMuted;
            _cameraOff = !held->isVideoEnabled;
        }
        if (hasRemoteParticipants()) {
            _callStartedAt = _deps.clock.now().addSecs(-_deps.activeCall.currentDurationSeconds());
            startDurationTicker();
        }
    } else if (!_awaitingAccept && _error.isEmpty()) {
        // A ringing call does not connect here; acceptIncomingCall() starts connectRoom() after
        // the user has accepted.
        launchGuarded(connectRoom(), QStringLiteral("LiveKitCallScreen connect"));
    }
    // The manager's callbacks go in after the first frame, so a state the manager reports while
    // the screen is still being shown is not taken as this screen's.
    QTimer::singleShot(0, this, [this] {
        if (alive())
            installManagerCallbacks();
    });
    rebuild();
}

// Connects the screen to a room once, right after `_room` is set. The connections are kept in
// `_roomWatch` so that releaseOnClose() can cut them: a minimised call's room lives on after the
// screen, and its signals must not reach it.
void LiveKitCallScreen::bindRoom()
{
    MediaRoom *room = _room;
    _videoUpgrade->setRoom(room);
    _roomWatch << connect(room, &MediaRoom::changed, this, &LiveKitCallScreen::onRoomChanged);
    _roomWatch << connect(room, &MediaRoom::connected, this, &LiveKitCallScreen::rebuild);
    _roomWatch << connect(room, &MediaRoom::reconnecting, this, &LiveKitCallScreen::rebuild);
    _roomWatch << connect(room, &MediaRoom::reconnected, this, &LiveKitCallScreen::rebuild);
    _roomWatch << connect(room, &MediaRoom::trackPublished, this, [this](const MediaParticipant &, const MediaTrackPublication &publication) {
        // A new camera or screen track makes the media renegotiate, during which the list of
        // participants may be empty for a moment. The grace keeps the alone rule from ending the
        // call over that.
        if (callScreenIsVideoSource(publication.source))
            armRenegotiationGrace();
        rebuild();
    });
    _roomWatch << connect(room, &MediaRoom::localTrackPublished, this, [this](const MediaTrackPublication &publication) {
        if (callScreenIsVideoSource(publication.source))
            armRenegotiationGrace();
        rebuild();
    });
    _roomWatch << connect(room, &MediaRoom::participantConnected, this, [this] {
        // Someone has arrived, so a pending hang-up for being alone is dropped at once, without
        // waiting for the next `changed` signal.
        _aloneTimer.reset();
        rebuild();
    });
    _roomWatch << connect(room, &MediaRoom::disconnected, this, &LiveKitCallScreen::onRoomDisconnected);
}

void LiveKitCallScreen::onRoomDisconnected(MediaDisconnectReason reason)
{
    // A failed connect says why itself; a call already past it says it here, with Retry, and a
    // one-to-one call is still hung up by the alone rule.
    if (!alive() || _ending || _connecting || !_error.isEmpty() || !callScreenRoomWasLost(reason))
        return;
    qCDebug(lcCallScreen).noquote() << QStringLiteral("LiveKitCallScreen: the media room was lost: ") + mediaDisconnectReasonName(reason);
    _error = kCallServerLost;
    // Lets onAloneTimer() carry the error text over to the window when the lost call is finally
    // hung up.
    _roomLost = true;
    rebuild();
}

// Registers the screen as owner of the manager's callbacks; releaseOnClose() clears them under the
// same owner. The set differs by role: a caller hears of timeout and messages, a group callee of
// participants leaving, and a one-to-one callee of neither.
void LiveKitCallScreen::installManagerCallbacks()
{
    CallManager &calls = _deps.calls;
    // Once this side is ending the call, the manager's own Ended report brings nothing new and is
    // ignored.
    calls.onCallStateChanged.set(this, [this](CallState state) {
        if (alive() && !_ending && state == CallState::Ended)
            handleEndedByManager();
    });
    calls.onSignalPayload.set(this, [this](const QJsonObject &payload) {
        if (alive())
            _videoUpgrade->handleSignalPayload(payload);
    });
    // The caller and both sides of a one-to-one call need the signalling channel; the callee of a
    // group call does not subscribe from here.
    if (_in.isCaller || !_in.groupId)
        launchGuarded(calls.ensureSignalingSubscribed(), QStringLiteral("LiveKitCallScreen signalling"));
    if (_in.isCaller) {
        calls.onTimeout.set(this, [this] {
            if (_ending)
                return;
            // Only the status line changes here. The screen is closed by the Ended state, by a
            // message that ends the call, or by the user.
            _noAnswer = true;
            rebuild();
        });
        calls.onMessage.set(this, [this](const QString &message) { onManagerMessage(message); });
    } else if (_in.groupId) {
        calls.onParticipantLeft.set(this, [this](qint64) {
            if (!alive())
                return;
            SnackbarHelper::showInfo(this, QStringLiteral("A participant left the call"));
            rebuild();
        });
    }
}

// Shows each message as a toast, and ends the call as well when callScreenMessageEndsCall()
// recognises the text, such as "Call declined".
void LiveKitCallScreen::onManagerMessage(const QString &message)
{
    if (!alive() || _ending)
        return;
    SnackbarHelper::showInfo(this, message);
    if (callScreenMessageEndsCall(message))
        handleEndedByManager();
}

// Takes the call from no connection to a registered one: microphone permission, credentials, room,
// ICE servers, connect, own tracks, then the service and the manager. After a wait it asks
// `stopped()` before using members again, because the user may have hung up or the screen may be
// gone. Failures end in `_error` with `_connecting` off, which is what Retry needs to start over.
QCoro::Task<> LiveKitCallScreen::connectRoom()
{
    QPointer<LiveKitCallScreen> self(this);
    // The order of the tests matters: `self` comes first, so that alive() and `_ending` are not
    // read on a destroyed screen.
    const auto stopped = [&] { return !self || !alive() || _ending; };
    if (stopped())
        co_return;
    // Without a microphone object in the dependencies the permission step is skipped and the
    // connect goes on.
    if (_deps.microphone) {
        const bool allowed = co_await ensureDesktopMicrophoneForCall(QPointer<QWidget>(this), _deps.microphone);
        if (stopped())
            co_return;
        if (!allowed) {
            _connecting = false;
            _error = QStringLiteral("Microphone permission is required for calls");
            rebuild();
            co_return;
        }
    }
    // These are copies: fetched credentials are not written back to `_in`, so a Retry fetches a
    // fresh token and does not reuse one that may have expired.
    std::optional<QString> url = _in.url;
    std::optional<QString> token = _in.token;
    if ((!url || !token) && _in.fetchTokenOnConnect) {
        // The failure is kept as text and shown only after the `stopped()` check, since the
        // screen's fields may no longer exist when the fetch returns.
        QString failure;
        try {
            const QString name = roomDisplayName(_deps.userName ? _deps.userName() : QString());
            const LiveKitTokenResult credentials = co_await _deps.tokens.fetchToken(name, _in.roomName);
            url = credentials.url;
            token = credentials.token;
        } catch (...) {
            failure = describeException(std::current_exception());
        }
        if (stopped())
            co_return;
        if (!failure.isEmpty()) {
            _connecting = false;
            _error = QStringLiteral("Could not connect: ") + failure;
            rebuild();
            co_return;
        }
    }
    // Reached without credentials when none were passed in and fetching is not allowed, or when
    // the fetch brought an empty url or token.
    if (!url || !token || url->isEmpty() || token->isEmpty()) {
        _connecting = false;
        _error = QStringLiteral("Missing LiveKit credentials");
        rebuild();
        co_return;
    }
    QString failure;
    // Set when the call was ended during the connect but the screen object still exists: the room
    // just joined must be left again. With the screen destroyed there are no members left to do it
    // with.
    bool disconnectAfter = false;
    try {
        // openOnce() or an earlier attempt may have created the room already. A Retry uses the
        // same one, so its signals are not connected twice.
        if (!_room) {
            _ownedRoom = _deps.rooms.create(*url);
            _room = _ownedRoom.get();
            bindRoom();
        }
        const RtcConfiguration rtc = co_await fetchLiveKitRtcConfiguration(_deps.api);
        if (stopped())
            co_return;
        MediaConnectOptions options;
        for (const IceServer &server : rtc.iceServers)
            options.iceServers.append(MediaIceServer{server.urls, server.username, server.credential});
        options.publishMicrophone = true;
        options.publishCamera = _in.isVideoCall;
        co_await _room->connect(*url, *token, options);
        if (stopped()) {
            disconnectAfter = self != nullptr;
        } else {
            // These fields must be settled before onRoomChanged(): hasJoinedRoom() asks for no
            // connect in progress and no error, and without it a peer already in the room would
            // not start the call's clock.
            _connecting = false;
            _error.clear();
            _roomLost = false;
            // The others may have been in the room before this side joined it.
            onRoomChanged();
            QString microphoneFailure;
            // A microphone that fails to start does not fail the call. It is caught on its own,
            // reported, and the connect sequence goes on, so the user can still hear the others.
            try {
                co_await _room->setMicrophoneEnabled(true);
            } catch (...) {
                microphoneFailure = describeException(std::current_exception());
            }
            if (stopped())
                co_return;
            if (!microphoneFailure.isEmpty()) {
                if (desktopMicrophoneNotFoundError(microphoneFailure))
                    launchGuarded(showDesktopMicrophoneNotFoundDialog(this, DesktopMicrophonePurpose::call), QStringLiteral("Microphone dialog"));
                else
                    SnackbarHelper::showError(this, QStringLiteral("Could not enable microphone"));
            }
            // The camera may have been switched off while the microphone was starting, hence the
            // second test.
            if (_in.isVideoCall && !_cameraOff)
                co_await _room->setCameraEnabled(true);
            if (stopped()) {
                disconnectAfter = self != nullptr;
            } else {
                // Only a call whose media is up is handed to the service and reported to the
                // manager. releaseOnClose() reports the opposite when the screen closes without a
                // hang-up.
                registerWithHolder();
                _deps.calls.notifyLiveKitRoomConnected();
                // The callee confirms the session only now, after the media connection stands, and
                // then tells the peer that it has joined.
                if (!_in.isCaller) {
                    co_await _deps.repository.acceptIncomingCallSession(_in.sessionId);
                    if (!stopped())
                        co_await notifyLiveKitJoined();
                }
            }
        }
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // Done outside the try block, so that a problem while leaving is not reported as a failed
    // connect.
    if (disconnectAfter) {
        co_await safeDisconnectRoom();
        co_return;
    }
    // Only a real failure of a screen that still exists goes on to the error box.
    if (!self || failure.isEmpty())
        co_return;
    _connecting = false;
    _error = friendlyLiveKitConnectError(failure);
    rebuild();
}

// Accepts the call and then connects. `_accepting` stops a second click, and rebuild() swaps the
// two buttons for the progress text while it is set.
void LiveKitCallScreen::acceptIncomingCall()
{
    if (_accepting || !_awaitingAccept)
        return;
    _accepting = true;
    rebuild();
    // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
    // the coroutine's frame, while captures would vanish with the temporary lambda at the first
    // wait. The other coroutine lambdas below do the same.
    launchGuarded([](QPointer<LiveKitCallScreen> self) -> QCoro::Task<> {
        bool joined = false;
        try {
            // Without an accept callback `joined` stays false, which is handled like a refused
            // join.
            if (self->_deps.acceptPendingCall)
                joined = co_await self->_deps.acceptPendingCall();
        } catch (...) {
            qCDebug(lcCallScreen).noquote() << QStringLiteral("LiveKitCallScreen: accept failed: ") + describeException(std::current_exception());
        }
        if (!self || !self->alive())
            co_return;
        self->_accepting = false;
        if (!joined) {
            // The ring screen stays, so the user can try again or decline.
            SnackbarHelper::showError(self, QStringLiteral("Could not join call. Please try again."));
            self->rebuild();
            co_return;
        }
        // The ring stage ends and connecting begins before the rebuild, so the control row appears
        // with "Connecting…" as its status.
        self->_awaitingAccept = false;
        self->_connecting = true;
        self->rebuild();
        co_await self->connectRoom();
    }(this),
                  QStringLiteral("LiveKitCallScreen accept"));
}

// Goes through the callback when there is one and the session id is above zero, otherwise through
// the call manager.
void LiveKitCallScreen::declineIncomingCall()
{
    if (_in.sessionId > 0 && _deps.declinePendingCall)
        launchGuarded(_deps.declinePendingCall(_in.sessionId, _in.groupId), QStringLiteral("LiveKitCallScreen decline"));
    else
        launchGuarded(_deps.calls.declineCall(_in.groupId, _in.sessionId), QStringLiteral("LiveKitCallScreen decline"));
    // `_ending` stays false here, so releaseOnClose() does the full clean-up, including a room
    // that openOnce() had already created for the ringing call.
    closeAfterFrame();
}

// Finds a ring button by name, hidden or not; an unknown name gives null.
QAbstractButton *LiveKitCallScreen::ringButton(const QString &name) const
{
    if (name == u"accept")
        return _accept;
    if (name == u"decline")
        return _decline;
    return nullptr;
}

// Starts the connect sequence again after a failure or a lost room. It does nothing while a
// connect is running, so two sequences never share the room.
void LiveKitCallScreen::retryConnect()
{
    if (_ending || _connecting)
        return;
    // A timer armed before the room was lost could otherwise hang up the call that is being
    // restored.
    _aloneTimer.reset();
    _error.clear();
    _roomLost = false;
    _connecting = true;
    rebuild();
    launchGuarded(connectRoom(), QStringLiteral("LiveKitCallScreen connect"));
}

// Tells the peer of a one-to-one call that this side is in the room; group calls send nothing. For
// session 42 the text is {"session_id":"42","type":"livekit-joined"}, with the id as a string. A
// failure is only logged, since the media is already running.
QCoro::Task<> LiveKitCallScreen::notifyLiveKitJoined()
{
    if (_in.groupId)
        co_return;
    const QJsonObject payload{{"session_id", QString::number(_in.sessionId)}, {"type", "livekit-joined"}};
    try {
        co_await _deps.repository.sendSignal(_in.sessionId, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    } catch (...) {
        qCDebug(lcCallScreen).noquote() << QStringLiteral("LiveKitCallScreen: livekit-joined notify failed: ") + describeException(std::current_exception());
    }
}

// Hands the call's details to the service that holds it. A voice call with its camera on is
// registered as video, so a call switched to video earlier keeps that kind.
void LiveKitCallScreen::registerWithHolder()
{
    if (!_room)
        return;
    const bool cameraOn = !_cameraOff;
    _deps.activeCall.startCall(_room, _in.roomName, _in.peerName, _in.peerAvatar, _in.isVideoCall || cameraOn, _in.sessionId, _in.conversationId,
                               _in.groupId, _isMuted, cameraOn);
}

bool LiveKitCallScreen::hasRemoteParticipants() const
{
    return _room && !_room->remoteParticipants().isEmpty();
}

// Anything but Disconnected counts, so a room that is reconnecting is still live.
bool LiveKitCallScreen::roomIsLive() const
{
    return _room && _room->state() != MediaRoomState::Disconnected;
}

// Sets a deadline counted from now, with no timer behind it; arming again moves the deadline on.
// inRenegotiationGrace() compares the clock with it, and without a deadline there is no grace.
void LiveKitCallScreen::armRenegotiationGrace()
{
    _renegotiationGraceUntil = _deps.clock.now().addMSecs(kRenegotiationGraceMs);
}

bool LiveKitCallScreen::inRenegotiationGrace() const
{
    return _renegotiationGraceUntil && _deps.clock.now() < *_renegotiationGraceUntil;
}

// Rebuilds the screen once a second so that the duration moves on. A second call leaves the
// running ticker alone, so several room changes do not stack up tickers.
void LiveKitCallScreen::startDurationTicker()
{
    if (_durationTicker)
        return;
    _durationTicker = _deps.clock.repeating(1000, this, [this] { rebuild(); });
}

// Reacts to a change in the room. With others present it stops the alone timer, starts the call's
// clock if it is due and informs the manager. With nobody left in a one-to-one call that had
// started, it arms the hang-up timer. A caller still waiting for an answer is not affected, as
// `_callStartedAt` is empty.
void LiveKitCallScreen::onRoomChanged()
{
    if (!_room)
        return;
    if (hasRemoteParticipants()) {
        _aloneTimer.reset();
        // Runs on each change while others are present, not just on the first join, so the manager
        // has to take repeated reports.
        _deps.calls.notifyRemoteParticipantJoined();
        // The call starts (its clock, the rating after it) once this side is in the room with
        // someone else: a room lists the others while it is still joining, and a join may fail.
        if (!_callStartedAt && hasJoinedRoom())
            _callStartedAt = _deps.clock.now();
        if (_callStartedAt)
            startDurationTicker();
    } else if (!_in.groupId && _callStartedAt && !_ending && !_connecting && !inRenegotiationGrace()
               && _room->state() != MediaRoomState::Reconnecting) {
        // A later change while still alone replaces the timer and starts the wait from the
        // beginning.
        _aloneTimer = _deps.clock.singleShot(kAloneHangUpMs, this, [this] { onAloneTimer(); });
    }
    rebuild();
}

// The Connected state alone is not enough: it can come before connectRoom() has finished its
// connect step, or together with an error still on show.
bool LiveKitCallScreen::hasJoinedRoom() const
{
    return _room && _room->state() == MediaRoomState::Connected && !_connecting && _error.isEmpty();
}

void LiveKitCallScreen::onAloneTimer()
{
    // Checked again when it fires: a peer back, a reconnection, a retry or a renegotiation keeps
    // the call, and the next change arms it anew.
    if (!alive() || _ending || _connecting || inRenegotiationGrace() || !_room || _room->state() == MediaRoomState::Reconnecting
        || hasRemoteParticipants())
        return;
    // The screen goes with its error box: the reason stays on the window.
    const QString why = _roomLost ? _error : QString();
    // The window pointer is taken while the screen still belongs to it, because the toast has to
    // outlast the screen. With no lost room `why` is empty and no toast appears.
    QPointer<QWidget> window(this->window());
    hangUp();
    if (!why.isEmpty() && window)
        SnackbarHelper::showError(window, why);
}

// In a group call with others present this side only leaves. The last one in a group, and either
// side of a one-to-one call, ends the call for good.
bool LiveKitCallScreen::shouldLeaveGroupCallWithoutEnding() const
{
    return _in.groupId.has_value() && hasRemoteParticipants();
}

// Ends the call from this side: closes the screen, asks for the rating, clears the service,
// informs the manager and disconnects the room. The steps that wait are launched and finish on
// their own, so the screen goes away at once.
void LiveKitCallScreen::hangUp()
{
    if (_ending)
        return;
    // Set before anything else, so that reports caused by this hang-up, such as the manager's
    // Ended state or the room's disconnect, do not start a second ending. It also makes
    // releaseOnClose() skip its final clean-up, so that work has to be launched here.
    _ending = true;
    _durationTicker.reset();
    _aloneTimer.reset();
    CallManager &calls = _deps.calls;
    if (_in.isCaller) {
        // The caller's callbacks go before endCall(), so its own hang-up does not come back as a
        // toast or a "No answer" status.
        calls.onCallStateChanged.clearIfOwnedBy(this);
        calls.onTimeout.clearIfOwnedBy(this);
        calls.onMessage.clearIfOwnedBy(this);
    }
    // Decided before the room is disconnected, because afterwards its list of participants no
    // longer tells who is still in the call.
    const bool leave = shouldLeaveGroupCallWithoutEnding();
    closeAfterFrame();
    maybePromptRating();
    launchGuarded(_deps.activeCall.endCall(false), QStringLiteral("LiveKitCallScreen: hangUp endCall: "));
    // The service hears of it before the media goes: the others see this side leave the room at
    // once, and taking a room's media down may hold this thread for a while.
    if (leave)
        launchGuarded(calls.leaveCall(_in.sessionId), QStringLiteral("LiveKitCallScreen leave"));
    else
        launchGuarded(calls.endCall(QString(), _in.sessionId), QStringLiteral("LiveKitCallScreen end"));
    launchGuarded(safeDisconnectRoom(), QStringLiteral("LiveKitCallScreen disconnect"));
}

// The counterpart of hangUp() for a call that the manager already knows to be over. It does the
// same local clean-up but sends neither endCall() nor leaveCall() to the manager.
void LiveKitCallScreen::handleEndedByManager()
{
    if (_ending)
        return;
    _ending = true;
    _durationTicker.reset();
    _aloneTimer.reset();
    closeAfterFrame();
    maybePromptRating();
    launchGuarded(_deps.activeCall.endCall(false), QStringLiteral("LiveKitCallScreen: endCall overlay clear: "));
    launchGuarded(safeDisconnectRoom(), QStringLiteral("LiveKitCallScreen disconnect"));
    CallManager &calls = _deps.calls;
    calls.onCallStateChanged.clearIfOwnedBy(this);
    calls.onTimeout.clearIfOwnedBy(this);
    calls.onParticipantLeft.clearIfOwnedBy(this);
    calls.onMessage.clearIfOwnedBy(this);
}

bool LiveKitCallScreen::canMinimize() const
{
    // Only a connected call: one handed over mid-connect would lose its room when the connect
    // sequence finds the screen gone, and leave the call manager busy with nothing to show.
    return !_awaitingAccept && !_ending && !_connecting && _room && _room->state() == MediaRoomState::Connected;
}

// Closes the screen and keeps the call running. The room passes to the service, from which
// openOnce() takes it back when a screen shows the call again.
void LiveKitCallScreen::minimizeCall()
{
    if (!canMinimize())
        return;
    // Set before closing: together with the service holding this same room, it makes
    // releaseOnClose() leave the media alone.
    _minimized = true;
    if (!_deps.activeCall.activeCall())
        registerWithHolder();
    // The service's copy of mute and camera state is what a resumed screen starts from, so it is
    // brought up to date before the screen goes.
    _deps.activeCall.updateMuteState(_isMuted);
    _deps.activeCall.updateVideoState(!_cameraOff);
    // Empty when this screen only uses a room owned elsewhere; then there is nothing to hand over.
    if (_ownedRoom)
        _deps.activeCall.keepRoom(std::move(_ownedRoom));
    _deps.activeCall.minimizeCall();
    closeAfterFrame();
}

void LiveKitCallScreen::maybePromptRating()
{
    // Every call that started is rated, also one the other side ended: by then the room may
    // list nobody else, and that is when a poor call is most worth hearing about.
    if (!_callStartedAt)
        return;
    // The prompt hangs on the window, since the screen is about to close. A voice call with its
    // camera on at the end is rated as video, and the duration runs from the moment both sides
    // were in the room.
    scheduleCallRatingPrompt(window(), _deps.repository,
                             CallRatingRequest{.sessionId = _in.sessionId,
                                               .callType = _in.isVideoCall || !_cameraOff ? QStringLiteral("video") : QStringLiteral("voice"),
                                               .durationSeconds = _callStartedAt->secsTo(_deps.clock.now())});
}

// Disconnects the room within a time limit and then releases it if this screen owned it. What it
// needs is copied to locals before the wait, and no member is used afterwards, so it may run on
// after the screen is destroyed. Moving `_ownedRoom` out leaves nothing for a second call to
// release.
QCoro::Task<> LiveKitCallScreen::safeDisconnectRoom()
{
    QPointer<MediaRoom> room = _room;
    // The owned room outlives the screen while it disconnects: the screen may close meanwhile.
    std::shared_ptr<MediaRoom> owned(std::move(_ownedRoom));
    Clock &clock = _deps.clock;
    if (room && room->state() != MediaRoomState::Disconnected)
        co_await disconnectMediaRoomWithin(room, clock, kDisconnectLimitMs, QStringLiteral("LiveKitCallScreen: disconnect ignored: "));
    if (owned)
        owned->release();
}

// Closes on the next turn of the event loop, so the method or signal handler that asked for it can
// finish with the screen intact. The timer is dropped if the screen is destroyed first.
void LiveKitCallScreen::closeAfterFrame()
{
    QTimer::singleShot(0, this, [this] { closeScreen(); });
}

// Releases the screen's ties first and marks the surface closed last; repeated calls do nothing.
void LiveKitCallScreen::closeScreen()
{
    if (isClosed())
        return;
    releaseOnClose();
    markClosed();
}

// Cuts the screen off from the manager, the room and the service, once per screen. Callbacks and
// signals go first, so that the disconnect started further down cannot call back into a closing
// screen.
void LiveKitCallScreen::releaseOnClose()
{
    if (_closedDown)
        return;
    _closedDown = true;
    _durationTicker.reset();
    _aloneTimer.reset();
    CallManager &calls = _deps.calls;
    calls.onCallStateChanged.clearIfOwnedBy(this);
    calls.onSignalPayload.clearIfOwnedBy(this);
    calls.onTimeout.clearIfOwnedBy(this);
    calls.onParticipantLeft.clearIfOwnedBy(this);
    calls.onMessage.clearIfOwnedBy(this);
    for (const QMetaObject::Connection &watch : std::as_const(_roomWatch))
        disconnect(watch);
    _roomWatch.clear();
    // The sinks belong to the tiles, which die with the screen, while a minimised room lives on.
    // Without this it would go on delivering frames to sinks that no longer exist.
    for (auto it = _sinkOf.cbegin(); it != _sinkOf.cend(); ++it)
        if (_room)
            _room->setVideoSink(it.value().first, it.value().second, nullptr);
    _sinkOf.clear();
    const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall();
    // Compares the rooms, because the service may by now hold a different call, which this screen
    // must not end.
    const bool heldHere = held && _room && held->room == _room;
    // A minimised call keeps its media, and an ending call has already launched its own clean-up;
    // the rest below is for neither.
    if ((_minimized && heldHere) || _ending)
        return;
    // Closed without a hang-up: nothing must keep the call's media or the manager's busy state.
    if (_ownedRoom)
        launchGuarded(safeDisconnectRoom(), QStringLiteral("LiveKitCallScreen disconnect"));
    if (heldHere)
        launchGuarded(_deps.activeCall.endCall(false), QStringLiteral("LiveKitCallScreen: endCall on close: "));
    _deps.calls.notifyLiveKitRoomDisconnected();
}

// Picks the one video to show for a participant: a screen share goes before the camera, and muted
// tracks are passed over. A remote track must also be subscribed, while one's own needs no
// subscription. With a muted share and a running camera the result is the camera.
std::optional<MediaTrackSource> LiveKitCallScreen::primaryVideoOf(const MediaParticipant &participant, bool local)
{
    for (MediaTrackSource source : {MediaTrackSource::ScreenShare, MediaTrackSource::Camera}) {
        const std::optional<MediaTrackPublication> publication = participant.publication(source);
        if (publication && !publication->muted && (local || publication->subscribed))
            return source;
    }
    return std::nullopt;
}

// True when a remote video is published and running but not yet subscribed; statusText() turns
// this into "Connecting video…".
bool LiveKitCallScreen::remoteVideoPending(const MediaParticipant &participant) const
{
    for (MediaTrackSource source : {MediaTrackSource::ScreenShare, MediaTrackSource::Camera}) {
        const std::optional<MediaTrackPublication> publication = participant.publication(source);
        if (publication && !publication->muted && !publication->subscribed)
            return true;
    }
    return false;
}

// Gives the first text that fits, from the most final state down: no answer, an error, a started
// or connected call, a reconnection, a connect in progress, then waiting. The order decides, for
// example, that a lost room reads "Connection failed" and not a running duration.
QString LiveKitCallScreen::statusText() const
{
    if (_noAnswer)
        return QStringLiteral("No answer");
    if (!_error.isEmpty())
        return QStringLiteral("Connection failed");
    const QList<MediaParticipant> remotes = _room ? _room->remoteParticipants() : QList<MediaParticipant>();
    const MediaRoomState state = _room ? _room->state() : MediaRoomState::Disconnected;
    const QString waiting = _in.isCaller ? QStringLiteral("Calling…") : QStringLiteral("Waiting…");
    // Call this only with `_callStartedAt` set, as it is read without a check.
    const auto duration = [&] { return formatCallDurationHms(_callStartedAt->secsTo(_deps.clock.now())); };
    if (_callStartedAt || state == MediaRoomState::Connected) {
        // During a reconnection the duration keeps running as long as the room still lists the
        // others; otherwise the text says that the call is reconnecting.
        if (state != MediaRoomState::Connected)
            return _callStartedAt && !remotes.isEmpty() ? duration() : QStringLiteral("Reconnecting…");
        // A one-to-one call the peer has left is over, not calling again: it runs on until its
        // end arrives (or the alone rule ends it). A group call waits for the others to come.
        if (remotes.isEmpty())
            return _callStartedAt && !_in.groupId ? duration() : waiting;
        if (_callStartedAt)
            return duration();
        // Reached when someone is in the room but the clock has not started, for instance while
        // connectRoom() is still finishing.
        return remoteVideoPending(remotes.first()) ? QStringLiteral("Connecting video…") : QStringLiteral("Connected");
    }
    if (state == MediaRoomState::Reconnecting)
        return QStringLiteral("Reconnecting…");
    if (_connecting)
        return _in.isCaller ? QStringLiteral("Calling…") : QStringLiteral("Connecting…");
    if (remotes.isEmpty())
        return waiting;
    return remoteVideoPending(remotes.first()) ? QStringLiteral("Connecting video…") : QStringLiteral("Connected");
}

// The grid needs a group call with at least two others. A group call with one other person looks
// like a one-to-one call.
bool LiveKitCallScreen::usesParticipantGrid() const
{
    return _in.groupId && _room && _room->remoteParticipants().size() > 1;
}

// Two tiles stand in one column, three or four in two, and five or more in three.
int LiveKitCallScreen::gridColumns(int tiles)
{
    return tiles <= 2 ? 1 : (tiles <= 4 ? 2 : 3);
}

// Finds a call control by name, hidden or not; an unknown name gives null.
QAbstractButton *LiveKitCallScreen::control(const QString &name) const
{
    if (name == u"microphone")
        return _microphone;
    if (name == u"audioOutput")
        return _audioOutput;
    if (name == u"camera")
        return _camera;
    if (name == u"screenShare")
        return _screenShare;
    if (name == u"hangUp")
        return _hangUp;
    if (name == u"minimize")
        return _minimize;
    if (name == u"retry")
        return _retry;
    return nullptr;
}

// The tiles now in use: those of the grid, or the large one plus the own view when it is visible.
// Qt reports a child as not visible while the screen itself is hidden, so the own view is missing
// from the list then.
QList<CallVideoTile *> LiveKitCallScreen::tiles() const
{
    if (usesParticipantGrid())
        return _gridTiles;
    QList<CallVideoTile *> shown{_remoteTile};
    if (_selfTile->isVisible())
        shown.append(_selfTile);
    return shown;
}

// Switches the microphone through the room. An empty participant sid means that this side has not
// joined yet, so there is no track to switch.
void LiveKitCallScreen::toggleMute()
{
    if (!_room || _room->localParticipant().sid.isEmpty()) {
        SnackbarHelper::showWarning(this, QStringLiteral("Microphone not ready yet"));
        return;
    }
    // The third argument is the current `_isMuted`: a muted call asks for the microphone on, an
    // open one for off. The field and the service change only after the room has done it, so a
    // failure leaves the button showing the real state.
    launchGuarded([](QPointer<LiveKitCallScreen> self, QPointer<MediaRoom> room, bool unmute) -> QCoro::Task<> {
        // The failure is carried out of the catch block as text, because C++ does not allow
        // co_await inside a handler and the dialog below is awaited.
        QString failure;
        try {
            co_await room->setMicrophoneEnabled(unmute);
        } catch (...) {
            failure = describeException(std::current_exception());
        }
        if (!self || !self->alive())
            co_return;
        if (!failure.isEmpty()) {
            if (desktopMicrophoneNotFoundError(failure))
                co_await showDesktopMicrophoneNotFoundDialog(self, DesktopMicrophonePurpose::call);
            else
                SnackbarHelper::showError(self, QStringLiteral("Could not toggle mute"));
            co_return;
        }
        self->_isMuted = !unmute;
        self->_deps.activeCall.updateMuteState(self->_isMuted);
        self->rebuild();
    }(this, _room, _isMuted),
                  QStringLiteral("LiveKitCallScreen mute"));
}

// Switches the camera, except when a one-to-one voice call wants it on: that goes through the
// peer's consent. `_in.isVideoCall` never changes, so after such a call has switched its camera
// off, turning it on asks again.
void LiveKitCallScreen::toggleVideo()
{
    if (!_room || _room->localParticipant().sid.isEmpty())
        return;
    // Turning a one-to-one voice call into a video call asks the peer first.
    if (_cameraOff && !_in.isVideoCall && !_in.groupId) {
        // No second request goes out while one is pending, and with nobody else in the room there
        // is no one to ask.
        if (!_videoUpgrade->awaitingResponse() && hasRemoteParticipants())
            launchGuarded(confirmSwitchToVideo(), QStringLiteral("LiveKitCallScreen switch to video"));
        return;
    }
    const bool turnOn = _cameraOff;
    if (turnOn)
        armRenegotiationGrace();
    // A failed switch is only logged; `_cameraOff` stays as it was, and so does the button.
    launchGuarded([](QPointer<LiveKitCallScreen> self, QPointer<MediaRoom> room, bool on) -> QCoro::Task<> {
        try {
            co_await room->setCameraEnabled(on);
        } catch (...) {
            qCDebug(lcCallScreen).noquote() << QStringLiteral("LiveKitCallScreen: camera switch failed: ") + describeException(std::current_exception());
            co_return;
        }
        if (!self || !self->alive())
            co_return;
        self->_cameraOff = !on;
        self->_deps.activeCall.updateVideoState(on);
        self->rebuild();
    }(this, _room, turnOn),
                  QStringLiteral("LiveKitCallScreen camera"));
}

// Stops a running share at once, or lets the user pick a source and starts sharing it.
void LiveKitCallScreen::toggleScreenShare()
{
    if (!_room || _room->localParticipant().sid.isEmpty())
        return;
    if (_isScreenSharing) {
        switchScreenShare(false, std::nullopt);
        return;
    }
    const QList<MediaScreenSource> offered = _room->screenShareSources();
    if (offered.isEmpty()) {
        // Nothing to pick from (a Wayland session): the room's refusal says why.
        switchScreenShare(true, std::nullopt);
        return;
    }
    // The offered list is narrowed before it is shown, so it can be empty here even though the
    // room had sources to offer.
    const QList<MediaScreenSource> sources = ScreenSharePicker::shareable(offered, window());
    if (sources.isEmpty()) {
        SnackbarHelper::showError(this, QStringLiteral("Screen share failed: No screen or window to share"));
        return;
    }
    QPointer<LiveKitCallScreen> self(this);
    // The picker can answer after the call has ended, hence the check of the pointer.
    ScreenSharePicker::open(this, sources, [self](const QString &source) {
        if (self && self->alive())
            self->switchScreenShare(true, source);
    });
}

// Starts or stops sharing in the room. Both directions change the published tracks, so both arm
// the grace. `_isScreenSharing` follows only on success, which keeps the button in step with the
// room.
void LiveKitCallScreen::switchScreenShare(bool on, std::optional<QString> source)
{
    if (!_room)
        return;
    armRenegotiationGrace();
    launchGuarded([](QPointer<LiveKitCallScreen> self, QPointer<MediaRoom> room, bool share, std::optional<QString> chosen) -> QCoro::Task<> {
        try {
            co_await room->setScreenShareEnabled(share, chosen);
        } catch (...) {
            if (self && self->alive())
                SnackbarHelper::showError(self, QStringLiteral("Screen share failed: ") + describeException(std::current_exception()));
            co_return;
        }
        if (!self || !self->alive())
            co_return;
        self->_isScreenSharing = share;
        self->rebuild();
    }(this, _room, on, std::move(source)),
                  QStringLiteral("LiveKitCallScreen screen share"));
}

void LiveKitCallScreen::showAudioOutputPicker()
{
    if (!_room)
        return;
    const QList<MediaAudioOutput> outputs = _room->audioOutputs();
    if (outputs.isEmpty()) {
        SnackbarHelper::showInfo(this, QStringLiteral("No audio output devices found"));
        return;
    }
    QPointer<LiveKitCallScreen> self(this);
    // Marks the output chosen in this call, or the room's current one when none has been chosen
    // yet.
    AudioOutputPicker::open(this, outputs, _selectedAudioOutput.value_or(_room->audioOutput()), [self](const QString &output) {
        if (self && self->alive())
            self->useAudioOutput(output);
    });
}

void LiveKitCallScreen::useAudioOutput(const QString &outputId)
{
    if (!_room)
        return;
    // The choice is remembered only after the room has accepted it, so the picker does not mark an
    // output that failed.
    launchGuarded([](QPointer<LiveKitCallScreen> self, QPointer<MediaRoom> room, QString chosen) -> QCoro::Task<> {
        try {
            co_await room->setAudioOutput(chosen);
        } catch (...) {
            qCDebug(lcCallScreen).noquote() << QStringLiteral("LiveKitCallScreen: audio output: ") + describeException(std::current_exception());
            if (self && self->alive())
                SnackbarHelper::showError(self, QStringLiteral("Could not change audio output"));
            co_return;
        }
        if (!self || !self->alive())
            co_return;
        self->_selectedAudioOutput = chosen;
        SnackbarHelper::showSuccess(self, QStringLiteral("Audio output updated"));
    }(this, _room, outputId),
                  QStringLiteral("LiveKitCallScreen audio output"));
}

QCoro::Task<> LiveKitCallScreen::confirmSwitchToVideo()
{
    QPointer<LiveKitCallScreen> self(this);
    // The call may end while the dialog is open, so the screen and its room are checked again
    // after the answer.
    const bool go = co_await showDesktopConfirmDialog(this, QStringLiteral("Switch to video call?"),
                                                      QStringLiteral("Ask the other person to switch this voice call to video?"), QStringLiteral("Switch"), false);
    if (!go || !self || !self->alive() || !self->_room)
        co_return;
    // The user's own name: a room joined before the profile loaded carries the stand-in name.
    QString name = self->_deps.userName ? self->_deps.userName().trimmed() : QString();
    if (name.isEmpty())
        name = self->_room->localParticipant().name;
    self->_videoUpgrade->request(name);
}

// Turns the camera on for an agreed switch to video. Errors are left to travel to the awaiting
// controller, unlike in toggleVideo(), which logs them, because the controller has to know whether
// the switch worked.
QCoro::Task<> LiveKitCallScreen::enableCameraForVideoUpgrade()
{
    QPointer<LiveKitCallScreen> self(this);
    QPointer<MediaRoom> room = _room;
    if (!room)
        throw CorvessaException(QStringLiteral("The call has no room"));
    armRenegotiationGrace();
    co_await room->setCameraEnabled(true);
    if (!self || !self->alive())
        co_return;
    self->_cameraOff = false;
    self->_deps.activeCall.updateVideoState(true);
    self->rebuild();
}

// A request from the peer takes precedence: the banner and the waiting line both end 16 px above
// the control row and would overlap.
bool LiveKitCallScreen::showsVideoWaiting() const
{
    return _videoUpgrade->awaitingResponse() && !_videoUpgrade->requester();
}

// Connects a tile to the video its participant shows now, or to none. `_sinkOf` records which
// track each tile is attached to, so the room is told only when that changes; rebuild() runs every
// second during a call and would otherwise attach the same sinks again and again. Passing no
// participant detaches the tile.
void LiveKitCallScreen::showParticipant(CallVideoTile *tile, const std::optional<MediaParticipant> &participant, bool local)
{
    const std::optional<MediaTrackSource> source = participant ? primaryVideoOf(*participant, local) : std::nullopt;
    const std::optional<QPair<QString, MediaTrackSource>> wanted = source ? std::optional(qMakePair(participant->sid, *source)) : std::nullopt;
    const auto held = _sinkOf.constFind(tile);
    if (held != _sinkOf.cend() && (!wanted || *held != *wanted)) {
        if (_room)
            _room->setVideoSink(held->first, held->second, nullptr);
        _sinkOf.remove(tile);
    }
    if (wanted && !_sinkOf.contains(tile) && _room) {
        _room->setVideoSink(wanted->first, wanted->second, tile->sink());
        _sinkOf.insert(tile, *wanted);
    }
    // A shared screen is fitted in whole, since cropping would cut off its edges; a camera picture
    // fills the tile.
    tile->setShowsVideo(wanted.has_value(), source == MediaTrackSource::ScreenShare ? CallVideoTile::Fit::Contain : CallVideoTile::Fit::Cover);
}

// Brings the widgets in line with the current state. It can be called at any time and repeatedly,
// and does nothing once the screen has been released. Tiles come first, then visibility and looks,
// and the layout last because it reads what was set before.
void LiveKitCallScreen::rebuild()
{
    if (_closedDown)
        return;
    const QList<MediaParticipant> remotes = _room ? _room->remoteParticipants() : QList<MediaParticipant>();
    // An empty sid means that this side has not joined, so there is no own video to look for yet.
    const std::optional<MediaParticipant> local =
        _room && !_room->localParticipant().sid.isEmpty() ? std::optional(_room->localParticipant()) : std::nullopt;
    const bool grid = usesParticipantGrid();
    const QString status = statusText();

    if (grid) {
        QList<std::pair<std::optional<MediaParticipant>, bool>> people;
        for (const MediaParticipant &remote : remotes)
            people.emplaceBack(remote, false);
        // This side takes the last cell. Before it has joined, the entry is empty and the tile
        // appears as "Guest" without video.
        people.emplaceBack(local, true);
        while (_gridTiles.size() < people.size()) {
            auto *tile = new CallVideoTile(this);
            tile->setRounded(true);
            // A new child widget starts on top of its siblings and would cover the title, which
            // layoutChildren() does not raise.
            tile->stackUnder(_title);
            _gridTiles.append(tile);
        }
        while (_gridTiles.size() > people.size()) {
            CallVideoTile *tile = _gridTiles.takeLast();
            // The sink must be detached before the tile is deleted, or the room would keep a
            // pointer into a destroyed tile.
            showParticipant(tile, std::nullopt, false);
            delete tile;
        }
        for (qsizetype i = 0; i < people.size(); ++i) {
            const std::optional<MediaParticipant> &who = people[i].first;
            // The label is the participant's name, else the identity, else "Guest".
            QString label = who ? (!who->name.isEmpty() ? who->name : who->identity) : QString();
            if (label.isEmpty())
                label = QStringLiteral("Guest");
            _gridTiles[i]->setLabel(label, true);
            showParticipant(_gridTiles[i], who, people[i].second);
            _gridTiles[i]->show();
        }
        showParticipant(_remoteTile, std::nullopt, false);
        showParticipant(_selfTile, std::nullopt, true);
        _remoteTile->hide();
        _selfTile->hide();
    } else {
        for (CallVideoTile *tile : std::as_const(_gridTiles)) {
            showParticipant(tile, std::nullopt, false);
            delete tile;
        }
        _gridTiles.clear();
        _remoteTile->setLabel(_in.peerName.value_or(QString()), false);
        showParticipant(_remoteTile, remotes.isEmpty() ? std::nullopt : std::optional(remotes.first()), false);
        _remoteTile->show();
        // The small own view is for the camera only. While the screen is being shared,
        // primaryVideoOf() returns the share, so the view is hidden.
        const bool selfView = local && !_cameraOff && primaryVideoOf(*local, true) == MediaTrackSource::Camera;
        if (selfView) {
            const auto held = _sinkOf.constFind(_selfTile);
            // Attaches only when the tile has no sink or the local sid has changed, as it can
            // after joining again.
            if (held == _sinkOf.cend() || held->first != local->sid) {
                showParticipant(_selfTile, std::nullopt, true);
                _room->setVideoSink(local->sid, MediaTrackSource::Camera, _selfTile->sink());
                _sinkOf.insert(_selfTile, qMakePair(local->sid, MediaTrackSource::Camera));
            }
            _selfTile->setShowsVideo(true);
        } else {
            showParticipant(_selfTile, std::nullopt, true);
        }
        _selfTile->setVisible(selfView);
    }
    // While the call rings, the call controls give way to the ring texts and buttons; the accept
    // progress replaces the two buttons in turn.
    const bool ring = _awaitingAccept;
    _minimize->setVisible(canMinimize());
    for (QWidget *callOnly : {static_cast<QWidget *>(_microphone), static_cast<QWidget *>(_audioOutput), static_cast<QWidget *>(_camera),
                              static_cast<QWidget *>(_hangUp), _shade, static_cast<QWidget *>(_status)})
        callOnly->setVisible(!ring);
    // Sharing with nobody there makes no sense in a one-to-one call; a group call may wait.
    _screenShare->setVisible(!ring && (_in.groupId.has_value() || hasRemoteParticipants() || _isScreenSharing));
    _ringKind->setVisible(ring);
    _accept->setVisible(ring && !_accepting);
    _decline->setVisible(ring && !_accepting);
    _ringProgress->setVisible(ring && _accepting);
    const bool remoteVideo = !grid && _remoteTile->showsVideo();
    _title->setVisible(grid);
    _name->setVisible(!grid && !remoteVideo);
    // Over a remote video the status line moves into a chip at the top left.
    _status->setStyleSheet(remoteVideo || grid ? QStringLiteral("color: white; background: rgba(0,0,0,140); border-radius: 8px; padding: 4px 10px;")
                                               : QStringLiteral("color: rgba(255,255,255,200); background: transparent;"));
    // Over a remote video the chip also carries the mute state, as in "Muted · Reconnecting…".
    _status->setText((remoteVideo && _isMuted ? QStringLiteral("Muted · ") : QString()) + status);

    _microphone->setLook(_isMuted ? CallControlButton::Glyph::MicrophoneOff : CallControlButton::Glyph::Microphone,
                         _isMuted ? CallControlButton::kRed : CallControlButton::kGrey);
    if (_videoUpgrade->awaitingResponse())
        _camera->setLook(CallControlButton::Glyph::Hourglass, CallControlButton::kGrey);
    else
        _camera->setLook(_cameraOff ? CallControlButton::Glyph::CameraOff : CallControlButton::Glyph::Camera,
                         _cameraOff ? CallControlButton::kRed : CallControlButton::kGrey);
    const std::optional<QString> &requester = _videoUpgrade->requester();
    if (requester)
        _videoBanner->setRequester(*requester);
    _videoBanner->setVisible(!ring && requester.has_value());
    _videoWaiting->setVisible(!ring && showsVideoWaiting());
    _screenShare->setLook(_isScreenSharing ? CallControlButton::Glyph::StopShare : CallControlButton::Glyph::Share,
                          _isScreenSharing ? CallControlButton::kBlue : CallControlButton::kGrey);

    _errorBox->setVisible(!_error.isEmpty());
    _errorText->setText(_error);
    // Matches the check in retryConnect(), which ignores a click during a connect.
    _retry->setEnabled(!_connecting);
    layoutChildren();
    update();
}

// A new size changes only where things stand, so the layout runs without a rebuild.
void LiveKitCallScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorSurface::resizeEvent(event);
    layoutChildren();
}

// Places the children for one of three arrangements: the participant grid, a remote video filling
// the screen, or the large avatar with name and status under it. It reads the tiles and the
// visibility that rebuild() has set, so it has to run after those changes.
void LiveKitCallScreen::layoutChildren()
{
    const int w = width();
    const int h = height();
    _minimize->move(16, 16);
    if (!_gridTiles.isEmpty()) {
        // Starts at 64 px, to the right of the minimise button, which ends at 16 + 40 = 56 px.
        _title->setGeometry(64, 12, w / 2 - 64, 32);
        _status->adjustSize();
        _status->move(w - _status->width() - 16, 16);
        const int count = int(_gridTiles.size());
        const int columns = gridColumns(count);
        // Rounds up, so five tiles in three columns need (5 + 2) / 3 = 2 rows.
        const int rows = (count + columns - 1) / columns;
        const int areaW = w - 2 * kCallGridSide;
        const int areaH = h - kCallGridTop - kCallGridBottom;
        // 16:9 tiles in one column, square ones otherwise, as large as the area allows.
        const double aspect = columns == 1 ? 16.0 / 9.0 : 1.0;
        // The width is tried first and the height decides if the rows do not fit. In a 1000 × 800
        // screen five tiles have an area of 976 × 624: the width gives 320 px, but two rows of 320
        // plus the gap are 648, so the tiles shrink to (624 - 8) / 2 = 308 px.
        int tileW = (areaW - (columns - 1) * kCallGridGap) / columns;
        int tileH = int(tileW / aspect);
        if (rows * tileH + (rows - 1) * kCallGridGap > areaH) {
            tileH = (areaH - (rows - 1) * kCallGridGap) / rows;
            tileW = int(tileH * aspect);
        }
        // The block of tiles is centred in what is left over: in that example (976 - 940) / 2 = 18
        // px are added to the 12 px margin, so it starts at 30.
        const int left = kCallGridSide + (areaW - (columns * tileW + (columns - 1) * kCallGridGap)) / 2;
        const int top = kCallGridTop + (areaH - (rows * tileH + (rows - 1) * kCallGridGap)) / 2;
        for (int i = 0; i < count; ++i)
            _gridTiles[i]->setGeometry(left + (i % columns) * (tileW + kCallGridGap), top + (i / columns) * (tileH + kCallGridGap), tileW, tileH);
    } else if (_remoteTile->showsVideo()) {
        _remoteTile->setGeometry(rect());
        // The chip is as wide as its text, so it is sized before it is moved. With the minimise
        // button showing it starts at 64 px, 8 px to the button's right.
        _status->adjustSize();
        _status->move(16 + (_minimize->isVisible() ? 48 : 0), 16);
    } else {
        // Avatar, name and status form one stack around the middle: the tile ends 10 px below it,
        // the name starts at 20 and the status at 56.
        _remoteTile->setGeometry(w / 2 - 100, h / 2 - 190, 200, 200);
        _name->setGeometry(0, h / 2 + 20, w, 32);
        _status->setGeometry(0, h / 2 + 56, w, 24);
    }
    _selfTile->setGeometry(w - 16 - 200, 16, 200, 150);
    // Uses the place of the status line, which is hidden while the call rings; the progress text
    // likewise stands where the ring buttons were.
    _ringKind->setGeometry(0, h / 2 + 56, w, 24);
    _ringProgress->setGeometry(0, h - 52 - 72, w, 72);
    // Decline and Accept spread evenly across the width, 52 px above the bottom.
    _decline->move(w / 3 - _decline->width() / 2, h - 52 - _decline->height());
    _accept->move(2 * w / 3 - _accept->width() / 2, h - 52 - _accept->height());
    // At most 520 px wide and centred, with 16 px left free on both sides in a narrow window: a
    // width of 1000 gives x 240 and 520 px, a width of 400 gives x 16 and 368 px.
    _errorBox->setGeometry(std::max(16, w / 2 - 260), 72, std::min(520, w - 32), 56);

    QList<CallControlButton *> row{_microphone, _audioOutput, _camera};
    // The row closes up when sharing is not offered. isVisible() is also false before the screen
    // is first shown; the rebuild at the end of openOnce() then sets the row right.
    if (_screenShare->isVisible())
        row.append(_screenShare);
    row.append(_hangUp);
    // Five buttons take 5 × 56 + 4 × 16 = 344 px, so in a 1000 px wide screen the row starts at x
    // 328.
    const int rowWidth = int(row.size()) * 56 + (int(row.size()) - 1) * kCallControlGap;
    int x = (w - rowWidth) / 2;
    for (CallControlButton *button : row) {
        button->setGeometry(x, h - 32 - 56, 56, 56);
        x += 56 + kCallControlGap;
    }
    // The request banner, or the line of a request of one's own, stands above the control row.
    const int bannerWidth = std::min(420, w - 32);
    // The banner and the waiting line both end at h - 104, which is 16 px above the top of the
    // control row at h - 88.
    _videoBanner->setGeometry((w - bannerWidth) / 2, h - 32 - 56 - 16 - 132, bannerWidth, 132);
    _videoWaiting->setGeometry(0, h - 32 - 56 - 16 - 24, w, 24);
    _shade->setGeometry(0, h - 160, w, 160);
    // raise() puts a widget in front of its siblings, so the order of these calls is the stacking
    // order: the shade lies over the video, the buttons over the shade, and the request banner and
    // waiting line over both.
    for (QWidget *front : {_shade, static_cast<QWidget *>(_status), static_cast<QWidget *>(_selfTile), _errorBox, static_cast<QWidget *>(_minimize)})
        front->raise();
    for (CallControlButton *button : row)
        button->raise();
    _videoBanner->raise();
    _videoWaiting->raise();
}

void LiveKitCallScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the whole area, not just the changed part, as the opaque paint attribute set in the
    // constructor demands.
    p.fillRect(rect(), kCallScreenBackground);
}
