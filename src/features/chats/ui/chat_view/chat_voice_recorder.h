#pragma once

#include "core/async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class AudioPlayer;
class AudioRecorder;
class ChatMessageSender;
class ChatSendHost;
struct ChatViewDeps;

// Voice notes in a chat view: the microphone button starts a recording (after the microphone
// checks), the bar's finish or the button again stops it, the preview sheet decides between
// sending and deleting it, and discard throws it away quietly. The peer (a group's members) sees
// "recording" from start to stop. The elapsed time counts whole seconds on one timer per recording.
//
// Recordings go to a private temporary folder of the process (0700, removed when the program
// ends, so a voice note still uploading after its chat closed keeps its file) as
// "recording_<ms since the epoch>.wav".
// Lives as a child of the view; UI thread only.
class ChatVoiceRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTickMs = 1000;
    static constexpr qint64 kSettleMs = 80;

    ChatVoiceRecorder(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageSender &sender, QObject *parent = nullptr);
    ~ChatVoiceRecorder() override;

    // The microphone button: stops a running recording, else checks the microphone and starts.
    void recordAudio();
    // The bar's finish button.
    void stopRecording();
    // The bar's discard button.
    void cancelRecording();

    [[nodiscard]] qint64 elapsedSeconds() const { return _elapsedSeconds; }
    [[nodiscard]] std::optional<QString> recordingPath() const { return _path; }

Q_SIGNALS:
    void elapsedChanged(qint64 seconds);

private:
    QCoro::Task<> record();
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> cancel();
    QCoro::Task<> sendRecordingIndicator(bool recording, QString failureLine);
    void setElapsed(qint64 seconds);
    void failStart(const QString &failure);
    [[nodiscard]] AudioRecorder &recorder();
    [[nodiscard]] AudioPlayer *player();

    const ChatViewDeps &_deps;
    ChatSendHost &_host;
    ChatMessageSender &_sender;
    Clock &_clock;
    std::unique_ptr<AudioRecorder> _recorder;
    std::unique_ptr<AudioPlayer> _player;
    std::unique_ptr<Clock::Timer> _tick;
    std::optional<QString> _path;
    qint64 _elapsedSeconds = 0;
    bool _starting = false;
};
