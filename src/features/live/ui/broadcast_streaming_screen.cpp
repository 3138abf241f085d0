/*
 * Runs the host's side of a live: it connects a media room, publishes camera and microphone,
 * counts down, then shows room events over the preview until the live ends. runConnect keeps the
 * new room in a local until adoptRoom takes it, and the countdown leads on to attachRealtime.
 * Realtime callbacks, the stats poll and the buttons change plain fields, and refresh derives
 * visibility, texts and layout from them. The page may close during a wait, so the coroutines hold
 * a QPointer and test it before touching the page again. endBroadcast, handleLiveEnded and
 * releaseOnClose are the ways out; _endSent keeps the end request single.
 */
#include "features/live/ui/broadcast_streaming_screen.h"

#include "core/async/launch.h"
#include "core/async/exceptions.h"
#include "features/live/live_broadcast_repository.h"
#include "features/live/live_broadcast_room_realtime.h"
#include "features/live/live_devices.h"
#include "features/live/live_json.h"
#include "features/live/live_room_exit.h"
#include "features/live/ui/broadcast_social_feed.h"
#include "features/live/ui/gift_float_animator.h"
#include "features/live/ui/live_glass.h"
#include "features/live/ui/live_host_chrome.h"
#include "features/live/ui/live_round_button.h"
#include "platform/share/share_service.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLiveHost, "corvessa.live.host")

