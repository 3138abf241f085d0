/*
 * Shows one of four bodies, chosen from the shared broadcast cell: the cards, or a page for
 * loading, empty or failed. A change of that cell runs `rebuild()`, which picks the view and
 * passes a page, or null for the cards, to `showStatePage()`. The buttons lead to
 * `startBroadcast()` and `watch()`, which check what they need and launch `runStart()` and
 * `runJoin()`. These coroutines hold a `QPointer` to the screen, which may be destroyed while they
 * wait. Wheel, F5 and Retry reload the cell, and the result returns through `rebuild()`.
 */
#include "features/live/ui/live_broadcast_screen.h"

#include "core/async/launch.h"
#include "features/live/live_broadcast_repository.h"
#include "features/live/live_devices.h"
#include "features/live/live_json.h"
#include "features/live/ui/live_broadcast_cards.h"
#include "widgets/desktop_typography.h"
#include "widgets/section_state_page.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// One notch of the wheel past the top of the list asks for a reload, as a pull-down would.
constexpr int kLobbyPullNotches = 120;

// Draws at twice the logical size with a pixel ratio of 2, so the icon stays sharp on dense
// screens while `paint` works in logical coordinates from 0 to `size`.
QPixmap liveStateIcon(const std::function<void(QPainter &, const QRectF &)> &paint)
{
    const int size = SectionStatePage::kIconSize;
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, size, size));
    return pixmap;
}

QPixmap liveSpinnerIcon(const QColor &color)
{
    return liveStateIcon([color](QPainter &p, const QRectF &box) {
        p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // one starts at the top, sweeps 270 degrees and leaves the upper right quarter open.
        p.drawArc(box.adjusted(14, 14, -14, -14), 90 * 16, 270 * 16);
    });
}

// The header's mark and words: a red live television, "Live Broadcasts" and its line.
class LiveLobbyTitle : public QWidget {
public:
    LiveLobbyTitle(const LiveLobbyStyle &style, QWidget *parent) : QWidget(parent), _style(style) { setMinimumSize(260, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLiveTvGlyph(painter, QRectF(0, 8, 30, 30), _style.live);
        const QFont title = DesktopTypography::sansFont(700, 20);
        painter.setFont(title);
        painter.setPen(_style.text);
        painter.drawText(QRectF(42, 0, width() - 42, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Live Broadcasts"));
        painter.setFont(DesktopTypography::sansFont(400, 13));
        painter.setPen(_style.secondaryText);
        painter.drawText(QRectF(42, 26, width() - 42, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Start or join live broadcasts"));
    }

private:
    LiveLobbyStyle _style;
};

QString liveButtonSheet(const LiveLobbyStyle &style)
{
    // The radius of 18 is half the button's fixed height of 36, which rounds its ends fully;
    // change the two together.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px; padding: 0 18px; }"
                          "QPushButton:hover { background: %3; }")
        .arg(style.live.name(), style.onLive.name(), style.live.darker(112).name());
}

} // namespace

LiveBroadcastScreen::LiveBroadcastScreen(Deps deps, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _dark(dark), _style(LiveLobbyStyle::of(dark))
{
    // A child widget does not paint its palette's window colour unless this is set.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, _style.page);
    setPalette(palette);
    // The screen must be able to take the focus, or F5 would not reach `keyPressEvent()`.
    setFocusPolicy(Qt::StrongFocus);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 24, 8);
    headerRow->addWidget(new LiveLobbyTitle(_style, header), 1);
    _goLive = new QPushButton(QStringLiteral("Go Live"), header);
    _goLive->setObjectName(QStringLiteral("liveGoLiveButton"));
    _goLive->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::videoCamera, 18, _style.onLive, 2.0)));
    _goLive->setFont(DesktopTypography::sansFont(600, 14));
    _goLive->setFixedHeight(36);
    _goLive->setCursor(Qt::PointingHandCursor);
    _goLive->setStyleSheet(liveButtonSheet(_style));
    _goLive->setVisible(static_cast<bool>(_deps.openHost));
    connect(_goLive, &QPushButton::clicked, this, &LiveBroadcastScreen::startBroadcast);
    headerRow->addWidget(_goLive, 0, Qt::AlignVCenter);

