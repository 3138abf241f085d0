#pragma once

#include "core/async/clock.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>

#include <memory>
#include <optional>

class ApiService;
class AuthNotifier;
class Preferences;

// The short-lived QR sign-in session behind the QR login panel: asks the service for a session,
// keeps its URL for the QR code and polls it every 2 s until the phone approves it, it expires
// (the service says so, answers 404, or 300 s pass) or this object dies. An approved session is
// completed through AuthNotifier; signedIn() tells the panel to close and open the chats.
//
// The session token identifies the session in the poll request only; it is never logged.
// Polls do not wait for each other; at most one of them ever completes the sign-in, and answers
// of a session that was replaced or already completed are dropped. UI thread only.
class QrLoginController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPollIntervalMs = 2000;
    static constexpr qint64 kExpiryMs = 300'000;

    struct State {
        bool loading = true;
        bool expired = false;
        std::optional<QString> error;
        std::optional<QString> qrUrl;
        bool hasSession = false; // a session token is held

        bool operator==(const State &) const = default;
    };

    QrLoginController(ApiService &api, AuthNotifier &auth, Clock &clock, Preferences &prefs, QObject *parent = nullptr);
    ~QrLoginController() override;

    [[nodiscard]] const State &state() const { return _state; }

    // Starts a fresh session: drops the current one (and its timers) and asks for a new one.
    void generateQrCode();

Q_SIGNALS:
    void changed();
    void signedIn();

private:
    QCoro::Task<> createSession(quint64 generation);
    QCoro::Task<> pollStatus(quint64 generation, QString sessionToken);
    QCoro::Task<> complete(quint64 generation, QJsonValue body);
    // Polling is logged once when it starts and once when it stops (`why`), never per poll.
    void startTimers();
    void stopTimers(const QString &why);
    void stopPolling(const QString &why);
    void turnExpired();
    void update(State state);
    // The text shown when creating a session failed.
    static QString formatError(const std::exception_ptr &error);

    ApiService &_api;
    AuthNotifier &_auth;
    Clock &_clock;
    Preferences &_prefs;
    State _state;
    QString _sessionToken;
    // Bumped for every new session and when a session is being completed, so that answers of
    // polls started before are dropped.
    quint64 _generation = 0;
    std::unique_ptr<Clock::Timer> _pollTimer;
    std::unique_ptr<Clock::Timer> _expiryTimer;
};