namespace {

// The channel and event names are used both to listen and to remove the listener, so the two calls
// have to keep sharing these constants.
const QString kHostEndedChannel = QStringLiteral("live-broadcasts");
const QString kHostEndedEvent = QStringLiteral("LiveBroadcastEnded");
constexpr QRgb kHostGreen = 0xFF81C784;
constexpr QRgb kHostPink = 0xFFFF4081;
constexpr QRgb kHostBlue = 0xFF64B5F6;
constexpr QRgb kHostAmber = 0xFFFFB300;
// The top value is a distance from the page's upper edge and the bottom value a distance from its
// lower edge. On a page 800 high the band runs from y = 120 to y = 688.
constexpr int kHostBandTop = 120;
constexpr int kHostBandBottom = 112;
constexpr qint64 kHostFrameMs = 16;
constexpr qint64 kHostCountdownGrowMs = 420;
constexpr int kHostBackSize = 40;
constexpr int kHostBackMargin = 16;

// The options the host publishes with: a sharp camera in three simulcast layers and a clean voice.
PublishOptions hostPublishOptions()
{
    PublishOptions options;
    options.captureSize = QSize(1920, 1080);
    options.captureFps = 30;
    options.captureMaxBitrate = 3'000'000;
    options.frontCamera = true;
    options.videoCodec = QStringLiteral("vp8");
    options.publishFps = 30;
    options.publishMaxBitrate = 4'500'000;
    options.simulcast = true;
    // Size, frame rate and bit rate, smallest layer first. The sizes are 1/6, 1/3 and 2/3 of the
    // 1920x1080 capture, so they keep its 16:9 shape; a new layer should keep that ratio too.
    options.simulcastLayers = {{QSize(320, 180), 15, 160'000}, {QSize(640, 360), 20, 450'000}, {QSize(1280, 720), 30, 1'700'000}};
    options.backupCodec = true;
    options.echoCancellation = options.noiseSuppression = options.autoGainControl = true;
    options.highPassFilter = options.typingNoiseDetection = true;
    options.dtx = options.red = true;
    options.preConnectBuffer = false;
    options.adaptiveStream = false;
    options.dynacast = true;
    return options;
}

// A start answer's text value; a value that is there but no text fails the attempt.
QString hostTextOf(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    // A missing or null value becomes an empty text and the caller decides what that means:
    // runConnect refuses an empty token or room name, but passes an empty address on to openRoom.
    if (value.isUndefined() || value.isNull())
        return {};
    // A number or an object under the key throws instead of passing for a missing value, so the
    // error shown names the key that was wrong.
    if (!value.isString())
        throw CorvessaException(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return value.toString();
}

// A count that is missing or can't be read as an integer becomes 0. Nothing is reported, because
// the counts are only a starting value that later events and polls replace.
qint64 hostCountOf(const QJsonObject &data, const char *key)
{
    return liveJsonInteger(data.value(QLatin1String(key))).value_or(0);
}

QString hostMessageOf(const std::exception_ptr &error)
{
    return describeException(error);
}

void paintHostMicrophone(QPainter &p, const QRectF &box, const QColor &c, bool on)
{
    ShellGlyphs::paint(p, on ? ShellGlyph::microphone : ShellGlyph::microphoneOff, box, c);
}

// One camera glyph serves both states; "off" adds a diagonal stroke across it, its ends 2 units
// inside the box. The stroke scales with the box: 22 wide gives a pen of 2, the 56 wide icon of
// paintEvent one of about 5.
void paintHostCamera(QPainter &p, const QRectF &box, const QColor &c, bool on)
{
    ShellGlyphs::paint(p, ShellGlyph::videoCamera, box, c);
    if (!on) {
        p.save();
        p.setPen(QPen(c, box.width() / 11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPointF(2, 2), box.bottomRight() - QPointF(2, 2));
        p.restore();
    }
}

void paintHostShare(QPainter &p, const QRectF &box, const QColor &c)
{
    p.save();
    p.setPen(QPen(c, box.width() / 12, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(c);
    // The sign is laid out on a grid of 24 units, so it scales with the box. In a box 48 wide a
    // unit is 2, which puts the left node at (12, 24) from the corner and gives the three nodes a
    // radius of 6.
    const qreal u = box.width() / 24;
    const QPointF a(box.left() + 18 * u, box.top() + 5 * u), b(box.left() + 6 * u, box.top() + 12 * u), d(box.left() + 18 * u, box.top() + 19 * u);
    p.drawLine(a, b);
    p.drawLine(b, d);
    for (const QPointF &pt : {a, b, d})
        p.drawEllipse(pt, 3 * u, 3 * u);
    p.restore();
}

void paintHostMore(QPainter &p, const QRectF &box, const QColor &c)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Three dots stand around the centre at i = -1, 0 and 1. In a box 32 wide they are 10 apart
    // with a radius of about 2.9, which leaves a gap between them.
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(box.center().x() + i * box.width() / 3.2, box.center().y()), box.width() / 11, box.width() / 11);
    p.restore();
}

} // namespace

// The glass widgets get a callback instead of a picture, so they can ask for the current backdrop
// whenever they need it. The connect call stands last in the body: a QCoro task runs at once up to
// its first wait, and runConnect calls refresh on the way, which touches the child widgets created
// here.
BroadcastStreamingScreen::BroadcastStreamingScreen(QWidget *window, Deps deps, qint64 broadcastId, const QJsonObject &broadcastData, LiveHostEntry entry)
    : NavigatorSurface(window), _deps(std::move(deps)), _broadcastId(broadcastId), _data(broadcastData), _entry(entry),
      _feedView(new BroadcastSocialFeed(_deps.clock, kFeedWidth, [this](const QString &name) { onSayHi(name); }, this)),
      _banner(new LiveFollowerNotifyBanner([this] { return backdrop(); }, this)), _topBar(new LiveHostTopBar([this] { return backdrop(); }, this)),
      _micButton(new LiveGlassIconButton([](QPainter &p, const QRectF &b, const QColor &c) { paintHostMicrophone(p, b, c, true); }, [this] { return backdrop(); }, this)),
      _cameraButton(new LiveGlassIconButton([](QPainter &p, const QRectF &b, const QColor &c) { paintHostCamera(p, b, c, true); }, [this] { return backdrop(); }, this)),
      _shareButton(new LiveGlassIconButton(paintHostShare, [this] { return backdrop(); }, this)),
      _toolsButton(new LiveGlassIconButton(paintHostMore, [this] { return backdrop(); }, this)),
      _back(new LiveRoundButton(kHostBackSize, paintLiveBackGlyph, this)), _errorBox(new QWidget(this)), _errorLabel(new QLabel),
      _retry(new QPushButton(QStringLiteral("Retry")))
{
    setObjectName(QStringLiteral("BroadcastStreamingScreen"));
    // This tells Qt that paintEvent covers the whole page itself, so Qt doesn't clear it first.
    // The black fillRect at the start of paintEvent keeps that promise and has to stay ahead of
    // its early returns.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    _likes = hostCountOf(_data, "likes_count");
    _viewers = hostCountOf(_data, "viewers_count");
    // The flag is accepted as a JSON true or as the text "true". A missing value leaves recording
    // off.
    const QJsonValue recording = _data.value(QLatin1String("recording"));
    _recording = recording.toBool(false) || liveJsonText(recording) == QStringLiteral("true");

    _micButton->setToolTip(QStringLiteral("Microphone"));
    _cameraButton->setToolTip(QStringLiteral("Camera"));
    _shareButton->setToolTip(QStringLiteral("Share"));
    _toolsButton->setToolTip(QStringLiteral("Stream tools"));
    connect(_micButton, &QAbstractButton::clicked, this, &BroadcastStreamingScreen::toggleMicrophone);
    connect(_cameraButton, &QAbstractButton::clicked, this, &BroadcastStreamingScreen::toggleCamera);
    connect(_shareButton, &QAbstractButton::clicked, this, &BroadcastStreamingScreen::shareLiveLink);
    connect(_toolsButton, &QAbstractButton::clicked, this, &BroadcastStreamingScreen::openHostTools);
    connect(_topBar->endButton(), &QAbstractButton::clicked, this, &BroadcastStreamingScreen::onEndPressed);
    _back->setObjectName(QStringLiteral("liveHostBack"));
    _back->setToolTip(QStringLiteral("Back"));
    connect(_back, &QAbstractButton::clicked, this, &BroadcastStreamingScreen::dismiss);

    // The icon, the label and the retry button are created without a parent. Adding them to this
    // layout makes _errorBox their parent, which then shows, hides and deletes them together.
    auto *errorColumn = new QVBoxLayout(_errorBox);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->setSpacing(16);
    auto *errorIcon = new QLabel;
    errorIcon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::errorOutline, 48, QColor(0xEF, 0x53, 0x50), 2.0));
    errorIcon->setAlignment(Qt::AlignCenter);
    _errorLabel->setObjectName(QStringLiteral("liveHostError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _errorLabel->setFont(DesktopTypography::sansFont(400, 14));
    _errorLabel->setStyleSheet(QStringLiteral("QLabel { color: rgba(255,255,255,220); background: transparent; }"));
    _retry->setObjectName(QStringLiteral("liveHostRetry"));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setFixedHeight(36);
    _retry->setFont(DesktopTypography::sansFont(600, 14));
    _retry->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border: none; border-radius: 18px; padding: 0 22px; }"));
    connect(_retry, &QPushButton::clicked, this, &BroadcastStreamingScreen::connectAndStartStreaming);
    errorColumn->addStretch(1);
    errorColumn->addWidget(errorIcon);
    errorColumn->addWidget(_errorLabel);
    errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);

    // The backdrop is rebuilt before update() is called, because paintEvent draws the backdrop and
    // not the raw frame. The frame is kept as well, so that a resize can rebuild the backdrop
    // without waiting for the next one.
    connect(&_previewSink, &VideoFrameSink::frameChanged, this, [this](const QImage &frame) {
        _previewFrame = frame;
        updateBackdrop();
        update();
    });
    // The profile may arrive or change after the page opened; refresh then puts the new name into
    // the top bar.
    watchCell(_deps.profile, this, [this] { refresh(); });

