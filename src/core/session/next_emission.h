#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <coroutine>
#include <memory>

// `co_await NextEmission(sender, &Sender::signal)` suspends until the signal is emitted or the
// sender is destroyed, and resumes exactly once, right inside that emission. QCoro's signal
// awaiter resumes through a queued call and can resume twice when the signal fires twice before
// the event loop runs; it also never resumes when the sender dies.
template <typename Sender, typename Signal>
class NextEmission {
public:
    NextEmission(Sender *sender, Signal signal) : _sender(sender), _signal(signal) {}

    bool await_ready() const noexcept { return _sender.isNull(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        auto resume = [handle, connections] {
            for (const auto &c : *connections)
                QObject::disconnect(c);
            handle.resume();
        };
        (*connections)[0] = QObject::connect(_sender.data(), _signal, _sender.data(), resume, Qt::DirectConnection);
        (*connections)[1] = QObject::connect(_sender.data(), &QObject::destroyed, _sender.data(), resume, Qt::DirectConnection);
    }
    void await_resume() const noexcept {}

private:
    QPointer<Sender> _sender;
    Signal _signal;
};
