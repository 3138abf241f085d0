#pragma once

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "platform/connectivity/connectivity_source.h"

// A connectivity source driven by tests: set what a check answers, push reports as if the
// system had changed, or make checks fail.
class FakeConnectivitySource final : public ConnectivitySource {
    Q_OBJECT
public:
    using ConnectivitySource::ConnectivitySource;

    QCoro::Task<ConnectionReport> checkConnectivity() override
    {
        ++_checks;
        if (_answerDelay)
            co_await _answerDelay->clock.sleep(_answerDelay->ms);
        if (_failChecks)
            throw CorvessaException(QStringLiteral("connectivity unavailable"));
        co_return ConnectionReport(_current); // a copy: co_return would move the member out
    }

    void setCurrent(ConnectionReport report) { _current = std::move(report); }
    void setFailChecks(bool fail) { _failChecks = fail; }
    // Checks answer only after this much time on `clock` (a test's virtual clock).
    void setAnswerDelayMs(qint64 ms, Clock &clock) { _answerDelay.emplace(AnswerDelay{clock, ms}); }
    // The system reports a change: later checks answer it too.
    void change(const ConnectionReport &report)
    {
        _current = report;
        publish(report);
    }
    [[nodiscard]] int checks() const { return _checks; }

private:
    ConnectionReport _current{ConnectionKind::Wifi};
    bool _failChecks = false;
    struct AnswerDelay {
        Clock &clock;
        qint64 ms;
    };
    std::optional<AnswerDelay> _answerDelay;
    int _checks = 0;
};
