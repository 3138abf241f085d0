/*
 * Keeps a minimised call at hand as a small bar that can be dragged about the window. The call
 * held by `LiveKitCallService` is the shared state: a change of it runs `follow`, which sizes,
 * places and shows the bar or hides it, and the texts, the button areas and the painting read it
 * afresh. Press, move and release together tell a drag from a click, and a click goes by its
 * position to `endCall`, `openChat` or `maximizeCall`. The state of `CallManager` is watched as
 * well, so that a call that ends while minimised gives up its room and takes the bar with it.
 */
#include "features/calls/ui/live_kit_call_overlay.h"

#include "core/async/launch.h"
#include "features/calls/call_duration_format.h"
#include "features/calls/call_manager.h"
#include "features/calls/live_kit_call_service.h"
#include "features/calls/ui/call_navigation.h"
#include "features/calls/ui/call_rating_sheet.h"
#include "platform/media_room/media_room.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace {

constexpr int kOverlayPadding = 12;
constexpr int kOverlayAvatar = 36;
constexpr int kOverlayGap = 10;
// Compared with the sum of the horizontal and vertical distance, not with the straight line.
constexpr int kOverlayDragSlop = 4;
const QColor kOverlayConnected(0x25, 0xA2, 0x44);
const QColor kOverlayConnecting(0xF5, 0x7C, 0x00);
const QColor kOverlayChat(0x1E, 0x88, 0xE5);
const QColor kOverlayEnd(0xE5, 0x39, 0x35);

// "C" stands for "Call", the text `nameText` gives for the same missing or empty name.
QString overlayInitial(const std::optional<QString> &name)
{
    if (!name || name->isEmpty())
        return QStringLiteral("C");
    // One whole character: an emoji or an accented letter is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *name);
    // If no boundary is found this is -1, and the first code unit is taken instead.
    const qsizetype end = graphemes.toNextBoundary();
    return name->left(end > 0 ? end : 1).toUpper();
}

} // namespace

LiveKitCallOverlay::LiveKitCallOverlay(Deps deps, QWidget *window) : QWidget(window), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("LiveKitCallOverlay"));
    setCursor(Qt::PointingHandCursor);
    // The corners outside the rounded bar let the window beneath show through.
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    // The bar is a child outside any layout, so it has to watch the window's resizing itself to
    // stay inside it.
    if (window)
        window->installEventFilter(this);
    connect(&_deps.activeCall, &LiveKitCallService::changed, this, &LiveKitCallOverlay::follow);
    connect(&_deps.calls, &CallManager::stateChanged, this, &LiveKitCallOverlay::onCallStateChanged);
    // A call may already be minimised when the bar is created, and no change would announce it.
    follow();
}

// A call that is not connected but has run for a second or has more than one participant must have
// been up before, so it reads "Reconnecting…". With 0 seconds and one participant it reads
// "Connecting…".
QString LiveKitCallOverlay::statusOf(const LiveKitCallInfo &call)
{
    if (call.isConnected())
        return formatCallDurationHms(call.callDurationSeconds) + QStringLiteral(" • ") + QString::number(call.participantCount());
    return call.callDurationSeconds >= 1 || call.participantCount() > 1 ? QStringLiteral("Reconnecting…") : QStringLiteral("Connecting…");
}

QString LiveKitCallOverlay::nameText() const
{
    const std::optional<LiveKitCallInfo> &call = _deps.activeCall.activeCall();
    return call && call->peerName && !call->peerName->isEmpty() ? *call->peerName : QStringLiteral("Call");
}

QString LiveKitCallOverlay::statusText() const
{
    const std::optional<LiveKitCallInfo> &call = _deps.activeCall.activeCall();
    return call ? statusOf(*call) : QString();
}

bool LiveKitCallOverlay::showsChatButton() const
{
    const std::optional<LiveKitCallInfo> &call = _deps.activeCall.activeCall();
    return call && (call->conversationId || call->groupId);
}

QRect LiveKitCallOverlay::endButtonRect() const
{
    return {width() - kOverlayPadding - kButton, (kHeight - kButton) / 2, kButton, kButton};
}

// Without a chat to open the rectangle is empty and contains no point, so the release handler
// needs no check of its own. The 8 pixels between the buttons are the same 8 that `follow` adds to
// the width.
QRect LiveKitCallOverlay::chatButtonRect() const
{
    return showsChatButton() ? endButtonRect().translated(-(kButton + 8), 0) : QRect();
}

