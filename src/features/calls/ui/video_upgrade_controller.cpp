/*
 * Runs the exchange in which one side asks for video and the other answers. request(), accept()
 * and decline() start coroutines that send the call signal first and the room message second;
 * incoming copies enter through handleSignalPayload() and handleData(), which act on the same two
 * members. `_requester` holds a request from the peer, `_awaitingResponse` marks one from this
 * side, and changed() follows each change to them. A coroutine may outlive the controller, so
 * those that use members after a wait hold a QPointer to it and check that first.
 */
#include "features/calls/ui/video_upgrade_controller.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/calls/call_repository.h"
#include "features/calls/call_signal_payload.h"
#include "platform/media_room/media_room.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVideoUpgrade, "corvessa.calls.video")

namespace {

const QString kUpgradeRequest = QStringLiteral("video-upgrade-request");
const QString kUpgradeAccepted = QStringLiteral("video-upgrade-accepted");
const QString kUpgradeDeclined = QStringLiteral("video-upgrade-declined");

QString nameOrSomeone(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Someone") : name;
}

// Takes everything by value because it can go on after publish() has stopped waiting. The flag is
// set after success, failure and a missing room alike: it means finished, not delivered.
QCoro::Task<> publishNoting(QPointer<MediaRoom> room, QByteArray data, std::shared_ptr<bool> done)
{
    try {
        if (room)
            co_await room->publishData(std::move(data));
    } catch (...) {
        qCDebug(lcVideoUpgrade).noquote() << QStringLiteral("LiveKitCallScreen: publishData ignored: ") + describeException(std::current_exception());
    }
    *done = true;
}

} // namespace

VideoUpgradeController::VideoUpgradeController(Deps deps, QObject *parent) : QObject(parent), _deps(std::move(deps)) {}

void VideoUpgradeController::setRoom(MediaRoom *room)
{
    // Otherwise a replaced room would go on delivering its messages here. Passing null only
    // detaches.
    QObject::disconnect(_dataWatch);
    _room = room;
    if (room)
        _dataWatch = connect(room, &MediaRoom::dataReceived, this, &VideoUpgradeController::handleData);
}

void VideoUpgradeController::request(const QString &localName)
{
    if (_awaitingResponse)
        return;
    // Set before the coroutine starts, so another request() does nothing until this one is
    // answered or fails.
    _awaitingResponse = true;
    Q_EMIT changed();
    launchGuarded(runRequest(localName), QStringLiteral("Video upgrade request"));
}

QCoro::Task<> VideoUpgradeController::runRequest(QString localName)
{
    QPointer<VideoUpgradeController> self(this);
    try {
        // sendSignal() and publish() log a failed delivery instead of throwing, so a lost signal
        // still lets the room message go out.
        co_await sendSignal(kUpgradeRequest, nameOrSomeone(localName));
        if (!self)
            co_return;
        // Carries the name as given, without the "Someone" fallback. An empty name sends the bare
        // prefix, which handleData() still recognises.
        co_await publish(kRequestPrefix + localName.toUtf8());
        if (!self)
            co_return;
        _deps.info(QStringLiteral("Video call request sent"));
    } catch (...) {
        if (!self)
            co_return;
        _awaitingResponse = false;
        Q_EMIT changed();
        _deps.error(QStringLiteral("Failed to request video: ") + describeException(std::current_exception()));
    }
}

void VideoUpgradeController::accept()
{
    if (_requester)
        launchGuarded(runAccept(), QStringLiteral("Video upgrade accept"));
}

QCoro::Task<> VideoUpgradeController::runAccept()
{
    QPointer<VideoUpgradeController> self(this);
    try {
        // The camera comes first, so the peer hears of the acceptance only once it has started.
        co_await _deps.enableCamera();
        if (!self)
            co_return;
        _requester.reset();
        Q_EMIT changed();
        co_await sendSignal(kUpgradeAccepted);
    } catch (...) {
        // The request stays, so the user may try again or decline.
        if (self)
            _deps.error(QStringLiteral("Failed to enable camera: ") + describeException(std::current_exception()));
        co_return;
    }
    if (self)
        co_await publish(kAccepted);
}

void VideoUpgradeController::decline()
{
    if (_requester)
        launchGuarded(runDecline(), QStringLiteral("Video upgrade decline"));
}

QCoro::Task<> VideoUpgradeController::runDecline()
{
    QPointer<VideoUpgradeController> self(this);
    // `_requester` stays set until both copies have been tried, so a further copy of the request
    // arriving meanwhile is ignored.
    co_await sendSignal(kUpgradeDeclined);
    if (!self)
        co_return;
    co_await publish(kDeclined);
    if (!self)
        co_return;
    _requester.reset();
    Q_EMIT changed();
}

