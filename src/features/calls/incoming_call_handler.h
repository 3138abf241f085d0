#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class Clock;

// Brings up the ring or call screen for a pending call. The calls feature initialises it after
// sign-in and plugs in the resume check; before that, resuming does nothing.
class IncomingCallHandler : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kResumeIntervalMs = 3'000;

    explicit IncomingCallHandler(const Clock &clock) : _clock(clock) {}

    void initialize(std::function<QCoro::Task<>()> onResumed)
    {
        _onResumed = std::move(onResumed);
        _initialized = true;
    }
    // At most once per 3 s, and only once initialised.
    [[nodiscard]] QCoro::Task<> handleAppResumed();

private:
    const Clock &_clock;
    bool _initialized = false;
    std::optional<qint64> _lastResumeMs;
    std::function<QCoro::Task<>()> _onResumed;
};

// Retries the call requests that failed earlier: each kind keeps its call session ids in a
// preference (a JSON list of texts); ids that fail again stay, an emptied list is removed.
class CallManager : public QObject {
    Q_OBJECT
public:
    // Sends one request for a session id; throws when it fails.
    using Request = std::function<QCoro::Task<>(QString path)>;
    explicit CallManager(Request request) : _request(std::move(request)) {}

    [[nodiscard]] QCoro::Task<> retryPendingEndCalls();
    [[nodiscard]] QCoro::Task<> retryPendingLeaveCalls();
    [[nodiscard]] QCoro::Task<> retryPendingDeclineCalls();

private:
    QCoro::Task<> retry(QString preferenceKey, QString action);

    Request _request;
};

extern const Provider<IncomingCallHandler> incomingCallHandlerProvider;
extern const Provider<CallManager> callManagerProvider;