    // The filter lets the page follow later size changes of its window; the geometry set next
    // covers the size it has now.
    window->installEventFilter(this);
    setGeometry(window->rect());
    refresh();
    connectAndStartStreaming();
}

BroadcastStreamingScreen::~BroadcastStreamingScreen()
{
    // A page deleted without closeScreen, for example along with its parent, still lets go of its
    // room and listeners here. After a normal close _released is already set and the call does
    // nothing.
    releaseOnClose();
}

// While connecting or after a failed start there is no room to ask about, so the page closes at
// once. releaseOnClose then decides whether the live still has to be ended.
void BroadcastStreamingScreen::dismiss()
{
    // While the live runs (or counts down), going back asks to end it.
    if (_room && (_countdown || _live) && !_ended)
        onEndPressed();
    else
        closeScreen();
}

// The order of the tests is a priority, since several of the fields can be set together.
// handleLiveEnded leaves _live true, for instance, so an ended live would show as running if _live
// were asked first.
BroadcastStreamingScreen::Stage BroadcastStreamingScreen::stage() const
{
    if (_ended)
        return Stage::ended;
    if (_connecting)
        return Stage::connecting;
    if (_error)
        return Stage::failed;
    if (_live)
        return Stage::live;
    return Stage::countingDown;
}

QList<GiftFloatAnimator *> BroadcastStreamingScreen::giftFloats() const
{
    QList<GiftFloatAnimator *> floats;
    // isVisibleTo(this) asks whether the float would show if the page did, so floats still count
    // while the page itself is hidden.
    for (GiftFloatAnimator *gift : findChildren<GiftFloatAnimator *>(Qt::FindDirectChildrenOnly))
        if (gift->isVisibleTo(this))
            floats.append(gift);
    return floats;
}

QWidget *BroadcastStreamingScreen::endButton() const
{
    return _topBar->endButton();
}

QAbstractButton *BroadcastStreamingScreen::backButton() const
{
    return _back;
}

// The result has at most 10 UTF-16 units, the ellipsis included. A name of exactly 10 stays whole,
// while "Alexandrina" with 11 becomes "Alexandri…".
QString BroadcastStreamingScreen::shortName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.size() > 10 ? trimmed.left(9) + QStringLiteral("…") : trimmed;
}

// The name comes first, then the username, then "Live" while there is no profile or it has
// neither. The "@" counts towards the limit, so "@broadcasts" is cut to "@broadcas…".
QString BroadcastStreamingScreen::shownName() const
{
    const AsyncValue<UserProfile> &profile = _deps.profile.current().value();
    QString name = QStringLiteral("Live");
    if (profile.hasValue()) {
        if (!profile.data->name.trimmed().isEmpty())
            name = profile.data->name;
        else if (profile.data->username)
            name = QLatin1Char('@') + *profile.data->username;
    }
    return shortName(name);
}

// Broadcast 42 gives the origin followed by /live/42. The path brings its own leading slash, so
// webOrigin is expected without one at its end.
QString BroadcastStreamingScreen::liveWatchUrl() const
{
    return _deps.webOrigin + QStringLiteral("/live/") + QString::number(_broadcastId);
}

void BroadcastStreamingScreen::connectAndStartStreaming()
{
    launchGuarded(runConnect(), QStringLiteral("Live host connect"));
}

// Takes one attempt from the device check to a publishing room. The page learns of the room only
// at the end, through adoptRoom, so until then the buttons that need _room do nothing. A failure
// at any step ends in the one handler below, which shows the error.
QCoro::Task<> BroadcastStreamingScreen::runConnect()
{
    QPointer<BroadcastStreamingScreen> self(this);
    // The number tells a run whether it is still the current one. If a second run raises it from 1
    // to 2 while the first waits for its connection, the first finds 1 != 2 on waking and gives up
    // its room instead of handing it over.
    const int attempt = ++_attempt;
    _connecting = true;
    _error.reset();
    refresh();
    std::unique_ptr<MediaRoom> room;
    try {
        MediaPermissions &permissions = _deps.permissions;
        co_await requireLiveDevices(permissions);
        if (!self || self->isClosed())
            co_return;
        // Without its own id the live could never be ended from here.
        if (self->_broadcastId <= 0)
            throw CorvessaException(QStringLiteral("The service did not say which broadcast was started"));
        const QString roomName = hostTextOf(self->_data, "room_name");
        const QString token = hostTextOf(self->_data, "token");
        const QString url = hostTextOf(self->_data, "websocket_url");
        if (token.isEmpty() || roomName.isEmpty())
            throw CorvessaException(QStringLiteral("Missing token or room name"));
        room = self->_deps.openRoom(url);
        room->setPublishOptions(hostPublishOptions());
        QList<MediaIceServer> iceServers = co_await self->_deps.iceServers();
        // The room has not been connected yet, so returning just lets the local unique_ptr destroy
        // it. After connect the same test has to go through leaveLiveRoom instead.
        if (!self || self->isClosed() || attempt != self->_attempt)
            co_return;
        // Named before the await: GCC 12 destroys the temporaries of a co_await expression twice.
        MediaConnectOptions options{.iceServers = std::move(iceServers), .autoSubscribe = true};
        co_await room->connect(url, token, options);
        if (!self || self->isClosed() || attempt != self->_attempt) {
            leaveLiveRoom(std::move(room));
            co_return;
        }
        // Both wishes are copied before the waits, because the page may be gone once the camera
        // call returns and the microphone call must not read it then. They can't go stale
        // meanwhile: runToggle returns early while _room is empty.
        const bool cameraOn = self->_cameraOn;
        const bool microphoneOn = self->_microphoneOn;
        co_await room->setCameraEnabled(cameraOn);
        co_await room->setMicrophoneEnabled(microphoneOn);
        if (!self || self->isClosed() || attempt != self->_attempt) {
            leaveLiveRoom(std::move(room));
            co_return;
        }
        self->adoptRoom(std::move(room));
    } catch (...) {
        // The language forbids co_await inside a handler, so the room is handed to leaveLiveRoom
        // without waiting for it to leave.
        const QString failure = hostMessageOf(std::current_exception());
        // A room that got as far as connecting must not keep publishing behind the error.
        leaveLiveRoom(std::move(room));
        if (self && !self->isClosed() && attempt == self->_attempt) {
            // A live started for this page and not going out would be listed with nobody in it.
            if (self->_entry == LiveHostEntry::started)
                self->endAbandonedLive();
            // The error is set after endAbandonedLive has had its chance to set _endSent, and
            // refresh comes last because it reads both: it shows the error box, and the retry
            // button only if no end request went out.
            self->_connecting = false;
            self->_error = QStringLiteral("Failed to start streaming: ") + failure;
            self->refresh();
        }
    }
}

