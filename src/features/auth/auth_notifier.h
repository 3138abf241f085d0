#pragma once

#include "core/providers/state_cell.h"
#include "features/auth/auth_state.h"

#include <QJsonValue>
#include <QSet>

#include <functional>

class ApiService;
class Clock;
class Preferences;
class SecureStore;

// Holds the sign-in state and performs every step that creates, confirms or ends a session on
// this device. Creating it picks the first state from the preferences ("has_saved_session"), not
// from the secure store: with no session saved (or, from an installation older than that hint,
// nothing ever stored) it is signed out and leaves the store alone; otherwise it is restoring
// (the screens show the signed-in program), loads the stored token and starts the stored-login
// check, which signs out when the store turns out empty or unreadable and writes the hint.
//
// At every change of signed-in account (a completed sign-in, a code request, an account switch,
// sign-out) everything of the old account is closed first (AccountScope), and a check or
// completion started for the old account no longer touches the state once the account changed.
//
// A token the service refuses (401 to the stored-login check or to any other signed request of
// the REST client) ends the session once, the way sign-out does, and leaves `sessionEnded` set
// for the sign-in screen; answers to requests made with an earlier token change nothing.
//
// All operations run on the UI thread and never throw, except completeAuthFromResponse (which
// rethrows after recording the error) and failures of the device stores during sign-out.
class AuthNotifier : public StateCell<AuthState> {
    Q_OBJECT
public:
    // What begins and ends with a signed-in account beyond the session itself; the composition
    // knows the services involved.
    struct AccountLife {
        // After a sign-in: what the account needs loaded.
        std::function<QCoro::Task<>()> bootstrap;
        // The realtime link with its channels and what listens on them; throws on failure.
        std::function<QCoro::Task<>()> closeRealtime;
        // The account's database and everything scoped to the account (`failurePrefix` starts
        // the lines written about a closer that failed).
        std::function<QCoro::Task<>(QString failurePrefix)> closeStores;
        // The caches that describe the account (its profile, its feature flags).
        std::function<void()> dropCaches;
        // What the device kept about the account outside the session keys.
        std::function<void(Preferences &prefs)> forgetDeviceChoices;
    };
    AuthNotifier(AccountLife life, ApiService &api, Clock &clock, SecureStore &secrets, Preferences &prefs);

    // Confirms the stored token with GET "/me": 200 with a body stores "user_id" and runs the
    // post-sign-in bootstrap; a 401, another 2xx or an empty body signs out; any other failure
    // keeps the token and runs the bootstrap only when a user id is stored. A caller that asks
    // while the check of the current account has started already joins it instead of asking
    // the service again. Completes after the bootstrap.
    [[nodiscard]] QCoro::Task<> checkAuthStatus();

    // Removes the stored token and user id, then asks the service to send a one-time code.
    [[nodiscard]] QCoro::Task<> loginWithPhone(QString phone);
    // Sends the code and completes the sign-in (including the bootstrap).
    [[nodiscard]] QCoro::Task<> verifyOtp(QString phone, QString code);
    // Completes a sign-in approved by QR code; records and then rethrows a failure.
    [[nodiscard]] QCoro::Task<> completeAuthFromResponse(QJsonValue body);
    // After the account switcher stored another account's token: closes the old account, loads
    // the token and checks it. Until "/me" confirms the new account no user id is stored, so the
    // bootstrap cannot run for the previous user.
    [[nodiscard]] QCoro::Task<> refreshTokenFromStorage();
    // Switches to another account linked on this device: closes the signed-in account first
    // (realtime channels, database file, outbox, caches), then runs `storeToken`, which obtains
    // the other account's token (its request still signed by the old one) and stores it, then
    // goes on as refreshTokenFromStorage(). So nothing of the old account runs while the other
    // account's token is stored. When `storeToken` fails, the old account, whose token is still
    // stored, is opened again and the failure reaches the caller.
    [[nodiscard]] QCoro::Task<> switchAccount(std::function<QCoro::Task<>()> storeToken);
    // Local sign-out: closes the account, removes the token, user id, phone and account id.
    [[nodiscard]] QCoro::Task<> logout();

    // The user-facing text of a failed sign-in request.
    static QString formatError(const std::exception_ptr &error, const QString &baseUrl);

Q_SIGNALS:
    void checkFinished();

private:
    QCoro::Task<> loadTokenFromStorage(quint64 generation);
    QCoro::Task<> runCheck(quint64 checkId, quint64 generation);
    QCoro::Task<> checkOnce(quint64 generation);
    // The stored token, recorded in the hint; a failed read ends a restoring state (the sign-in
    // screen comes) and is rethrown.
    QCoro::Task<std::optional<QString>> readStoredSession(quint64 generation);
    QCoro::Task<> completeAuth(QJsonValue body, std::optional<QString> phone);
    // The stored token names another account from now on: forgets the previous user and checks it.
    QCoro::Task<> openStoredAccount(quint64 generation);
    // Closes everything of the signed-in account before another one (or none) is used.
    QCoro::Task<> closeAccount(QString failurePrefix);
    QCoro::Task<> runBootstrap();
    void startCheck();
    // The local sign-out; `refused` records that the service ended the session.
    QCoro::Task<> signOut(bool refused);
    void onTokenRefused(const QString &token);
    QCoro::Task<> endRefusedSession();

    AccountLife _life;
    ApiService &_api;
    Clock &_clock;
    SecureStore &_secrets;
    Preferences &_prefs;
    quint64 _generation = 0;      // bumped at every change of account
    quint64 _checkId = 0;         // the latest stored-login check
    quint64 _checkGeneration = 0; // the account generation that check belongs to
    QSet<quint64> _runningChecks;
    bool _endingRefusedSession = false;
};

extern const Provider<AuthNotifier> authProvider;
