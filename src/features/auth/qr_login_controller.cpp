/*
 * Drives a QR sign-in through a chain of coroutines: generateQrCode() asks for a session, a good
 * answer publishes the code's URL and starts the poll and expiry timers, and an approving poll
 * passes its answer on to complete(). Each coroutine carries a generation number and compares it
 * with _generation after a wait, so a late answer cannot disturb a newer session. The object may
 * be gone by then, which is why the QPointer is tested first.
 */
#include "features/auth/qr_login_controller.h"

#include "core/api/api_service.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/session/device_identity.h"
#include "features/auth/auth_notifier.h"

#include <QDebug>

QrLoginController::QrLoginController(ApiService &api, AuthNotifier &auth, Clock &clock, Preferences &prefs, QObject *parent)
    : QObject(parent), _api(api), _auth(auth), _clock(clock), _prefs(prefs)
{
}

QrLoginController::~QrLoginController()
{
    stopPolling(QStringLiteral("closed"));
}

void QrLoginController::update(State state)
{
    // An equal state emits nothing: asking for a new code while one is still loading sends a new
    // request without a changed().
    if (state == _state)
        return;
    _state = std::move(state);
    Q_EMIT changed();
}

void QrLoginController::generateQrCode()
{
    stopTimers(QStringLiteral("new code"));
    _sessionToken.clear();
    update(State{});
    // The bump makes coroutines of the previous session stale: with _generation at 1, the new
    // request runs as 2 and a late answer to 1 is dropped.
    launchGuarded(createSession(++_generation), QStringLiteral("QR login session"));
}

QCoro::Task<> QrLoginController::createSession(quint64 generation)
{
    QPointer<QrLoginController> self(this);
    try {
        const ApiResponse response = co_await _api.createQrLoginSession();
        if (!stillAlive(self) || generation != _generation)
            co_return;
        if (!response.data.isObject())
            throw CorvessaException(QStringLiteral("The QR session answer is not an object"));
        const QJsonObject body = response.data.toObject();
        const QJsonValue url = body.value(QStringLiteral("qr_url"));
        const QJsonValue token = body.value(QStringLiteral("session_token"));
        if (!url.isString() || url.toString().isEmpty() || !token.isString() || token.toString().isEmpty())
            throw CorvessaException(QStringLiteral("The QR session answer has no URL or session token"));
        _sessionToken = token.toString();
        State next;
        // A new State starts as loading, and pollStatus() returns at once while that is set, so it
        // must be cleared before the timers start.
        next.loading = false;
        next.qrUrl = url.toString();
        next.hasSession = true;
        update(std::move(next));
        startTimers();
    } catch (...) {
        if (!stillAlive(self) || generation != _generation)
            co_return;
        State failed;
        failed.loading = false;
        failed.error = formatError(std::current_exception());
        update(std::move(failed));
    }
}

void QrLoginController::startTimers()
{
    const quint64 generation = _generation;
    // The generation is fixed when the timer starts, and the token is copied into each poll's
    // coroutine, so clearing _sessionToken does not change a request under way.
    _pollTimer = _clock.repeating(kPollIntervalMs, this, [this, generation] {
        launchGuarded(pollStatus(generation, _sessionToken), QStringLiteral("QR login poll"));
    });
    _expiryTimer = _clock.singleShot(kExpiryMs, this, [this] { turnExpired(); });
    qCDebug(lcAuth).noquote() << QStringLiteral("🔳 QR login: waiting for a phone to approve the code");
}

void QrLoginController::stopTimers(const QString &why)
{
    stopPolling(why);
    _expiryTimer.reset();
}

void QrLoginController::stopPolling(const QString &why)
{
    if (!_pollTimer)
        return;
    _pollTimer.reset();
    qCDebug(lcAuth).noquote() << QStringLiteral("🔳 QR login: stopped waiting (%1)").arg(why);
}

void QrLoginController::turnExpired()
{
    // The expiry timer is left running when a poll reports the expiry first; firing later, it
    // finds no poll timer and an equal state, so nothing is logged or emitted.
    stopPolling(QStringLiteral("expired"));
    State next = _state;
    next.expired = true;
    update(std::move(next));
}

QCoro::Task<> QrLoginController::pollStatus(quint64 generation, QString sessionToken)
{
    QPointer<QrLoginController> self(this);
    if (_state.loading || _state.expired || generation != _generation)
        co_return;
    try {
        const QString deviceId = co_await getOrCreateDeviceId(_prefs, _clock);
        if (!stillAlive(self) || generation != _generation)
            co_return;
        // The operation encodes the token as one path segment, whatever the service put in it.
        const ApiResponse response = co_await _api.pollQrLoginSession(sessionToken, deviceId);
        // A poll that was overtaken (new session, a completion under way, expiry) is dropped.
        if (!stillAlive(self) || generation != _generation || _state.expired)
            co_return;
        if (!response.data.isObject())
            co_return;
        const QJsonValue status = response.data.toObject().value(QStringLiteral("status"));
        // A status that is not a string is compared by its text; a missing one gives empty text,
        // matches neither branch and leaves the polling going.
        const QString statusText = status.isString() ? status.toString() : status.toVariant().toString();
        if (statusText == QStringLiteral("authenticated")) {
            stopTimers(QStringLiteral("approved"));
            // Bumped before the wait: with polls running as 3, the completion runs as 4, and a
            // second approved answer to 3 fails the check above.
            ++_generation;
            co_await complete(_generation, response.data);
        } else if (statusText == QStringLiteral("expired")) {
            turnExpired();
        }
    } catch (const ApiException &e) {
        // Among the ApiExceptions only a 404 ends the session; after another one the next tick
        // polls again.
        if (stillAlive(self) && generation == _generation && e.status() == 404)
            turnExpired();
    }
}

QCoro::Task<> QrLoginController::complete(quint64 generation, QJsonValue body)
{
    QPointer<QrLoginController> self(this);
    QPointer<AuthNotifier> auth(&_auth);
    std::optional<QString> failure;
    try {
        co_await _auth.completeAuthFromResponse(body);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!stillAlive(self) || !stillAlive(auth) || generation != _generation)
        co_return;
    if (!failure && _auth.value().isSignedIn()) {
        Q_EMIT signedIn();
        co_return;
    }
    // The session is spent either way: show why, with "Try again" to start a new one.
    qCDebug(lcAuth).noquote() << QStringLiteral("❌ QR login completion failed");
    State failed;
    failed.loading = false;
    // The notifier's own error wins, then the exception's text, then the fixed sentence.
    failed.error = _auth.value().error.value_or(failure.value_or(QStringLiteral("No token received")));
    update(std::move(failed));
}

QString QrLoginController::formatError(const std::exception_ptr &error)
{
    try {
        // Rethrowing recovers the exception's type; whatever is not a bad response carrying a
        // message falls through to the general text.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.kind() == ApiException::Kind::BadResponse && e.body().isObject()) {
            const QJsonValue message = e.body().toObject().value(QStringLiteral("message"));
            if (!message.isUndefined() && !message.isNull())
                return message.isString() ? message.toString() : message.toVariant().toString();
        }
    } catch (...) {
    }
    return QStringLiteral("Could not generate QR code. Please try again.");
}