void LiveKitCallOverlay::follow()
{
    const bool shown = _deps.activeCall.activeCall() && _deps.activeCall.isMinimized();
    if (!shown) {
        // A bar hidden in the middle of a drag forgets it, so it does not return half carried or
        // take a later release for a click.
        _dragging = false;
        _pressedAt.reset();
        hide();
        return;
    }
    // Adds up the row from left to right as `paintEvent` draws it. Without the chat button that is
    // 80 pixels of padding, picture and gaps plus the name and one button; a change here needs the
    // same change there.
    const int width = kOverlayPadding + kOverlayAvatar + kOverlayGap + kNameWidth + kOverlayGap + (showsChatButton() ? kButton + 8 : 0) + kButton + kOverlayPadding;
    resize(width, kHeight);
    // Comes after the resize, because the limits are worked out from the bar's new width.
    placeAt(_position);
    show();
    raise();
    update();
}

// In a window 800 wide, a bar of 300 may start at 500 at most: 620 becomes 500 and -15 becomes 0.
// A window smaller than the bar gives a limit of 0 rather than a negative one, which `qBound`
// could not take. The limited position is the one kept, so a bar pushed in by a shrinking window
// stays there when the window grows again.
void LiveKitCallOverlay::placeAt(QPoint position)
{
    // Anywhere the whole bar stays inside the window, however large or small the window is.
    const QWidget *window = parentWidget();
    const int maxX = window ? qMax(0, window->width() - width()) : 0;
    const int maxY = window ? qMax(0, window->height() - height()) : 0;
    _position = QPoint(qBound(0, position.x(), maxX), qBound(0, position.y(), maxY));
    move(_position);
}

// The event is only observed and passed on, so the window still handles its own resize. A hidden
// bar is skipped because `follow` places it before showing it.
bool LiveKitCallOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        placeAt(_position);
    return QWidget::eventFilter(watched, event);
}

void LiveKitCallOverlay::onCallStateChanged()
{
    const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall();
    // While the call is not minimised its end is not handled here.
    if (_deps.calls.state() != CallState::Ended || !held || !_deps.activeCall.isMinimized())
        return;
    const std::optional<CallSession> &current = _deps.calls.currentSession();
    // Another session as the current one means the end was not the held call's. No current session
    // at all counts as a match.
    if (current && current->id != held->sessionId)
        return;
    // The call ended while minimised (the other side hung up, or the bar's own end): the room
    // goes, the bar with it, and a call that started asks for its rating like any other.
    if (_deps.activeCall.hasRemoteJoined())
        scheduleCallRatingPrompt(parentWidget(), _deps.repository,
                                 CallRatingRequest{.sessionId = held->sessionId,
                                                   .callType = held->isVideoCall || held->isVideoEnabled ? QStringLiteral("video") : QStringLiteral("voice"),
                                                   .durationSeconds = held->callDurationSeconds});
    // `held` refers to the service's own data, so the rating request has copied its values before
    // the service is told to end the call.
    launchGuarded(_deps.activeCall.endCall(true), QStringLiteral("LiveKitCallOverlay: end held call: "));
}

// Without a room there is nothing to resume, and the click does nothing.
void LiveKitCallOverlay::maximizeCall()
{
    const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall();
    if (!held || !held->room)
        return;
    LiveKitCallScreenInputs in;
    in.roomName = held->roomName;
    // Whether the screen opens as a video call follows the video state now, not the kind the call
    // began as.
    in.isVideoCall = held->isVideoEnabled;
    in.sessionId = held->sessionId;
    in.peerName = held->peerName;
    in.peerAvatar = held->peerAvatar;
    in.groupId = held->groupId;
    in.conversationId = held->conversationId;
    in.existingRoom = held->room;
    in.isResumed = true;
    _deps.screens.pushCallScreen(in, QStringLiteral("maximize call"));
    // Told last, when `in` has already taken what it needs from the held call.
    _deps.activeCall.maximizeCall();
}

void LiveKitCallOverlay::openChat()
{
    const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall();
    if (!held || (!held->conversationId && !held->groupId))
        return;
    // Copied before the service changes the call that `held` refers to. A conversation takes
    // precedence, so the callback receives one of the two ids, not both.
    const std::optional<qint64> conversation = held->conversationId;
    const std::optional<qint64> group = conversation ? std::nullopt : held->groupId;
    _deps.activeCall.minimizeCall();
    if (_deps.openChat)
        _deps.openChat(conversation, group);
}

// `runEnd` dereferences the held call without a test of its own, so the test has to be here.
void LiveKitCallOverlay::endCall()
{
    if (_deps.activeCall.activeCall())
        launchGuarded(runEnd(), QStringLiteral("LiveKitCallOverlay end"));
}

