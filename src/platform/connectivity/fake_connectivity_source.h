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
        if (_answerDelayMs > 0)
            co_await Clock::instance().sleep(_answerDelayMs);
        if (_failChecks)
            throw CorvessaException(QStringLiteral("connectivity unavailable"));
        co_return ConnectionReport(_current); // a copy: co_return would move the member out
    }

    void setCurrent(ConnectionReport report) { _current = std::move(report); }
    void setFailChecks(bool fail) { _failChecks = fail; }
    // Checks answer only after this much (virtual) time.
    void setAnswerDelayMs(qint64 ms) { _answerDelayMs = ms; }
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
    qint64 _answerDelayMs = 0;
    int _checks = 0;
};
