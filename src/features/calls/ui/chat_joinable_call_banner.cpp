/*
 * Decides whether a chat shows a strip for joining a call, and paints that strip. `setMessages`
 * keeps the call messages and runs `evaluate`, which picks a candidate and starts `verify` when
 * the session differs from the current one; `verify` stores the service's answer, and `render`
 * turns the stored state into visibility. A click on the strip comes back as a signal and runs
 * `join`. `_sessionId` ties the steps together: an answer that arrives after it has changed is
 * dropped.
 */
#include "features/calls/ui/chat_joinable_call_banner.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/calls/call_data.h"
#include "features/calls/call_messages.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

// The text rows are placed for this height: the title takes 8 to 28 and the line below it 28 to
// 46.
constexpr int kStripHeight = 56;

} // namespace

OngoingCallJoinBanner::OngoingCallJoinBanner(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("OngoingCallJoinBanner"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kStripHeight);
}

void OngoingCallJoinBanner::setVideo(bool video)
{
    _video = video;
    update();
}

QString OngoingCallJoinBanner::title() const
{
    return _video ? QStringLiteral("Ongoing video call") : QStringLiteral("Ongoing voice call");
}

// The button keeps 16 pixels from the right edge and is centred vertically: a strip 400 wide has
// it at x 320, y 12. It only guides the painting, as a click elsewhere on the strip counts too.
QRect OngoingCallJoinBanner::joinButtonRect() const
{
    return {width() - 16 - 64, (height() - 32) / 2, 64, 32};
}

QSize OngoingCallJoinBanner::sizeHint() const
{
    return {400, kStripHeight};
}

void OngoingCallJoinBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = QColor::fromRgba(DesktopShellColors::accent);
    QColor container = _dark ? QColor(0x0B, 0x4F, 0x46) : QColor(0xC8, 0xF0, 0xE4);
    container.setAlphaF(0.55F);
    p.fillRect(rect(), container);
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), _dark ? QColor(0x2A, 0x37, 0x42) : QColor(0xD1, 0xD7, 0xDB));

    // The dot covers x 16 to 26 and its glow 11 to 31, which stays clear of the glyph starting at
    // 38.
    const QPointF dot(16 + 5, height() / 2.0);
    QRadialGradient glow(dot, 10);
    QColor halo = primary;
    halo.setAlphaF(0.35F);
    glow.setColorAt(0, halo);
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(dot, 10, 10);
    p.setBrush(primary);
    p.drawEllipse(dot, 5, 5);
    ShellGlyphs::paint(p, _video ? ShellGlyph::videoCamera : ShellGlyph::phone, QRectF(38, height() / 2.0 - 10, 20, 20), primary);

    const QColor ink = _dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    p.setPen(ink);
    p.setFont(DesktopTypography::_sans(ink, 600, 14).font);
    // The 170 taken off the width is the 70 before the text plus 100 for the button side: at width
    // 400 the text ends at 300, 20 pixels before the button.
    p.drawText(QRectF(70, 8, width() - 170, 20), Qt::AlignLeft | Qt::AlignVCenter, title());
    p.setFont(DesktopTypography::_sans(ink, 400, 12).font);
    p.drawText(QRectF(70, 28, width() - 170, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tap to join"));

    QColor tonal = primary;
    tonal.setAlphaF(0.18F);
    p.setBrush(tonal);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(joinButtonRect(), 16, 16);
    p.setPen(primary);
    p.setFont(DesktopTypography::_sans(primary, 600, 13).font);
    p.drawText(joinButtonRect(), Qt::AlignCenter, QStringLiteral("Join"));
}

// The pressed widget goes on receiving the mouse until the release, so letting go outside the
// strip arrives here as well and cancels the click.
void OngoingCallJoinBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        Q_EMIT joinRequested();
}

