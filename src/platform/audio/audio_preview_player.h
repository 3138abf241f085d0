#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// Plays short previews of sounds from a URL, one at a time: a new play() replaces what plays.
// Reports arrive as signals on the UI thread and only for the preview started last, never for
// one that was stopped or replaced. UI thread only.
class AudioPreviewPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stops the preview that plays (nothing when none does); completes once it is silent.
    [[nodiscard]] virtual QCoro::Task<> stop() = 0;
    // Plays `source` from its start and completes once playback has begun. Throws
    // CorvessaException with the backend's text when the source cannot be played, and when the
    // preview is stopped or replaced before it began.
    [[nodiscard]] virtual QCoro::Task<> play(QUrl source) = 0;

Q_SIGNALS:
    // The preview played to its end on its own.
    void finished();
    // The preview broke off after it had begun.
    void failed(const QString &error);
};

// Makes the preview players; the one place that picks the backend.
class AudioPreviewPlayerFactory {
public:
    virtual ~AudioPreviewPlayerFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioPreviewPlayer> create() = 0;
};