// Takes ownership of a connected room and starts the countdown. _live stays false until
// tickCountdown reaches zero, although the room already publishes; the countdown is for the host's
// screen.
void BroadcastStreamingScreen::adoptRoom(std::unique_ptr<MediaRoom> room)
{
    _room = std::move(room);
    const MediaParticipant local = _room->localParticipant();
    _room->setVideoSink(local.sid, MediaTrackSource::Camera, &_previewSink);
    _connecting = false;
    _live = false;
    _countdown = kCountdownFrom;
    // Set once for the whole countdown; tickCountdown doesn't renew it. paintEvent passes the time
    // since this moment on to paintLiveCountdown.
    _countdownShownMs = _deps.clock.nowMs();
    _countdownTicker = _deps.clock.repeating(kTickMs, this, [this] { tickCountdown(); });
    // The number grows in over its first 420 ms.
    _countdownFrames = _deps.clock.repeating(kHostFrameMs, this, [this] {
        // With a step of 16 ms the 27th tick, at about 432 ms, is the first past 420. It still
        // asks for a repaint before it stops the ticker, so the number is also drawn at its full
        // size.
        update();
        if (_deps.clock.nowMs() - _countdownShownMs >= kHostCountdownGrowMs)
            _countdownFrames.reset();
    });
    refresh();
}

void BroadcastStreamingScreen::tickCountdown()
{
    if (isClosed()) {
        _countdownTicker.reset();
        return;
    }
    // From 3 the numbers go 3, 2, 1 and the third tick goes live, so 0 is not shown. An empty
    // countdown counts as 1 and goes live on this tick.
    const int next = _countdown.value_or(1) - 1;
    if (next > 0) {
        _countdown = next;
        refresh();
        return;
    }
    _countdownTicker.reset();
    _countdown.reset();
    // _live is set before attachRealtime, which starts the stats poll, because pollStats returns
    // at once while it is false.
    _live = true;
    _bannerShown = true;
    attachRealtime();
    // The banner leaves after kBannerMs or when the first viewer joins, whichever comes first; the
    // join callback also drops this timer.
    _bannerTimer = _deps.clock.singleShot(kBannerMs, this, [this] {
        _bannerShown = false;
        refresh();
    });
    refresh();
}

// Builds a new event feed for this broadcast, detaching an earlier one first so that two don't
// report the same events. The callbacks set the counts before they call pushFeed, since its
// refresh is what carries them to the top bar. The join entry is the one that fills the last field
// with a name; gift, chat and like entries leave it empty.
void BroadcastStreamingScreen::attachRealtime()
{
    if (_roomFeed)
        _roomFeed->detach();
    const AsyncValue<UserProfile> &profile = _deps.profile.current().value();
    // While the profile is not loaded the feed gets no id for the host.
    const std::optional<qint64> self = profile.hasValue() ? std::optional<qint64>(profile.data->id) : std::nullopt;
    LiveBroadcastRoomRealtime::Callbacks callbacks{
        .onGift =
            [this](const QString &emoji, const QString &name, const QString &label) {
                if (!open())
                    return;
                triggerGiftFloat(emoji, name, label);
                pushFeed({feedId(QStringLiteral("g_")), emoji, name + QStringLiteral(" sent ") + label, QStringLiteral("Gift"), QColor::fromRgba(kHostAmber), {}});
            },
        .onChat =
            [this](const QString &name, const QString &message) {
                if (open())
                    pushFeed({feedId(QStringLiteral("c_")), QStringLiteral("💬"), name, message, QColor::fromRgba(kHostBlue), {}});
            },
        .onLike =
            [this](const QString &name, std::optional<qint64> count) {
                if (!open())
                    return;
                // A like without a count is still a like; the count shown stays.
                if (count)
                    _likes = *count;
                pushFeed({feedId(QStringLiteral("l_")), QStringLiteral("❤️"), name + QStringLiteral(" tapped"),
                          QString::number(_likes) + QStringLiteral(" likes on stream"), QColor::fromRgba(kHostPink), {}});
            },
        .onViewerJoined =
            [this](const QString &name, std::optional<qint64> count) {
                if (!open())
                    return;
                if (count)
                    _viewers = *count;
                if (_bannerShown) {
                    _bannerShown = false;
                    _bannerTimer.reset();
                }
                pushFeed({feedId(QStringLiteral("vj_")), QStringLiteral("👋"), name, QStringLiteral("joined"), QColor::fromRgba(kHostGreen), name});
            }};
    _roomFeed = std::make_unique<LiveBroadcastRoomRealtime>(_deps.pusher, _broadcastId, std::move(callbacks), self);
    _roomFeed->attach();
    // A live ended elsewhere (another device, the service) stops this page publishing into it.
    if (!_endedListener) {
        // The event arrives on a channel that isn't tied to one broadcast, so the payload's id is
        // compared with this page's; a payload without a readable id is ignored. The callback is
        // kept in a member because releaseOnClose needs the same one to remove it.
        _endedListener = pusherCallback(this, [this](const QJsonValue &data) {
            const std::optional<QJsonObject> payload = decodePusherPayload(data);
            const std::optional<qint64> id = payload ? liveJsonInteger(payload->value(QLatin1String("id"))) : std::nullopt;
            if (id && *id == _broadcastId)
                handleLiveEnded();
        });
        _deps.pusher.listen(kHostEndedChannel, kHostEndedEvent, _endedListener);
    }
    startStatsPolling();
}

