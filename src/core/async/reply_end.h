#pragma once

#include <QNetworkReply>
#include <QObject>

#include <coroutine>
#include <memory>

// Awaits the end of a network reply and tells whether it finished (true) or was deleted
// unfinished (false): a manager deletes its unfinished replies as it closes, without a finished
// signal, and a plain wait on the reply would then never resume. A finished reply resumes the
// awaiting coroutine inside its finished signal; a deleted one resumes it later from the event
// loop, once whatever deleted it (the closing owner of the manager) is gone.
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
            auto *relay = new QObject;
            QMetaObject::invokeMethod(relay, [relay, state] {
                relay->deleteLater();
                state->handle.resume();
            }, Qt::QueuedConnection);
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
