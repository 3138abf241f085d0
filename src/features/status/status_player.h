#pragma once

#include "core/async/clock.h"
#include "data/navigation/status_navigation.h"
#include "features/status/status_story.h"
#include "platform/media/video_playback.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>

#include <functional>
#include <memory>

// The kinds of message the player shows as toasts.
enum class StatusToastKind { info, success, error };

// Plays one person's statuses, one item after another, on the injected clock: a text card for
// 7 s, a photo for 5 s, an audio note's card for 30 s, a video for its own length (5 s when it
// cannot be opened; a video without an address waits for the user). Each shown item moves the
// player on at most once, and a report or load that belongs to an item already left does
// nothing. Another person's items are marked viewed as they load (in stealth when asked). The
// player never closes anything itself: it asks its host through closeRequested(). UI thread.
class StatusPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTextMs = 7000;
    static constexpr qint64 kImageMs = 5000;
    static constexpr qint64 kAudioMs = 30000;
    static constexpr qint64 kFailedVideoMs = 5000;

    struct Deps {
        Clock *clock = nullptr;
        VideoPlaybackFactory *videos = nullptr;
        // Never fails (the repository swallows its failures).
        std::function<QCoro::Task<>(qint64 statusId, bool stealth)> markViewed;
        // The answer body of POST /conversations/start.
        std::function<QCoro::Task<QJsonValue>(qint64 userId)> startConversation;
        // Downloads an API path to a file, reporting progress.
        std::function<QCoro::Task<>(QString path, QString target, std::function<void(qint64, qint64)> progress)> download;
        // The user's documents folder; downloads go to its "Downloads".
        QString documentsFolder;
        // Hands a reply over to the one-to-one chat (the pending chat-open provider).
        std::function<void(const DesktopPendingStatusChatOpen &)> openChat;
        std::function<void(StatusToastKind, const QString &)> toast;
    };

    enum class VideoState { none, opening, playing, failed };

    StatusPlayer(StatusSummary summary, bool isOwnStatus, Deps deps, QObject *parent = nullptr);
    ~StatusPlayer() override;

    // Loads the first item. Separate from construction so the host can connect first.
    void start();

    [[nodiscard]] const StatusSummary &summary() const { return _summary; }
    [[nodiscard]] bool isOwnStatus() const { return _isOwn; }
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] int count() const { return static_cast<int>(_summary.updates.size()); }
    // The shown item; none for an empty summary.
    [[nodiscard]] const StatusUpdate *current() const;
    [[nodiscard]] bool isPaused() const { return _paused; }
    [[nodiscard]] bool isStealth() const { return _stealth; }
    [[nodiscard]] bool isHeld() const { return _holds > 0; }
    // How much of the item's time has run, 0 to 1 (0 while its time is not known).
    [[nodiscard]] double elapsedFraction() const;
    [[nodiscard]] VideoState videoState() const { return _videoState; }
    [[nodiscard]] VideoPlayback *video() const { return _video.get(); }
    [[nodiscard]] bool canGoBack() const { return _index >= 1; }
    [[nodiscard]] bool canGoForward() const { return _index < count() - 1; }
    // A photo or video of another person that does not forbid it.
    [[nodiscard]] bool canDownload() const;

    void next();
    void previous();
    void togglePause();
    // Stealth applies from the next item loaded.
    void toggleStealth();
    // While a dialog or sheet lies over the player its time stands still; the user's own pause is
    // kept apart, so closing the dialog does not resume what the user paused.
    void hold();
    void release();

    void download();
    // Opens the one-to-one chat with the item quoted and `replyText` (trimmed) as its draft.
    void sendReply(const QString &replyText);

    // "status_<id>.<ext>": "mp4" for a video; a photo's ending from the last segment of its
    // address's path when it is a known picture type, else "jpg".
    [[nodiscard]] static QString downloadFileName(const StatusUpdate &item);
    // The conversation id in a start answer: "data"."id", else "id"; none when absent or null.
    // Throws when the id is there but not an integer.
    [[nodiscard]] static std::optional<qint64> conversationIdFrom(const QJsonValue &body);

Q_SIGNALS:
    // The index, the pause, the stealth flag or the video changed: repaint.
    void changed();
    // The player is done (past the last item, before the first, or a reply opened a chat).
    void closeRequested();

private:
    QCoro::Task<> load(quint64 generation);
    void openVideo(quint64 generation, const QString &url);
    void startAutoAdvance(qint64 ms);
    void itemDone(quint64 generation);
    void freeze();
    void run();
    [[nodiscard]] bool isRunning() const { return !_paused && _holds == 0; }
    void close();
    QCoro::Task<> runDownload(StatusUpdate item);
    QCoro::Task<> runReply(StatusUpdate item, QString replyText);
    void toast(StatusToastKind kind, const QString &text);

    StatusSummary _summary;
    bool _isOwn;
    Deps _deps;
    int _index = 0;
    quint64 _generation = 0;
    bool _paused = false;
    bool _stealth = false;
    int _holds = 0;
    bool _closed = false;
    qint64 _itemMs = 0;       // the item's time once known, else 0
    qint64 _elapsedBefore = 0; // what ran before the current run
    qint64 _runStartedAt = 0;  // clock ms when the current run began
    bool _timing = false;      // the elapsed time is running
    std::unique_ptr<Clock::Timer> _advance;
    std::unique_ptr<VideoPlayback> _video;
    VideoState _videoState = VideoState::none;
};