    auto *bodyHolder = new QWidget(this);
    _body = new QStackedLayout(bodyHolder);
    _scroll = new QScrollArea(bodyHolder);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because `setWidget()` below takes ownership.
    _cards = new LiveBroadcastCards(dark);
    _scroll->setWidget(_cards);
    // Wheel events are delivered to the viewport, so the filter sits there and sees them before
    // the list scrolls.
    _scroll->viewport()->installEventFilter(this);
    _body->addWidget(_scroll);
    connect(_cards, &LiveBroadcastCards::watchClicked, this, &LiveBroadcastScreen::watch);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(bodyHolder, 1);

    watchCell(_deps.broadcasts, this, [this] { rebuild(); });
    // Shows the cell's present state without waiting for a change; it needs `_body`, `_scroll` and
    // `_cards`, so it comes last.
    rebuild();
}

// Maps the cell's state to a view. A settled error wins even over a value still held; otherwise a
// value gives the cards or the empty page, and no value gives the loading page. So Retry after a
// first failed load goes back to loading, as `isLoading()` clears `failed`.
void LiveBroadcastScreen::rebuild()
{
    const AsyncValue<QList<QJsonObject>> &state = _deps.broadcasts.current().value();
    // A reload keeps the cards on screen until it settles; a settled failure shows its page.
    const bool failed = state.hasError() && !state.isLoading();
    if (!failed && state.hasValue() && !state.data->isEmpty()) {
        QList<LiveBroadcastCard> cards;
        for (const QJsonObject &broadcast : *state.data)
            cards.append(LiveBroadcastCard::of(broadcast));
        _cards->setCards(std::move(cards), static_cast<bool>(_deps.openViewer));
        _view = View::list;
        showStatePage(nullptr);
        return;
    }
    const QColor muted = SectionStatePage::mutedColor(_dark);
    SectionStateParts parts;
    if (!failed && state.hasValue()) {
        _view = View::empty;
        parts.icon = liveStateIcon([muted](QPainter &p, const QRectF &box) { paintLiveTvGlyph(p, box, muted); });
        parts.title = QStringLiteral("No active broadcasts");
        parts.text = QStringLiteral("Be the first to go live!");
    } else if (!failed) {
        _view = View::loading;
        parts.icon = liveSpinnerIcon(_style.live);
        parts.title = QStringLiteral("Loading broadcasts...");
    } else {
        _view = View::failed;
        parts.icon = ShellGlyphs::pixmap(ShellGlyph::errorOutline, SectionStatePage::kIconSize, _style.live, 2.0);
        parts.title = QStringLiteral("Error loading broadcasts");
        parts.text = state.error.value_or(QString());
        QPushButton *retry = SectionStatePage::accentButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("liveRetryButton"));
        connect(retry, &QPushButton::clicked, this, [this] { _deps.broadcasts.reload(); });
        parts.extras.append(retry);
    }
    showStatePage(SectionStatePage::make(parts, _dark));
}

// Swaps the state page. The scroll area stays in the stack throughout, so passing null only has to
// make it current again.
void LiveBroadcastScreen::showStatePage(QWidget *page)
{
    if (_statePage) {
        _body->removeWidget(_statePage);
        // Deleted later, not at once: if a reload notifies immediately, this runs inside the click
        // of the Retry button that belongs to this very page.
        _statePage->deleteLater();
        _statePage = nullptr;
    }
    if (!page) {
        _body->setCurrentWidget(_scroll);
        return;
    }
    _statePage = page;
    _body->addWidget(page);
    _body->setCurrentWidget(page);
}

void LiveBroadcastScreen::startBroadcast()
{
    // Checked here as well as by the button's visibility, since this method is public and can be
    // called without the button.
    if (_deps.openHost)
        launchGuarded(runStart(), QStringLiteral("Live broadcast start"));
}

// `position` indexes the cards as they are now; one out of range, or a card without an id, is
// ignored.
void LiveBroadcastScreen::watch(int position)
{
    if (!_deps.openViewer || position < 0 || position >= _cards->cards().size())
        return;
    // Copied out, because a reload may replace the cards while the join is under way.
    const std::optional<qint64> broadcastId = _cards->cards().at(position).broadcastId;
    if (broadcastId)
        launchGuarded(runJoin(*broadcastId), QStringLiteral("Live broadcast join"));
}

