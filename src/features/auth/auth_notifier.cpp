/*
 * Holds the signed-in state and moves it between accounts: start, sign-in by phone code, account
 * switch and sign-out. A flow that leaves an account raises _generation and closes the account's
 * services before it touches the stored token; a check or token load begun under an older number
 * sees the mismatch after its await and stops. A check reads the stored token, asks "/me" about
 * it, and then bootstraps, keeps the token or signs out. The secure store holds the token, while
 * the preferences hold the user's id and phone and a hint that a session is saved.
 */
#include "features/auth/auth_notifier.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/secure_store.h"
#include "core/session/current_user_phone.h"
#include "core/session/device_identity.h"
#include "core/session/next_emission.h"
#include "core/session/session_keys.h"

#include <QDebug>

#include <cmath>

namespace {

void log(const QString &line)
{
    qCDebug(lcAuth).noquote() << line;
}

bool isEmptyBody(const QJsonValue &body)
{
    return body.isUndefined() || body.isNull() || (body.isString() && body.toString().isEmpty());
}

// The message a failed answer carries: "message" of an object body, or a non-empty text body.
std::optional<QString> bodyMessage(const QJsonValue &body)
{
    if (body.isObject()) {
        if (auto message = Json::toString(body.toObject().value(QStringLiteral("message"))))
            return message;
        return std::nullopt;
    }
    if (body.isString() && !body.toString().isEmpty())
        return body.toString();
    return std::nullopt;
}

// The preference that picks the first screen at the next start (SessionKeys::hasSavedSession).
void recordSavedSession(Preferences &prefs, bool saved)
{
    if (prefs.getBool(SessionKeys::hasSavedSession) != saved)
        prefs.setBool(SessionKeys::hasSavedSession, saved);
}

} // namespace

AuthNotifier::AuthNotifier(AccountLife life, ApiService &api, Clock &clock, SecureStore &secrets, Preferences &prefs)
    : _life(std::move(life)), _api(api), _clock(clock), _secrets(secrets), _prefs(prefs)
{
    // Queued: the refusal is announced inside the request's own failure path, and ending the
    // session closes services that may be waiting on that very request.
    connect(&_api, &ApiService::tokenRefused, this, &AuthNotifier::onTokenRefused, Qt::QueuedConnection);
    // The first screen does not wait on the secure store (its first read loads the Secret
    // Service's client and opens a bus connection): the preferences tell whether a session is saved.
    const std::optional<bool> saved = _prefs.getBool(SessionKeys::hasSavedSession);
    // Three cases: false ends here; true goes on; with nothing recorded, the secure store is asked
    // only whether it may hold secrets, and a yes goes on to a check that then records the hint.
    if (saved == false || (!saved && !_secrets.mayHoldSecrets()))
        return; // nothing to check: the start's check is over before it began
    set(value().copyWith({.restoringSession = true}));
    launchGuarded(loadTokenFromStorage(_generation), QStringLiteral("AuthNotifier load token"));
    startCheck();
}

void AuthNotifier::onTokenRefused(const QString &token)
{
    // Every request in flight with the refused token fails alike; only the first one ends the
    // session, and a late answer to a token used before the current session changes nothing.
    if (_endingRefusedSession || !value().isSignedIn() || value().token != token)
        return;
    log(QStringLiteral("⚠️ Token refused (401): ending the session"));
    launchGuarded(endRefusedSession(), QStringLiteral("AuthNotifier session end"));
}

// The flag covers the whole sign-out. It matters for checkOnce() as well, which comes here on its
// own 401: a refusal queued for the same token then finds the flag up, or nobody signed in, and
// does nothing.
QCoro::Task<> AuthNotifier::endRefusedSession()
{
    QPointer<AuthNotifier> self(this);
    _endingRefusedSession = true;
    co_await signOut(true);
    if (stillAlive(self))
        _endingRefusedSession = false;
}

