#pragma once

#include "platform/microphone/microphone_permission.h"

#include <QList>

// A microphone permission that answers as a test says: `current` to status(), then the next of
// `requestAnswers` to each request() (the last one repeats). Counts the requests.
class FakeMicrophonePermission final : public MicrophonePermission {
    Q_OBJECT
public:
    explicit FakeMicrophonePermission(MicrophonePermissionStatus current, QList<MicrophonePermissionStatus> requestAnswers = {},
                                      QObject *parent = nullptr)
        : MicrophonePermission(parent), _current(current), _answers(std::move(requestAnswers))
    {
    }

    [[nodiscard]] QCoro::Task<MicrophonePermissionStatus> status() override { co_return _current; }
    [[nodiscard]] QCoro::Task<MicrophonePermissionStatus> request() override
    {
        ++_requests;
        if (!_answers.isEmpty())
            _current = _answers.size() > 1 ? _answers.takeFirst() : _answers.constFirst();
        co_return _current;
    }
    [[nodiscard]] int requests() const { return _requests; }

private:
    MicrophonePermissionStatus _current;
    QList<MicrophonePermissionStatus> _answers;
    int _requests = 0;
};
