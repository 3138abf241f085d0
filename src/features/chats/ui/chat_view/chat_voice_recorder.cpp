/*
 * Takes a voice note from the microphone button to a sent or deleted file. recordAudio() leads to
 * record(), which asks for the microphone and hands over to start(); stop() or cancel() then ends
 * the take. The host's isRecording flag is the switch they share: start() sets it once the
 * recorder runs, stop() and cancel() clear it. The view can close during a wait, so these four
 * coroutines keep a QPointer to the object and test it before they touch members again.
 */
#include "features/chats/ui/chat_view/chat_voice_recorder.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_repository.h"
#include "features/chats/ui/chat_view/chat_message_sender.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "features/chats/ui/chat_view/desktop_voice_recording.h"
#include "features/chats/voice_note_files.h"
#include "platform/audio/audio_recorder.h"
#include "platform/media/audio_player.h"
#include "utils/platform_media_providers.h"
#include "widgets/desktop_microphone_permission.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// One folder for the life of the process.
QString recordingsFolder()
{
    // Created on the first recording; Qt replaces the X's with random characters. If that fails,
    // the static object stays invalid and later recordings in this process throw here as well.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/corvessa-voice-XXXXXX"));
    if (!folder.isValid())
        throw CorvessaException(QStringLiteral("Cannot create a folder for the recording"));
    return folder.path();
}

// An empty path and a file that is already gone both count as done, so callers needn't check
// first. The log gets the file name without its folder.
void removeQuietly(const std::optional<QString> &path, bool logFailure)
{
    if (!path || !QFileInfo::exists(*path))
        return;
    if (!QFile::remove(*path) && logFailure)
        qCDebug(lcChats).noquote() << QStringLiteral("Failed to delete recording: ") + QFileInfo(*path).fileName();
}

} // namespace

ChatVoiceRecorder::ChatVoiceRecorder(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageSender &sender, QObject *parent)
    : QObject(parent), _deps(deps), _host(host), _sender(sender), _clock(*deps.clock)
{
}

// Defined here because the header only forward-declares AudioRecorder and AudioPlayer, and
// unique_ptr needs the complete types to delete them.
ChatVoiceRecorder::~ChatVoiceRecorder() = default;

AudioRecorder &ChatVoiceRecorder::recorder()
{
    // Made on first use and then kept, so a chat without voice notes never creates one.
    if (!_recorder)
        _recorder = _deps.audioRecorders->create();
    return *_recorder;
}

// May return null, when there is no factory or creating fails. A failed creation is tried again at
// the next call, since _player stays empty.
AudioPlayer *ChatVoiceRecorder::player()
{
    if (!_player && _deps.audioPlayers) {
        try {
            _player = _deps.audioPlayers->create();
        } catch (...) {
            qCDebug(lcChats).noquote() << QStringLiteral("chat_view: no audio player: ") + describeException(std::current_exception());
        }
    }
    return _player.get();
}

void ChatVoiceRecorder::setElapsed(qint64 seconds)
{
    // Stored before the signal, so a slot that reads elapsedSeconds() gets the new value.
    _elapsedSeconds = seconds;
    Q_EMIT elapsedChanged(seconds);
}

void ChatVoiceRecorder::recordAudio()
{
    if (_host.sendState().isRecording) {
        stopRecording();
        return;
    }
    launchGuarded(record(), QStringLiteral("chat_view: record"));
}

void ChatVoiceRecorder::stopRecording()
{
    launchGuarded(stop(), QStringLiteral("chat_view: stop recording"));
}

void ChatVoiceRecorder::cancelRecording()
{
    launchGuarded(cancel(), QStringLiteral("chat_view: discard recording"));
}

QCoro::Task<> ChatVoiceRecorder::record()
{
    QPointer<ChatVoiceRecorder> self(this);
    // Covers the gap between the press and isRecording turning true. Without it a second press
    // during the permission question would begin a second start.
    if (_starting)
        co_return;
    _starting = true;
    const QPointer<MicrophonePermission> permission(_deps.microphone);
    const bool allowed = co_await ensureDesktopMicrophoneForRecording(QPointer<QWidget>(_host.sendToastContext()), permission);
    if (!self)
        co_return;
    if (allowed && !_host.sendState().isRecording)
        co_await start();
    if (self)
        _starting = false;
}

void ChatVoiceRecorder::failStart(const QString &failure)
{
    QWidget *view = _host.sendToastContext();
    if (desktopMicrophoneNotFoundError(failure))
        launchGuarded(showDesktopMicrophoneNotFoundDialog(view), QStringLiteral("chat_view: microphone dialog"));
    else
        SnackbarHelper::showError(view, QStringLiteral("Failed to start recording: ") + failure);
}