void BroadcastStreamingScreen::startStatsPolling()
{
    _statsTimer = _deps.clock.repeating(kStatsMs, this, [this] { launchGuarded(pollStats(), QStringLiteral("Live host stats")); });
}

// Brings the counts up to date and notices an end that no event reported. A failed or empty answer
// changes nothing.
QCoro::Task<> BroadcastStreamingScreen::pollStats()
{
    if (!open() || !_live || _ended)
        co_return;
    QPointer<BroadcastStreamingScreen> self(this);
    QJsonObject stats;
    try {
        stats = co_await _deps.repository.getBroadcastStats(_broadcastId);
    } catch (...) {
        co_return; // the counts keep their values until the next tick
    }
    // The live may have ended through the realtime event during the wait, so _ended is tested
    // again and not just the page.
    if (!self || self->isClosed() || self->_ended || stats.isEmpty())
        co_return;
    const std::optional<QString> status = liveJsonText(stats.value(QLatin1String("status")));
    // A missing status is not taken for an end; a text other than "live" is.
    if (status && *status != u"live") {
        self->handleLiveEnded();
        co_return;
    }
    const std::optional<qint64> likes = liveJsonInteger(stats.value(QLatin1String("likes_count")));
    const std::optional<qint64> viewers = liveJsonInteger(stats.value(QLatin1String("viewers_count")));
    if (!likes && !viewers)
        co_return;
    // A count the answer lacks keeps its value: with 12 likes and 3 viewers shown, an answer of 15
    // likes alone gives 15 and 3. Equal counts return early, which spares a refresh on a quiet
    // live.
    const qint64 newLikes = likes.value_or(self->_likes);
    const qint64 newViewers = viewers.value_or(self->_viewers);
    if (newLikes == self->_likes && newViewers == self->_viewers)
        co_return;
    self->_likes = newLikes;
    self->_viewers = newViewers;
    self->refresh();
}

// At a clock time of 5000 ms the first id is 5000000 and a second one in the same millisecond
// 5000001. The number keeps rising even if the clock steps back. The ids have to differ because
// pushFeed removes an entry by its id, and the feed view keeps each row's start time under it.
QString BroadcastStreamingScreen::feedId(const QString &prefix)
{
    // Microseconds of the clock, kept strictly rising so two entries in one tick stay apart.
    _lastFeedMicros = std::max(_deps.clock.nowMs() * 1000, _lastFeedMicros + 1);
    return prefix + QString::number(_lastFeedMicros);
}

void BroadcastStreamingScreen::pushFeed(BroadcastFeedEntry entry)
{
    if (!open())
        return;
    // The id is copied before the entry is moved into the list, as the removal timer still needs
    // it.
    const QString id = entry.id;
    _feed.prepend(std::move(entry));
    // New entries go in at the front, so cutting the end drops the oldest. The timer of a dropped
    // entry still fires and finds nothing to remove.
    if (_feed.size() > kFeedCap)
        _feed.resize(kFeedCap);
    // A timer that has fired stays in the list until the next push clears it out here, which keeps
    // the list from growing with the length of the live.
    _feedRemovals.remove_if([](const std::unique_ptr<Clock::Timer> &timer) { return !timer->isActive(); });
    _feedRemovals.push_back(_deps.clock.singleShot(kFeedEntryMs, this, [this, id] {
        if (!open())
            return;
        // The entry is looked up by id, since newer entries have moved it down the list by the
        // time the timer fires.
        _feed.removeIf([&id](const BroadcastFeedEntry &e) { return e.id == id; });
        refresh();
    }));
    refresh();
}

// For r between 0 and 1 the animation's last value lies between 0.18 and 0.73; without a random
// source it is 0.455. The id is copied first because the gift is moved into the animator.
// deleteLater puts the deletion off to the event loop, so the float isn't destroyed while its own
// callback still runs.
void BroadcastStreamingScreen::triggerGiftFloat(const QString &emoji, const QString &senderName, const QString &label)
{
    const double r = _deps.random ? _deps.random() : 0.5;
    GiftFloatAnimation gift{_nextGiftFloatId++, emoji, senderName, QStringLiteral("sent ") + label, 0.18 + 0.55 * r};
    const int id = gift.id;
    auto *animator = new GiftFloatAnimator(std::move(gift), _deps.clock, [this, id] {
        // Its run is over: the float leaves the page.
        for (GiftFloatAnimator *done : findChildren<GiftFloatAnimator *>(Qt::FindDirectChildrenOnly))
            if (done->gift().id == id)
                done->deleteLater();
    }, this);
    animator->show();
    // Floats rise under the feed, the top bar and the controls.
    animator->stackUnder(_feedView);
}

void BroadcastStreamingScreen::onSayHi(const QString &name)
{
    launchGuarded(runSayHi(name), QStringLiteral("Live host greeting"));
}

