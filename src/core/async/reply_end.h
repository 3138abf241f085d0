#pragma once

#include <QCoreApplication>
#include <QNetworkReply>
#include <QObject>

#include <coroutine>
#include <memory>
#include <utility>

// Resumes a coroutine from the event loop, or, when the loop does not turn again before the
// program ends, as the application object goes: it is the application's child, so the suspended
// frame never outlives the program.
class DeferredResume final : public QObject {
public:
    explicit DeferredResume(std::coroutine_handle<> handle) : QObject(QCoreApplication::instance()), _handle(handle)
    {
        QMetaObject::invokeMethod(this, [this] {
            resume();
            deleteLater();
        }, Qt::QueuedConnection);
    }
    ~DeferredResume() override { resume(); }
    DeferredResume(const DeferredResume &) = delete;
    DeferredResume &operator=(const DeferredResume &) = delete;

private:
    void resume()
    {
        if (const std::coroutine_handle<> handle = std::exchange(_handle, {}))
            handle.resume();
    }

    std::coroutine_handle<> _handle;
};

// Awaits the end of a network reply and tells whether it finished (true) or was deleted
// unfinished (false): a manager deletes its unfinished replies as it closes, without a finished
// signal, and a plain wait on the reply would then never resume. A finished reply resumes the
// awaiting coroutine inside its finished signal; a deleted one resumes it later from the event
// loop, once whatever deleted it (the closing owner of the manager) is gone, and at the latest as
// the application closes.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply *reply) : _reply(reply), _state(std::make_shared<State>()) {}

    [[nodiscard]] bool await_ready() const noexcept { return _reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        _state->handle = handle;
        const std::shared_ptr<State> state = _state;
        _state->finished = QObject::connect(_reply, &QNetworkReply::finished, _reply, [state] {
            QObject::disconnect(state->destroyed);
            state->handle.resume();
        });
        _state->destroyed = QObject::connect(_reply, &QObject::destroyed, _reply, [state] {
            state->deleted = true;
            new DeferredResume(state->handle);
        });
    }
    [[nodiscard]] bool await_resume() const noexcept { return !_state->deleted; }

private:
    struct State {
        std::coroutine_handle<> handle;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
        bool deleted = false;
    };
    QNetworkReply *_reply;
    std::shared_ptr<State> _state;
};