QCoro::Task<> LiveKitCallOverlay::runEnd()
{
    // A copy of the call and direct references to both services, so that nothing after a wait
    // reads the bar, which may be gone by then, or a call that has changed meanwhile.
    const LiveKitCallInfo held = *_deps.activeCall.activeCall();
    LiveKitCallService &activeCall = _deps.activeCall;
    CallManager &calls = _deps.calls;
    // A group call others are still in goes on without the user.
    const bool othersStay = held.groupId && held.room && !held.room->remoteParticipants().isEmpty();
    // A group call with one remote participant left is only left; an empty group call or a call
    // between two people is ended.
    if (othersStay)
        co_await calls.leaveCall(held.sessionId);
    else
        co_await calls.endCall(QString(), held.sessionId);
    co_await activeCall.endCall(true);
}

void LiveKitCallOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Measured in the window's coordinates, which stay put while the bar moves; positions local to
    // the bar would shift along with it.
    _pressedAt = event->scenePosition().toPoint();
    _pressedPosition = _position;
    _dragging = false;
}

void LiveKitCallOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressedAt)
        return;
    const QPoint moved = event->scenePosition().toPoint() - *_pressedAt;
    // A move of (2, 1) adds up to 3 and is still a click, while (3, 1) reaches 4 and starts the
    // drag. Once started it remains a drag, even if the pointer returns to where it began.
    if (!_dragging && moved.manhattanLength() < kOverlayDragSlop)
        return;
    _dragging = true;
    // The whole distance is added to the starting position rather than step by step, so after
    // pushing against an edge the bar meets the pointer again at the same spot.
    placeAt(_pressedPosition + moved);
    update();
}

void LiveKitCallOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressedAt || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Read before the reset, as it decides whether this release was also a click.
    const bool dragged = _dragging;
    _pressedAt.reset();
    _dragging = false;
    update();
    if (dragged)
        return;
    const QPoint at = event->position().toPoint();
    // What is neither of the two buttons, the picture and the texts included, brings the call back
    // to full size.
    if (endButtonRect().contains(at))
        endCall();
    else if (chatButtonRect().contains(at))
        openChat();
    else
        maximizeCall();
}

void LiveKitCallOverlay::paintEvent(QPaintEvent *)
{
    const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall();
    if (!held)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A deeper shadow while the bar is carried.
    const int shadow = _dragging ? 4 : 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, _dragging ? 70 : 45));
    p.drawRoundedRect(bar.translated(0, shadow), 16, 16);
    p.setBrush(held->isConnected() ? kOverlayConnected : kOverlayConnecting);
    p.drawRoundedRect(bar, 16, 16);

    const QRectF avatar(kOverlayPadding, (kHeight - kOverlayAvatar) / 2.0, kOverlayAvatar, kOverlayAvatar);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(avatar);
    p.setPen(Qt::white);
    p.setFont(DesktopTypography::sansFont(QFont::Bold, 16));
    p.drawText(avatar, Qt::AlignCenter, overlayInitial(held->peerName));

    // The picture ends at 48, so the text starts at 58.
    const double textLeft = avatar.right() + kOverlayGap;
    const QFont nameFont = DesktopTypography::sansFont(QFont::DemiBold, 14);
    const QFont statusFont = DesktopTypography::sansFont(QFont::Normal, 12);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF statusMetrics(statusFont);
    // Name and status are centred together as one block, whatever heights the two fonts have.
    const double top = (kHeight - nameMetrics.height() - statusMetrics.height()) / 2;
    p.setFont(nameFont);
    p.drawText(QRectF(textLeft, top, kNameWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(nameText(), Qt::ElideRight, kNameWidth));
    p.setFont(statusFont);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRectF(textLeft, top + nameMetrics.height(), kNameWidth, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, statusOf(*held));

    const auto roundButton = [&p](const QRect &box, const QColor &colour, ShellGlyph glyph) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(box);
        ShellGlyphs::paint(p, glyph, QRectF(box).adjusted(8, 8, -8, -8), Qt::white);
    };
    if (showsChatButton())
        roundButton(chatButtonRect(), kOverlayChat, ShellGlyph::chatBubble);
    // Ending: the receiver put down, the phone turned over.
    const QRect end = endButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(kOverlayEnd);
    p.drawEllipse(end);
    // Moves the origin to the button's centre so that the glyph turns about its own middle. The
    // painter is not restored, so this has to stay the last thing drawn: whatever followed would
    // be shifted and turned as well.
    p.translate(QRectF(end).center());
    p.rotate(135);
    ShellGlyphs::paint(p, ShellGlyph::phone, QRectF(-8, -8, 16, 16), Qt::white);
}