// The name is taken by value, so it lives in the coroutine and doesn't depend on the feed row that
// was clicked, which may be gone before the answer comes.
QCoro::Task<> BroadcastStreamingScreen::runSayHi(QString name)
{
    const QString who = name.trimmed();
    if (who.isEmpty())
        co_return;
    QPointer<BroadcastStreamingScreen> self(this);
    const QString message = QStringLiteral("Hi ") + who + QStringLiteral("! 👋");
    try {
        co_await _deps.repository.sendChatMessage(_broadcastId, message);
    } catch (...) {
        if (self && !self->isClosed())
            SnackbarHelper::showError(self, QStringLiteral("Could not send: ") + hostMessageOf(std::current_exception()));
        co_return;
    }
    if (!self || self->isClosed())
        co_return;
    const AsyncValue<UserProfile> &profile = self->_deps.profile.current().value();
    QString own = QStringLiteral("You");
    if (profile.hasValue()) {
        if (!profile.data->name.trimmed().isEmpty())
            own = profile.data->name;
        else if (profile.data->username)
            own = QLatin1Char('@') + *profile.data->username;
    }
    // The host's own line is added only after the service took the message, so a failed greeting
    // leaves an error and no entry.
    self->pushFeed({self->feedId(QStringLiteral("me_hi_")), QStringLiteral("💬"), own, message, QColor::fromRgba(kHostBlue), {}});
}

void BroadcastStreamingScreen::toggleCamera()
{
    launchGuarded(runToggle(true), QStringLiteral("Live host camera"));
}

void BroadcastStreamingScreen::toggleMicrophone()
{
    launchGuarded(runToggle(false), QStringLiteral("Live host microphone"));
}

// Without a room there is nothing to switch, and the wish stays as it was. Otherwise the field
// changes before the request, so the button answers at once.
QCoro::Task<> BroadcastStreamingScreen::runToggle(bool camera)
{
    if (!_room)
        co_return;
    QPointer<BroadcastStreamingScreen> self(this);
    QPointer<MediaRoom> room = _room.get();
    bool &state = camera ? _cameraOn : _microphoneOn;
    state = !state;
    // The wish is copied because another press may flip the field while this request is under way,
    // and because state refers into the page, which may not outlive the wait.
    const bool wanted = state;
    refresh();
    try {
        if (camera)
            co_await room->setCameraEnabled(wanted);
        else
            co_await room->setMicrophoneEnabled(wanted);
        if (self)
            self->refresh();
    } catch (...) {
        if (self && !self->isClosed())
            SnackbarHelper::showError(self, (camera ? QStringLiteral("Failed to toggle camera: ") : QStringLiteral("Failed to toggle microphone: ")) +
                                                hostMessageOf(std::current_exception()));
    }
}

void BroadcastStreamingScreen::shareLiveLink()
{
    try {
        _deps.share.shareText(this, QStringLiteral("Watch my LIVE on Corvessa\n") + liveWatchUrl(), QStringLiteral("Live on Corvessa"));
    } catch (...) {
        SnackbarHelper::showError(this, QStringLiteral("Failed to share: ") + hostMessageOf(std::current_exception()));
    }
}

void BroadcastStreamingScreen::onEndPressed()
{
    launchGuarded(runEnd(), QStringLiteral("Live host end"));
}

QCoro::Task<> BroadcastStreamingScreen::runEnd()
{
    QPointer<BroadcastStreamingScreen> self(this);
    bool confirmed = true;
    // The question is asked only while a room counts down or is live; in other states the end goes
    // through at once. The page may disappear while the dialog is open, hence the test after it.
    if (_room && (_countdown || _live))
        confirmed = co_await showDesktopConfirmDialog(this, QStringLiteral("End LIVE?"), QStringLiteral("Your viewers are watching. End the stream now?"),
                                                      QStringLiteral("End now"), true);
    if (!self || !confirmed)
        co_return;
    co_await self->endBroadcast();
}

// Ends the live at the host's wish: realtime first, then the room, then the request to the
// service, then the page. A failure to leave the room or to end the broadcast is swallowed, so
// that the later steps still run.
QCoro::Task<> BroadcastStreamingScreen::endBroadcast()
{
    QPointer<BroadcastStreamingScreen> self(this);
    // Taken before the first wait: the page may be gone when the room has left.
    LiveBroadcastRepository &repository = _deps.repository;
    const qint64 id = _broadcastId;
    // The callback is copied for the same reason as the id; it is called after the waits, whether
    // or not the service accepted the end.
    std::function<void()> changed = _deps.broadcastsChanged;
    // A live this page already ended (its start failed) is not ended twice.
    const bool alreadySent = _endSent;
    _endSent = true;
    _statsTimer.reset();
    if (_roomFeed) {
        _roomFeed->detach();
        _roomFeed.reset();
    }
    if (_room) {
        std::unique_ptr<MediaRoom> room = std::move(_room);
        // Signals the room sends while it leaves no longer reach the page, which may be closed by
        // then.
        QObject::disconnect(room.get(), nullptr, this, nullptr);
        try {
            co_await room->disconnect();
        } catch (...) {
            // Released below all the same.
        }
        // The two releases differ. The arrow calls the room's own method; the dot makes the
        // unique_ptr give up ownership, so that deleteLater alone destroys the object.
        room->release();
        room.release()->deleteLater();
    }
    try {
        if (!alreadySent)
            co_await repository.endBroadcast(id);
    } catch (...) {
        qCDebug(lcLiveHost).noquote() << QStringLiteral("Failed to end broadcast: ") + hostMessageOf(std::current_exception());
    }
    if (changed)
        changed();
    // closeScreen runs releaseOnClose, which may find a live to end again; _endSent, set above,
    // stops a second request.
    if (self && !self->isClosed())
        self->closeScreen();
}

// Called by the realtime event and by the stats poll, which may both report the same end; _ended
// is set first so the second call returns. No end request is sent from here, as the live is
// already over. The page stays open with its message and refresh brings the back button.
void BroadcastStreamingScreen::handleLiveEnded()
{
    if (_ended || isClosed())
        return;
    _ended = true;
    stopLiveWork();
    if (_deps.broadcastsChanged)
        _deps.broadcastsChanged();
    refresh();
    SnackbarHelper::showInfo(this, QStringLiteral("This live has ended"));
}