// Runs in a fixed order: title from the profile, device check, start on the service, host page.
// Any exception on the way ends in one snackbar, or in silence if the screen has gone.
QCoro::Task<> LiveBroadcastScreen::runStart()
{
    QPointer<LiveBroadcastScreen> self(this);
    // Taken before the first wait, so that the live can still be ended below when `this` no longer
    // exists; the repository outlives the screen.
    LiveBroadcastRepository &repository = _deps.repository;
    try {
        const AsyncValue<UserProfile> &profile = _deps.profile.current().value();
        if (!profile.hasValue())
            throw CorvessaException(QStringLiteral("Your profile has not loaded yet"));
        // With no username, a profile whose id is 42 gives "user_42 is live".
        const QString title = profile.data->username.value_or(QStringLiteral("user_%1").arg(profile.data->id)) + QStringLiteral(" is live");
        // Checked first: a live started without a camera or microphone would stay listed with nobody hosting it.
        co_await requireLiveDevices(_deps.permissions);
        if (!self)
            co_return;
        const QJsonObject answer = co_await repository.startBroadcast(title);
        // Without the new live's own id the host could neither publish into it nor end it.
        const std::optional<qint64> broadcastId = liveJsonInteger(answer.value(QLatin1String("broadcast_id")));
        if (!broadcastId || *broadcastId <= 0)
            throw CorvessaException(QStringLiteral("The service did not say which broadcast was started"));
        // Tested after the id, since ending the abandoned live needs it.
        if (!self) {
            // Nobody is left to host it.
            co_await repository.endBroadcast(*broadcastId);
            co_return;
        }
        self->_deps.openHost(self.data(), *broadcastId, answer, LiveHostEntry::started);
        // Brings the new live into the shared list behind the host page.
        self->_deps.broadcasts.reload();
    } catch (...) {
        if (self)
            SnackbarHelper::showError(self.data(), QStringLiteral("Failed to start broadcast: ") + describeException(std::current_exception()));
    }
}

// Joins first and lets the answer decide which page opens. The catch blocks only record the
// failure, and the shared tail reports it if the screen still exists.
QCoro::Task<> LiveBroadcastScreen::runJoin(qint64 broadcastId)
{
    QPointer<LiveBroadcastScreen> self(this);
    QString failure;
    bool ended = false;
    try {
        const QJsonObject answer = co_await _deps.repository.joinBroadcast(broadcastId);
        if (!self)
            co_return;
        // A missing or non-boolean field counts as false, so the user joins as a viewer.
        const bool isBroadcaster = answer.value(QLatin1String("is_broadcaster")).toBool(false);
        SnackbarHelper::showInfo(self.data(), isBroadcaster ? QStringLiteral("Joining as broadcaster...") : QStringLiteral("Joining broadcast..."));
        if (isBroadcaster && self->_deps.openHost)
            self->_deps.openHost(self.data(), broadcastId, answer, LiveHostEntry::rejoined);
        else if (!isBroadcaster && self->_deps.openViewer)
            self->_deps.openViewer(self.data(), broadcastId, answer);
        co_return;
    } catch (const LiveBroadcastJoinException &e) {
        failure = e.message();
        ended = e.errorCode() == QStringLiteral("BROADCAST_ENDED");
    } catch (...) {
        // Other exceptions show this fixed text, not their own message.
        failure = QStringLiteral("Could not join the live.");
    }
    if (!self)
        co_return;
    // The card is out of date once its live has ended, so the list is loaded again.
    if (ended)
        self->_deps.broadcasts.reload();
    SnackbarHelper::showError(self.data(), failure);
}

// Adds up upward wheel movement while the list is at its top. Three touchpad steps of 40 make 120
// and reload once, just as a single mouse notch does.
bool LiveBroadcastScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // The position is read before this event scrolls, so the notch that brings the list to its
        // top does not count; the next one does.
        if (_scroll->verticalScrollBar()->value() == 0 && wheel->angleDelta().y() > 0) {
            _wheelPastTop += wheel->angleDelta().y();
            if (_wheelPastTop >= kLobbyPullNotches) {
                _wheelPastTop = 0;
                _deps.broadcasts.reload();
            }
        } else {
            // Scrolling down, or up from further down the list, drops what was gathered, so
            // separate small movements do not add up to a reload.
            _wheelPastTop = 0;
        }
    }
    // The event is passed on in every case, so ordinary scrolling still works.
    return QWidget::eventFilter(watched, event);
}

void LiveBroadcastScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        _deps.broadcasts.reload();
        // Returning without the base call keeps the key from travelling on to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}