ChatJoinableCallBanner::ChatJoinableCallBanner(Deps deps, std::optional<qint64> groupId, bool dark, QWidget *parent)
    : QWidget(parent), _deps(deps), _groupId(groupId), _strip(new OngoingCallJoinBanner(dark))
{
    setObjectName(QStringLiteral("ChatJoinableCallBanner"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_strip);
    connect(_strip, &OngoingCallJoinBanner::joinRequested, this, [this] { launchGuarded(join(), QStringLiteral("Join call from banner")); });
    // A change in the dismissed calls only decides again whether the current session may show; it
    // does not look for another message.
    if (DismissedDeadCalls *keys = dismissed())
        connect(keys, &StateCellBase::changed, this, &ChatJoinableCallBanner::render);
    hide();
}

void ChatJoinableCallBanner::setMessages(const QList<Message> &messages)
{
    // Only call messages can offer a call; keeping no share of the whole list also leaves the
    // chat's own list unshared, so its next change copies nothing.
    _callMessages.clear();
    for (const Message &m : messages)
        if (m.parts.find<CallCard>())
            _callMessages.append(m);
    // Runs even when no call message was found, so that a strip from the earlier list is
    // withdrawn.
    evaluate();
}

QString ChatJoinableCallBanner::bannerKey() const
{
    return _sessionId ? QStringLiteral("join-banner-") + QString::number(*_sessionId) : QString();
}

// `isHidden` reports what `render` decided, even while the chat around the banner is not on screen
// itself; `isVisible` would be false then.
bool ChatJoinableCallBanner::showsStrip() const
{
    return !isHidden();
}

// With a service missing or the user busy, the candidate stays empty, which counts as a change and
// withdraws the strip. A session found again after that is treated as new and verified anew.
void ChatJoinableCallBanner::evaluate()
{
    ChatCallGateway *calls = gateway();
    DismissedDeadCalls *keys = dismissed();
    std::optional<qint64> sessionId;
    QString callLink;
    CallCard call;
    if (calls && keys && !calls->userIsBusyInCall()) {
        const std::optional<Message> message = newestJoinableActiveCallMessage(_callMessages, *keys, _groupId);
        if (const CallCard *found = message ? message->parts.find<CallCard>() : nullptr) {
            call = *found;
            callLink = call.link();
            const std::optional<qint64> id = call.sessionId;
            // Without a link or a positive id the message offers nothing, as the link is needed to
            // join and the id to ask the service.
            if (!callLink.isEmpty() && id && *id > 0)
                sessionId = id;
        }
    }
    if (sessionId != _sessionId) {
        // A new session gets a verification of its own; the answer for the one before is dropped.
        _sessionId = sessionId;
        _callLink = callLink;
        _call = call;
        // These fields are set before `verify` starts, because it compares its own session with
        // `_sessionId` when the answer comes.
        _joinable = false;
        _verifying = sessionId.has_value();
        if (sessionId)
            launchGuarded(verify(*sessionId, callLink, call), QStringLiteral("Verify joinable call"));
    } else if (sessionId) {
        // Same session, perhaps a newer card: the card is replaced for display and joining, while
        // the check already made or running still stands.
        _call = call;
    }
    render();
}

// Link and card are passed by value, so what gets remembered belongs to the session that was asked
// about, even if the fields move on during the wait.
QCoro::Task<> ChatJoinableCallBanner::verify(qint64 sessionId, QString callLink, CallCard call)
{
    QPointer<ChatJoinableCallBanner> self(this);
    bool joinable = false;
    try {
        joinable = serverCallStatusIsJoinable(co_await gateway()->fetchCallSessionStatus(sessionId));
    } catch (...) {
        // `self` is tested first, since reading `_sessionId` of a destroyed banner would be
        // invalid. An empty `_sessionId` differs from any id, so a withdrawn session ends here
        // too.
        if (!self || _sessionId != sessionId)
            co_return;
        _joinable = false;
        _verifying = false;
        render();
        co_return;
    }
    if (!self || _sessionId != sessionId)
        co_return;
    // `_verifying` is still set here, so a `render` set off by this change keeps the strip hidden.
    if (!joinable)
        dismissed()->remember(callLink, call);
    _joinable = joinable;
    _verifying = false;
    render();
}

// The session is tested first, and `&&` stops there, which keeps a banner without services from
// dereferencing its null pointers.
void ChatJoinableCallBanner::render()
{
    // A session is only ever set when both services exist.
    const bool show = _sessionId && !_verifying && _joinable && !dismissed()->suppresses(_call) && !gateway()->userIsBusyInCall();
    _strip->setVideo(_call.isVideo());
    setVisible(show);
}

QCoro::Task<> ChatJoinableCallBanner::join()
{
    QPointer<ChatJoinableCallBanner> self(this);
    try {
        co_await gateway()->joinCallFromChatLink(_callLink, _call);
    } catch (...) {
        QString failure = describeException(std::current_exception());
        // A failure whose description is blank would give an empty toast, so it gets a general
        // sentence instead.
        if (failure.trimmed().isEmpty())
            failure = QStringLiteral("Unable to join call. Please try again.");
        if (self)
            SnackbarHelper::showError(this, failure);
    }
}