// Shared by handleLiveEnded and releaseOnClose. It leaves _live as it is, and the ended listener,
// the countdown's repaints and the feed's removal timers are left to releaseOnClose.
void BroadcastStreamingScreen::stopLiveWork()
{
    _countdownTicker.reset();
    _bannerTimer.reset();
    _statsTimer.reset();
    _bannerShown = false;
    _countdown.reset();
    if (_roomFeed) {
        _roomFeed->detach();
        _roomFeed.reset();
    }
    if (_room) {
        QObject::disconnect(_room.get(), nullptr, this, nullptr);
        // The sink is a member of the page while leaveLiveRoom takes the room away from it, so the
        // room has to forget the sink before it is handed over.
        _room->setVideoSink(_room->localParticipant().sid, MediaTrackSource::Camera, nullptr);
        leaveLiveRoom(std::move(_room));
    }
    // Both pictures go, because a resize would otherwise rebuild the backdrop from the last frame.
    _previewFrame = QImage();
    _backdrop = QImage();
}

void BroadcastStreamingScreen::closeScreen()
{
    if (isClosed())
        return;
    releaseOnClose();
    markClosed();
}

void BroadcastStreamingScreen::releaseOnClose()
{
    if (_released)
        return;
    // Set before any work, so that the destructor or a nested close doesn't run the release a
    // second time.
    _released = true;
    // Closed while the live runs here, or before a live started for this page got going: end it,
    // or it would run on without its host.
    const bool runsHere = !_ended && ((_room && (_countdown || _live)) || _entry == LiveHostEntry::started);
    stopLiveWork();
    _countdownFrames.reset();
    _feedRemovals.clear();
    if (_endedListener)
        _deps.pusher.removeListener(kHostEndedChannel, kHostEndedEvent, _endedListener);
    _endedListener.reset();
    if (runsHere)
        endAbandonedLive();
}

// Sends the end request without the page waiting for it, at most once and only with a valid id.
// _endSent is set before the request goes out, so a close that follows a failed start sends
// nothing more.
void BroadcastStreamingScreen::endAbandonedLive()
{
    if (_endSent || _broadcastId <= 0)
        return;
    _endSent = true;
    // The coroutine outlives this function and perhaps the page, so the lambda captures nothing:
    // captures would die with endIt, whereas the id and the callback are copied into the coroutine
    // as parameters. The repository is passed by reference and has to outlive the request. The
    // callback runs only if the request succeeds.
    auto endIt = [](LiveBroadcastRepository &repository, qint64 id, std::function<void()> changed) -> QCoro::Task<> {
        co_await repository.endBroadcast(id);
        if (changed)
            changed();
    };
    launchGuarded(endIt(_deps.repository, _broadcastId, _deps.broadcastsChanged), QStringLiteral("Failed to end broadcast"));
}

// The sheet starts from the recording and ingress values held here and reports changes back
// through the callbacks, so opening it again shows the latest ones. The callbacks hold a QPointer
// because they may be called after the page has gone.
HostStreamToolsSheet *BroadcastStreamingScreen::openHostTools()
{
    QPointer<BroadcastStreamingScreen> self(this);
    HostStreamToolsSheet::Inputs inputs{.broadcastId = _broadcastId,
                                        .recording = _recording,
                                        .ingress = _ingress,
                                        .onRecording = [self](bool recording) {
                                            if (self && !self->isClosed())
                                                self->_recording = recording;
                                        },
                                        .onIngress = [self](const LiveIngress &ingress) {
                                            if (!self || self->isClosed())
                                                return;
                                            // A value the tools could not give keeps the one held.
                                            if (ingress.rtmpUrl)
                                                self->_ingress.rtmpUrl = ingress.rtmpUrl;
                                            if (ingress.streamKey)
                                                self->_ingress.streamKey = ingress.streamKey;
                                            if (ingress.whipUrl)
                                                self->_ingress.whipUrl = ingress.whipUrl;
                                        }};
    return showLiveBroadcastHostToolsSheet(this, _deps.repository, std::move(inputs));
}

// Brings the child widgets in line with the fields; code that changes a field shown on the page
// calls this afterwards. It can be called in any stage and as often as needed.
void BroadcastStreamingScreen::refresh()
{
    const Stage now = stage();
    // The top bar and controls need an adopted room as well as a countdown or a running live, so
    // they stay hidden while connecting, after a failure and after the end.
    const bool chrome = _room && !_connecting && !_error && !_ended && (_countdown || _live);
    _topBar->setVisible(chrome);
    _topBar->setValues(shownName(), QImage(), _likes, _viewers);
    for (LiveGlassIconButton *button : {_micButton, _cameraButton, _shareButton, _toolsButton})
        button->setVisible(chrome);
    _micButton->setActive(_microphoneOn);
    // The glyph captures the state by value, so it is set again on each refresh; the one given in
    // the constructor draws the "on" form for good.
    _micButton->setGlyph([on = _microphoneOn](QPainter &p, const QRectF &b, const QColor &c) { paintHostMicrophone(p, b, c, on); });
    _cameraButton->setActive(_cameraOn);
    _cameraButton->setGlyph([on = _cameraOn](QPainter &p, const QRectF &b, const QColor &c) { paintHostCamera(p, b, c, on); });
    _banner->setVisible(_live && !_ended && _bannerShown);
    _feedView->setVisible(_live && !_ended);
    if (_live && !_ended)
        _feedView->setEntries(_feed);
    // No way out but the end button while live; otherwise always one back.
    _back->setVisible(!chrome);
    _errorBox->setVisible(now == Stage::failed);
    _errorLabel->setText(_error.value_or(QString()));
    // Nothing to retry once the live this page started was ended for its failure.
    _retry->setVisible(!_endSent);
    // The layout comes after the new values and entries, because it reads the top bar's natural
    // width and the feed's target height.
    layoutChildren();
    update();
}