QCoro::Task<> VideoUpgradeController::cameraOnAfterAccepted()
{
    QPointer<VideoUpgradeController> self(this);
    try {
        co_await _deps.enableCamera();
        if (!self)
            co_return;
        // The wait ends with the camera's outcome, not with the peer's answer, so request() does
        // nothing while the camera is starting.
        _awaitingResponse = false;
        Q_EMIT changed();
        _deps.success(QStringLiteral("Switched to video call"));
    } catch (...) {
        if (!self)
            co_return;
        _awaitingResponse = false;
        Q_EMIT changed();
        _deps.error(QStringLiteral("Failed to enable camera: ") + describeException(std::current_exception()));
    }
}

// Filters by type, then by session: in session 42 a payload naming 41 is dropped, while one naming
// 42 or no readable session goes on.
void VideoUpgradeController::handleSignalPayload(const QJsonObject &payload)
{
    const CallSignalPayload signal = CallSignalPayload::fromMap(payload);
    const QString type = signal.type();
    if (type != kUpgradeRequest && type != kUpgradeAccepted && type != kUpgradeDeclined)
        return;
    // A session id that reads as another number is another call's; an unreadable one is taken as ours.
    if (const std::optional<qint64> session = signal.sessionId(); session && *session != _deps.sessionId)
        return;
    if (type == kUpgradeRequest) {
        if (!_requester) {
            _requester = peerCalled(payload.value(QStringLiteral("requester_name")).toString());
            Q_EMIT changed();
        }
    } else if (type == kUpgradeAccepted) {
        if (_awaitingResponse)
            launchGuarded(cameraOnAfterAccepted(), QStringLiteral("Video upgrade accepted"));
    } else if (_awaitingResponse) {
        // Clearing the flag is what keeps the second copy of the decline from showing another
        // toast.
        _awaitingResponse = false;
        Q_EMIT changed();
        _deps.warning(QStringLiteral("Video call declined"));
    }
}

void VideoUpgradeController::handleData(const QByteArray &data, const std::optional<MediaParticipant> &from)
{
    // A request is matched by its start, as a name follows the prefix; the two answers must match
    // whole.
    if (data.startsWith(kRequestPrefix)) {
        if (_requester)
            return;
        // The name comes from who sent it, not from the text.
        _requester = peerCalled(from ? (from->name.isEmpty() ? from->identity : from->name) : QString());
        Q_EMIT changed();
    } else if (data == kAccepted) {
        if (_awaitingResponse)
            launchGuarded(cameraOnAfterAccepted(), QStringLiteral("Video upgrade accepted"));
    } else if (data == kDeclined && _awaitingResponse) {
        _awaitingResponse = false;
        Q_EMIT changed();
        const QString sender = from ? (from->name.isEmpty() ? from->identity : from->name) : QString();
        // Without a sender or a known peer name this reads "User declined video call"; a sender
        // with neither name nor identity becomes "Someone".
        _deps.warning((from || !_deps.peerName.isEmpty() ? peerCalled(sender) : QStringLiteral("User")) + QStringLiteral(" declined video call"));
    }
}

QString VideoUpgradeController::peerCalled(const QString &carried) const
{
    const QString known = _deps.peerName.trimmed();
    // With "Ana" known here, a carried "Ben" still gives "Ana"; a known name of only spaces counts
    // as none and gives "Ben".
    return known.isEmpty() ? nameOrSomeone(carried) : known;
}

QCoro::Task<> VideoUpgradeController::sendSignal(QString type, QString requesterName)
{
    // After the wait below only `type`, the coroutine's own copy, is used and no member, so this
    // can finish after the controller has gone.
    const QString payload = CallSignalPayload::videoSwitch(type, _deps.sessionId, requesterName);
    try {
        co_await _deps.repository.sendSignal(_deps.sessionId, payload);
    } catch (...) {
        qCDebug(lcVideoUpgrade).noquote() << QStringLiteral("LiveKitCallScreen: ") + type + QStringLiteral(" signal failed: ") + describeException(std::current_exception());
    }
}

QCoro::Task<> VideoUpgradeController::publish(QByteArray data)
{
    // Waits at most the limit: a data channel that hangs must not hold the flow up.
    auto done = std::make_shared<bool>(false);
    // Runs apart from the wait below, so reaching the limit does not cancel the send. The flag is
    // shared because the send may end after this coroutine has.
    launchGuarded(publishNoting(_room, std::move(data), done), QStringLiteral("Video upgrade data"));
    constexpr qint64 kPoll = 50;
    // Bound before the first wait, so the loop reads no member through a controller that may have
    // gone; the clock itself outlives it.
    Clock &clock = _deps.clock;
    // 2000 / 50 allows at most 40 sleeps, and a finished send is noticed at the next 50 ms step.
    for (qint64 waited = 0; !*done && waited < kPublishLimitMs; waited += kPoll)
        co_await clock.sleep(kPoll);
    if (!*done)
        qCDebug(lcVideoUpgrade).noquote() << QStringLiteral("LiveKitCallScreen: publishData ignored: no answer within %1 ms").arg(kPublishLimitMs);
}