QCoro::Task<> ChatVoiceRecorder::start()
{
    QPointer<ChatVoiceRecorder> self(this);
    try {
        // Remembered before the recorder starts, so that cancel() knows which file to delete.
        _path = QStringLiteral("%1/recording_%2.wav").arg(recordingsFolder()).arg(_clock.nowMs());
        const bool mayRecord = co_await recorder().hasPermission();
        if (!self)
            co_return;
        if (!mayRecord) {
            launchGuarded(showDesktopMicrophoneNotFoundDialog(_host.sendToastContext()), QStringLiteral("chat_view: microphone dialog"));
            co_return;
        }
        co_await recorder().start(AudioRecordingSettings{}, *_path);
        if (!self)
            co_return;
    } catch (...) {
        // A catch handler can't co_await, which is why failStart() is a plain function that
        // launches its dialog as a separate task.
        const QString failure = describeException(std::current_exception());
        if (self)
            failStart(failure);
        co_return;
    }
    // Set only now, so a refused or failed start never shows the recording bar.
    _host.sendState().isRecording = true;
    setElapsed(0);
    // One tick per recording: a stop and a new start within a second never leave two counting.
    _tick = _clock.repeating(kTickMs, this, [this] {
        if (_host.sendState().isRecording)
            setElapsed(_elapsedSeconds + 1);
    });
    _host.composerChanged();
    // Sent last: the composer already shows the recording while this request is under way.
    co_await sendRecordingIndicator(true, QStringLiteral("Failed to send recording indicator: "));
}

// The text is taken by value because a coroutine's frame must own what it uses after a wait.
// Failures are only logged, so the recording itself goes on without the indicator. No member is
// used after the wait, so no QPointer is needed.
QCoro::Task<> ChatVoiceRecorder::sendRecordingIndicator(bool recording, QString failureLine)
{
    ChatRepository *repo = _deps.repository ? _deps.repository() : nullptr;
    if (!repo)
        co_return;
    try {
        co_await repo->setActivity(_host.sendChat(), ChatRepository::Activity::Recording, recording);
    } catch (...) {
        qCDebug(lcChats).noquote() << failureLine + describeException(std::current_exception());
    }
}

QCoro::Task<> ChatVoiceRecorder::stop()
{
    QPointer<ChatVoiceRecorder> self(this);
    if (!_host.sendState().isRecording)
        co_return;
    try {
        const std::optional<QString> written = co_await recorder().stop();
        if (!self)
            co_return;
        // Copied before the waits below, as cancel() or a new start resets the counter. A count of
        // 7 reaches the preview as 7000 ms.
        const qint64 seconds = _elapsedSeconds;
        _tick.reset();
        _host.sendState().isRecording = false;
        _host.composerChanged();
        co_await sendRecordingIndicator(false, QStringLiteral("Failed to send recording stop indicator: "));
        if (written && self) {
            // The file is measured only after this pause, to let it settle once the recorder has
            // stopped.
            co_await _clock.sleep(kSettleMs);
            if (!self)
                co_return;
            const QString path = normalizeRecordedAudioPath(*written);
            const QFileInfo file(path);
            // A missing file and one below the minimum are treated alike; one of exactly the
            // minimum size goes on to the preview.
            if (!file.exists() || file.size() < VoiceNoteFiles::kMinimumBytes) {
                SnackbarHelper::showInfo(_host.sendToastContext(), QStringLiteral("Recording was too short or empty. Try again."));
                // Nothing in it is worth keeping, and nothing else will ever remove it.
                removeQuietly(path, false);
            } else {
                const std::optional<bool> send = co_await showDesktopVoicePreviewSheet(_host.sendToastContext(), path, player(), seconds * 1000);
                if (!self)
                    co_return;
                // A sheet closed without an answer counts as "don't send", and the file is
                // deleted. After a send the file must stay, because the sender works from its
                // path.
                if (send.value_or(false))
                    _sender.sendVoiceMessage(path);
                else
                    removeQuietly(path, true);
            }
        }
        // If the object went away during the indicator request, the block above was skipped rather
        // than left, so the test is needed again.
        if (!self)
            co_return;
        _path.reset();
        setElapsed(0);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self)
            SnackbarHelper::showError(_host.sendToastContext(), QStringLiteral("Failed to stop recording: ") + failure);
    }
}

QCoro::Task<> ChatVoiceRecorder::cancel()
{
    QPointer<ChatVoiceRecorder> self(this);
    std::optional<QString> written;
    if (_host.sendState().isRecording) {
        // An error here is swallowed on purpose: discarding must still reset the state and delete
        // the remembered file.
        try {
            written = co_await recorder().stop();
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    // Copied before the reset below; from the last wait on, only locals are used, so the files are
    // removed even if the view has closed.
    const std::optional<QString> remembered = _path;
    _host.sendState().isRecording = false;
    _path.reset();
    _tick.reset();
    setElapsed(0);
    _host.composerChanged();
    co_await sendRecordingIndicator(false, QStringLiteral("Failed to send recording stop indicator: "));
    removeQuietly(remembered, false);
    // The recorder may report another path than the one it was given; then both files go.
    if (written != remembered)
        removeQuietly(written, false);
}