void BroadcastStreamingScreen::layoutChildren()
{
    const int w = width(), h = height();
    _errorBox->setGeometry(rect().adjusted(40, 40, -40, -40));
    // The bar takes its natural width but leaves 16 on both sides. On a page narrower than 32 the
    // result is negative and is raised to 0 below.
    const int barWidth = std::min(_topBar->naturalWidth(), w - 32);
    _topBar->setGeometry(16, 16, std::max(0, barWidth), LiveHostTopBar::kHeight);
    // The controls spread evenly along the bottom edge.
    const QList<LiveGlassIconButton *> controls{_micButton, _cameraButton, _shareButton, _toolsButton};
    // A page 800 wide gives four slots of 200, with a button centred in each. The integer division
    // leaves up to 3 pixels unused at the right.
    const int slot = w / int(controls.size());
    for (int i = 0; i < controls.size(); ++i)
        controls.at(i)->move(slot * i + (slot - LiveGlassIconButton::kSize) / 2, h - 24 - LiveGlassIconButton::kSize);
    // The feed and the banner stand in the band between the top bar and the controls.
    const int bandBottom = h - kHostBandBottom;
    _feedView->setAnchor(QPoint(12, bandBottom - 8));
    // The banner sits above the feed's settled height, not its animated one, so it doesn't move
    // along with the animation. At h = 800 its bottom is 680 without entries and 472 over a feed
    // 200 high. The max below keeps its top from going above 120.
    const int bannerBottom = bandBottom - 8 - (_feed.isEmpty() ? 0 : _feedView->targetHeight() + 8);
    _banner->setGeometry(12, std::max(kHostBandTop, bannerBottom - _banner->height()), std::min(340, w - 24), _banner->height());
    _topBar->raise();
    for (LiveGlassIconButton *button : controls)
        button->raise();
    // The back button is raised after the error box because the two overlap: the button reaches
    // from 16 to 56 and the box begins at 40, so it would otherwise cover part of the button.
    _errorBox->raise();
    _back->move(kHostBackMargin, kHostBackMargin);
    _back->raise();
}

void BroadcastStreamingScreen::updateBackdrop()
{
    if (_previewFrame.isNull() || size().isEmpty()) {
        _backdrop = QImage();
        return;
    }
    // The preview as it fills the page (cover), which is what the glass lies over.
    QImage page(size(), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::black);
    QPainter p(&page);
    // The frame is scaled until it covers the page and what sticks out is cut off evenly. A
    // 1920x1080 frame on a 1000x1000 page becomes about 1778x1000 and loses some 389 on the left
    // and on the right.
    QSizeF scaled = QSizeF(_previewFrame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), scaled);
    target.moveCenter(QRectF(rect()).center());
    p.drawImage(target, _previewFrame);
    // The painter is ended before the assignment, because QImage makes a deep copy of an image
    // that is still being painted on; ended, the two just share their data.
    p.end();
    _backdrop = page;
}

void BroadcastStreamingScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), Qt::black);
    const QPointF centre = QRectF(rect()).center();
    const QRectF icon(centre.x() - 28, centre.y() - 56, 56, 56);
    const QRectF line(0, centre.y() + 14, width(), 24);
    const QColor muted(255, 255, 255, 170);
    p.setFont(DesktopTypography::sansFont(600, 16));
    if (_connecting) {
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree from three o'clock, counter-clockwise. The
        // arc starts at the top and covers three quarters of the circle.
        p.drawArc(icon.adjusted(8, 8, -8, -8), 90 * 16, 270 * 16);
        p.setPen(Qt::white);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Starting broadcast…"));
        return;
    }
    // The message and the retry button are child widgets in _errorBox, so the black ground is
    // enough here.
    if (_error)
        return;
    if (_ended) {
        paintHostCamera(p, icon, muted, false);
        p.setPen(Qt::white);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("This live has ended"));
        return;
    }
    // The camera switch is asked before the backdrop, because a last frame may still be held when
    // the camera is off. With the camera on and no frame yet, the page stays black.
    if (!_room || !_cameraOn) {
        paintHostCamera(p, icon, muted, false);
        p.setPen(muted);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Camera is off"));
    } else if (!_backdrop.isNull()) {
        p.drawImage(0, 0, _backdrop);
    }
    if (_room) {
        // Darken the top and the bottom so the chrome reads over any picture.
        QLinearGradient shade(0, 0, 0, height());
        // On a page 800 high the shade fades from 42 % black at the top to nothing at 160, and
        // from 496 down it grows to 50 % at the bottom edge.
        shade.setColorAt(0, QColor(0, 0, 0, 107));
        shade.setColorAt(0.2, QColor(0, 0, 0, 0));
        shade.setColorAt(0.62, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 128));
        p.fillRect(rect(), shade);
    }
    // Drawn last, so the number lies over both the picture and the shade.
    if (_countdown && *_countdown > 0)
        paintLiveCountdown(p, QRectF(rect()), *_countdown, _deps.clock.nowMs() - _countdownShownMs);
}

// Only the window's resize is acted on, and the event still goes on to the base class, so the
// window handles it as usual. Setting the geometry leads to resizeEvent when the size has changed.
bool BroadcastStreamingScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return NavigatorSurface::eventFilter(watched, event);
}

void BroadcastStreamingScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorSurface::resizeEvent(event);
    // The backdrop is as large as the page, so it is rebuilt here and not left until the next
    // frame, which may not come while the camera is off.
    updateBackdrop();
    layoutChildren();
}