// A failed read or an empty store leaves the state alone; the check that runs beside this load or
// follows it settles those cases.
QCoro::Task<> AuthNotifier::loadTokenFromStorage(quint64 generation)
{
    QPointer<AuthNotifier> self(this);
    std::optional<QString> stored;
    try {
        stored = co_await _secrets.read(SessionKeys::authToken);
    } catch (...) {
        log(QStringLiteral("⚠️ Error loading token from storage: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self) || generation != _generation)
        co_return;
    if (stored && !stored->isEmpty())
        set(value().copyWith({.token = stored, .restoringSession = false}));
}

void AuthNotifier::startCheck()
{
    _checkId += 1;
    _checkGeneration = _generation;
    // Registered before the launch, because the coroutine starts running when called and may end
    // at once. Added afterwards, its id would stay in the set, and checkAuthStatus() would wait on
    // it for good.
    _runningChecks.insert(_checkId);
    launchGuarded(runCheck(_checkId, _generation), QStringLiteral("AuthNotifier check"));
}

// Joins the check of the current generation and starts one only if there is none. If that check
// has already ended, the call returns at once and asks nothing again.
QCoro::Task<> AuthNotifier::checkAuthStatus()
{
    QPointer<AuthNotifier> self(this);
    // The check at creation and the one the root view asks for at start are the same check.
    if (_checkGeneration != _generation)
        startCheck();
    // checkFinished() is emitted for each check and carries no id, hence the loop. If this call
    // waits for check 2 and check 1 ends first, 2 is still in the set and the wait goes on. The id
    // is copied because _checkId moves when a newer check starts.
    const quint64 joined = _checkId;
    while (stillAlive(self) && _runningChecks.contains(joined))
        co_await NextEmission(this, &AuthNotifier::checkFinished);
}

QCoro::Task<> AuthNotifier::runCheck(quint64 checkId, quint64 generation)
{
    QPointer<AuthNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await checkOnce(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    // Removed and announced before the rethrow, so a failed check also releases those waiting for
    // it.
    _runningChecks.remove(checkId);
    Q_EMIT checkFinished();
    if (failure)
        std::rethrow_exception(failure);
}

// The stale() test stands between an await and the next use of a member. The outcomes: no stored
// token gives a blank state, a 401 ends the session as refused, another failure keeps the token,
// an answer other than a 200 with content signs out, and a confirmed profile leads to the
// bootstrap.
QCoro::Task<> AuthNotifier::checkOnce(quint64 generation)
{
    QPointer<AuthNotifier> self(this);
    // A check started for an account that has since been left must not touch the new one.
    const auto stale = [&] { return !stillAlive(self) || generation != _generation; };

    const std::optional<QString> stored = co_await readStoredSession(generation);
    if (stale())
        co_return;
    if (!stored || stored->isEmpty()) {
        set(AuthState{});
        co_return;
    }
    if (value().token != stored || value().restoringSession)
        set(value().copyWith({.token = stored, .restoringSession = false}));

    bool confirmed = false;
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/me"));
        if (stale())
            co_return;
        if (response.statusCode == 200 && !isEmptyBody(response.data)) {
            const QJsonObject body = response.data.toObject();
            if (body.contains(QStringLiteral("id"))) {
                const QJsonValue id = body.value(QStringLiteral("id"));
                // Thrown inside the try, so it counts as a failed validation and not as a refusal:
                // the token stays, and so does the user id stored before.
                if (!Json::isInteger(id))
                    throw CorvessaException(QStringLiteral("The profile's id is not an integer"));
                _prefs.setInt(SessionKeys::userId, static_cast<qint64>(id.toDouble()));
            }
            // The local store names its file after this number; refresh it before the bootstrap
            // opens anything, so a switched account never opens the previous account's file.
            if (const QJsonValue phone = body.value(QStringLiteral("phone")); phone.isString())
                CurrentUserPhone::persistFromAuth(_prefs, phone.toString());
            confirmed = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (stale())
        co_return;

    // Handled outside the catch block, since co_await is not allowed inside one. The rethrow only
    // sorts the failure; whatever is not an ApiException with status 401 leaves unauthorized
    // false.
    if (failure) {
        bool unauthorized = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            unauthorized = e.status() == 401;
        } catch (...) {
        }
        if (unauthorized) {
            log(QStringLiteral("⚠️ Token is invalid (401): ") + describeException(failure));
            co_await endRefusedSession();
            co_return;
        }
        log(QStringLiteral("⚠️ Token validation failed (network error, keeping token): ") + describeException(failure));
        // With a user id left from an earlier confirmation the bootstrap runs although the token
        // could not be checked. Without one it is skipped, and the token stays in the state and
        // the store.
        if (_prefs.getInt(SessionKeys::userId))
            co_await runBootstrap();
        co_return;
    }
    if (!confirmed) {
        co_await logout();
        co_return;
    }
    if (value().token != stored)
        set(value().copyWith({.token = stored}));
    co_await runBootstrap();
}

QCoro::Task<std::optional<QString>> AuthNotifier::readStoredSession(quint64 generation)
{
    QPointer<AuthNotifier> self(this);
    std::optional<QString> stored;
    std::exception_ptr failure;
    try {
        stored = co_await _secrets.read(SessionKeys::authToken);
    } catch (...) {
        failure = std::current_exception();
    }
    // Judged once after the read, for both outcomes. A stale read still returns or throws its
    // result, but changes neither the state nor the hint, which may belong to the next account by
    // now.
    const bool current = stillAlive(self) && generation == _generation;
    if (failure) {
        // The sign-in screen comes; the hint stays, as the store may answer at the next start.
        if (current && value().restoringSession)
            set(AuthState{});
        std::rethrow_exception(failure);
    }
    if (current)
        recordSavedSession(_prefs, stored && !stored->isEmpty());
    co_return stored;
}

QCoro::Task<> AuthNotifier::runBootstrap()
{
    co_await _life.bootstrap();
}

// Closes the realtime link, then the stores, then the caches, so that nothing arriving over the
// link meets a store already shut. A failure of the link is logged and does not keep the stores
// open; the prefix tells in the log which flow was closing.
QCoro::Task<> AuthNotifier::closeAccount(QString failurePrefix)
{
    QPointer<AuthNotifier> self(this);
    // The realtime link with its channels and the notification manager that listens on them;
    // services never created have nothing to close.
    // Copied: the notifier may go while the account closes.
    const AccountLife life = _life;
    std::exception_ptr failure;
    try {
        co_await life.closeRealtime();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        log(failurePrefix + describeException(failure));
    if (!stillAlive(self))
        co_return;
    co_await life.closeStores(failurePrefix);
    if (!stillAlive(self))
        co_return;
    life.dropCaches();
}

// Asking for a code already ends the old session: its services are closed, and the token, the hint
// and the user id are removed before the request goes out. If the request fails, the user stays
// signed out and sees the error.
QCoro::Task<> AuthNotifier::loginWithPhone(QString phone)
{
    QPointer<AuthNotifier> self(this);
    ++_generation;
    set(value().copyWith({.isLoading = true, .error = AuthState::cleared, .sessionEnded = false, .restoringSession = false}));
    co_await closeAccount(QStringLiteral("⚠️ Account cleanup: "));
    if (!stillAlive(self))
        co_return;
    co_await _secrets.remove(SessionKeys::authToken);
    recordSavedSession(_prefs, false);
    _prefs.remove(SessionKeys::userId);
    if (!stillAlive(self))
        co_return;
    set(value().copyWith({.token = AuthState::cleared}));
    log(QStringLiteral("📱 Requesting OTP for phone: ") + phone);
    std::exception_ptr failure;
    try {
        QJsonObject request;
        request.insert(QStringLiteral("phone"), phone);
        const ApiResponse response = co_await _api.post(QStringLiteral("/auth/phone"), request);
        if (!stillAlive(self))
            co_return;
        log(QStringLiteral("✅ OTP request successful: ") + QString::number(response.statusCode));
        set(value().copyWith({.isLoading = false}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    log(QStringLiteral("❌ OTP request failed: ") + describeException(failure));
    set(value().copyWith({.isLoading = false, .error = formatError(failure, _api.baseUrl())}));
}

// Leaves the generation alone; completeAuth() raises it once a token is in hand. A refused code
// therefore only sets the error, and the user can try again.
QCoro::Task<> AuthNotifier::verifyOtp(QString phone, QString code)
{
    QPointer<AuthNotifier> self(this);
    set(value().copyWith({.isLoading = true, .error = AuthState::cleared}));
    std::exception_ptr failure;
    try {
        const QString deviceId = co_await getOrCreateDeviceId(_prefs, _clock);
        if (!stillAlive(self))
            co_return;
        QJsonObject request;
        request.insert(QStringLiteral("phone"), phone);
        request.insert(QStringLiteral("code"), code);
        request.insert(QStringLiteral("device_id"), deviceId);
        request.insert(QStringLiteral("device_type"), QStringLiteral("desktop"));
        const ApiResponse response = co_await _api.post(QStringLiteral("/auth/verify"), request);
        if (!stillAlive(self))
            co_return;
        co_await completeAuth(response.data, phone);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    set(value().copyWith({.isLoading = false, .error = formatError(failure, _api.baseUrl())}));
}

// Serves a sign-in answer the caller already has. No phone is passed on, so it is taken from the
// answer's user. Unlike verifyOtp() it rethrows after setting the error, so the caller learns of
// the failure too.
QCoro::Task<> AuthNotifier::completeAuthFromResponse(QJsonValue body)
{
    QPointer<AuthNotifier> self(this);
    set(value().copyWith({.isLoading = true, .error = AuthState::cleared, .sessionEnded = false}));
    std::exception_ptr failure;
    try {
        co_await completeAuth(body, std::nullopt);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (stillAlive(self))
        set(value().copyWith({.isLoading = false, .error = formatError(failure, _api.baseUrl())}));
    std::rethrow_exception(failure);
}

// Works in two halves. Up to the token test nothing stored is changed, so an answer without a
// token leaves the current account open. After it the old account is closed and its user keys are
// removed, then the hint, the token and the new user's keys are stored. The token enters the state
// after that, so listeners find the stored values in place.
QCoro::Task<> AuthNotifier::completeAuth(QJsonValue body, std::optional<QString> phone)
{
    QPointer<AuthNotifier> self(this);
    const QJsonObject root = body.isObject() ? body.toObject() : QJsonObject();
    const QJsonValue innerValue = root.value(QStringLiteral("data"));
    const QJsonObject inner = innerValue.isObject() ? innerValue.toObject() : QJsonObject();

    QString token;
    // The answer may be flat or wrapped in "data". From {"data": {"token": "abc"}} the two root
    // lookups find nothing and the inner one gives abc. A wrapped "access_token" is not looked
    // for.
    if (const auto candidate = Json::firstPresent({root.value(QStringLiteral("token")), root.value(QStringLiteral("access_token")),
                                             inner.value(QStringLiteral("token"))})) {
        if (!candidate->isString())
            throw CorvessaException(QStringLiteral("The sign-in answer's token is not text"));
        token = candidate->toString();
    }
    const std::optional<QJsonValue> user = Json::firstPresent({root.value(QStringLiteral("user")), inner.value(QStringLiteral("user"))});
    const std::optional<QJsonValue> accountId =
        Json::firstPresent({root.value(QStringLiteral("account_id")), inner.value(QStringLiteral("account_id"))});

    if (token.isEmpty()) {
        set(value().copyWith({.isLoading = false, .error = QStringLiteral("No token received")}));
        co_return;
    }

    // A new session begins: nothing of the account used before may see it.
    const quint64 generation = ++_generation;
    co_await closeAccount(QStringLiteral("⚠️ Account cleanup: "));
    if (!stillAlive(self) || generation != _generation)
        co_return;
    _prefs.remove(SessionKeys::userId);
    _prefs.remove(SessionKeys::userPhone);

    // The hint goes first: a start that finds it without the token signs out, the other way round
    // a saved session would be lost.
    recordSavedSession(_prefs, true);
    co_await _api.saveToken(token);
    if (!stillAlive(self) || generation != _generation)
        co_return;
    _api.pendingAuthToken = token;

    if (user && user->isObject()) {
        const QJsonObject userObject = user->toObject();
        const QJsonValue id = userObject.value(QStringLiteral("id"));
        if (!id.isUndefined() && !id.isNull()) {
            if (!id.isDouble())
                throw CorvessaException(QStringLiteral("The signed-in user's id is not a number"));
            // A fraction is cut off: 42.9 is stored as 42.
            _prefs.setInt(SessionKeys::userId, static_cast<qint64>(std::trunc(id.toDouble())));
            // The number the user typed wins over the one in the answer, which serves only when
            // none or an empty one was passed in.
            const QString userPhone = phone && !phone->isEmpty() ? *phone : Json::toString(userObject.value(QStringLiteral("phone"))).value_or(QString());
            CurrentUserPhone::persistFromAuth(_prefs, userPhone);
            if (const auto account = accountId ? Json::intOrNumericText(*accountId) : std::nullopt)
                _prefs.setInt(SessionKeys::currentAccountId, *account);
        }
    }

    set(value().copyWith({.isLoading = false, .token = token, .restoringSession = false}));
    co_await runBootstrap();
}

QCoro::Task<> AuthNotifier::refreshTokenFromStorage()
{
    // The token is stored already: the switch with nothing left to store.
    co_await switchAccount([]() -> QCoro::Task<> { co_return; });
}

// The old account is closed before storeToken() runs, so the stored token does not change under
// services that still use the old one. A newer flow that begins during an await takes over, and
// this one stops.
QCoro::Task<> AuthNotifier::switchAccount(std::function<QCoro::Task<>()> storeToken)
{
    QPointer<AuthNotifier> self(this);
    const quint64 generation = ++_generation;
    co_await closeAccount(QStringLiteral("⚠️ Account switch cleanup: "));
    if (!stillAlive(self) || generation != _generation)
        co_return;
    recordSavedSession(_prefs, true);
    std::exception_ptr failure;
    try {
        co_await storeToken();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self) || generation != _generation) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // The generation was raised above, so checkAuthStatus() does not settle for the check made
    // before the switch; a new one reads the old token and bootstraps that account again. Its user
    // id and phone are still there, as openStoredAccount() removes them only after a successful
    // store.
    if (failure) {
        // Nothing was stored: the account closed above is still the signed-in one.
        co_await checkAuthStatus();
        std::rethrow_exception(failure);
    }
    co_await openStoredAccount(generation);
}

QCoro::Task<> AuthNotifier::openStoredAccount(quint64 generation)
{
    QPointer<AuthNotifier> self(this);
    // These name the previous account's user; "/me" writes the new ones once it confirms.
    _prefs.remove(SessionKeys::userId);
    _prefs.remove(SessionKeys::userPhone);
    co_await loadTokenFromStorage(generation);
    if (!stillAlive(self) || generation != _generation)
        co_return;
    co_await checkAuthStatus();
}

QCoro::Task<> AuthNotifier::logout()
{
    co_await signOut(false);
}

// Takes what it needs from the members before the first await, because it goes on after the
// notifier is gone: the token, the hint and the user keys are still removed. Only the state change
// at the end needs the notifier.
QCoro::Task<> AuthNotifier::signOut(bool refused)
{
    QPointer<AuthNotifier> self(this);
    // Signing out finishes even when the notifier goes meanwhile: the stores outlive it.
    SecureStore &secrets = _secrets;
    Preferences &prefs = _prefs;
    const auto forgetDeviceChoices = _life.forgetDeviceChoices;
    ++_generation;
    co_await closeAccount(QStringLiteral("⚠️ Logout realtime cleanup: "));
    co_await secrets.remove(SessionKeys::authToken);
    recordSavedSession(prefs, false);
    for (const QString &key : {SessionKeys::userId, SessionKeys::userPhone, SessionKeys::currentAccountId})
        prefs.remove(key);
    forgetDeviceChoices(prefs);
    if (!stillAlive(self))
        co_return;
    // Starts from a blank state, so the token, the error and the busy flags are all reset. Only
    // sessionEnded is set, and it is true when the service refused the token.
    AuthState signedOut;
    signedOut.sessionEnded = refused;
    set(signedOut);
}

// Rethrows the error to find its type. Failures of the connection itself are settled in the
// switch; BadResponse breaks out of it and is sorted by status. Anything that is not an
// ApiException gets the text of describeException().
QString AuthNotifier::formatError(const std::exception_ptr &error, const QString &baseUrl)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        using Kind = ApiException::Kind;
        switch (e.kind()) {
        case Kind::ConnectionTimeout:
        case Kind::ReceiveTimeout:
            return QStringLiteral("Connection timeout. The server at %1 is not responding.").arg(baseUrl);
        case Kind::ConnectionError:
            return QStringLiteral("Cannot connect to server at ") + baseUrl;
        case Kind::SendTimeout:
        case Kind::BadCertificate:
        case Kind::Cancelled:
        case Kind::Other:
            return QStringLiteral("Network error: ") + (e.message().isEmpty() ? QStringLiteral("Unknown error") : e.message());
        case Kind::BadResponse:
            break;
        }
        const std::optional<int> status = e.status();
        if (status == 301 || status == 302) {
            const QByteArray location = e.headers().value("location");
            return QStringLiteral("Redirect error (%1). The server redirected to: %2\nCurrent API URL: %3/auth/phone\n"
                                  "Please check API_BASE_URL in .env file.")
                .arg(QString::number(*status), location.isEmpty() ? QStringLiteral("unknown") : QString::fromUtf8(location), baseUrl);
        }
        if (status == 404)
            return QStringLiteral("Endpoint not found at %1/auth/phone").arg(baseUrl);
        if (status == 429)
            return bodyMessage(e.body()).value_or(QStringLiteral("Too many OTP requests. Please wait a few minutes before trying again."));
        if (status == 500)
            return QStringLiteral("Server error. Please try again later.");
        // The service's own message goes first: a 422 with {"message": "Code expired"} shows "Code
        // expired", while a 503 with no body shows "Server returned error 503".
        return bodyMessage(e.body())
            .value_or(QStringLiteral("Server returned error ") + (status ? QString::number(*status) : QStringLiteral("unknown")));
    } catch (...) {
        return describeException(std::current_exception());
    }
}
