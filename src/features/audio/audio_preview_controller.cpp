#include "features/audio/audio_preview_controller.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "platform/audio/audio_preview_player.h"

#include <QPointer>
#include <QUrl>

AudioPreviewController::AudioPreviewController(std::unique_ptr<AudioPreviewPlayer> player, Clock &clock, QObject *parent)
    : QObject(parent), _player(std::move(player)), _clock(clock)
{
    // The player reports only for the preview started last, which is the marked one.
    connect(_player.get(), &AudioPreviewPlayer::finished, this, [this] {
        _limit.reset();
        setMarked(std::nullopt);
    });
    connect(_player.get(), &AudioPreviewPlayer::failed, this, [this](const QString &error) {
        _limit.reset();
        setMarked(std::nullopt);
        Q_EMIT failed(error);
    });
}

AudioPreviewController::~AudioPreviewController() = default;

void AudioPreviewController::setMarked(std::optional<qint64> id)
{
    if (_marked == id)
        return;
    _marked = id;
    Q_EMIT markChanged();
}

void AudioPreviewController::stop()
{
    ++_run;
    _limit.reset();
    setMarked(std::nullopt);
    launchGuarded(_player->stop(), QStringLiteral("Stop audio preview"));
}

QCoro::Task<> AudioPreviewController::toggle(AudioEntry entry)
{
    QPointer<AudioPreviewController> self(this);
    const quint64 run = ++_run;
    _limit.reset();
    const std::optional<qint64> id = entry.id();
    if (id && id == _marked) {
        co_await _player->stop();
        if (stillAlive(self) && run == _run)
            setMarked(std::nullopt);
        co_return;
    }
    try {
        co_await _player->stop();
        if (!stillAlive(self) || run != _run)
            co_return;
        const QString previewUrl = entry.previewUrl();
        if (previewUrl.isEmpty())
            throw CorvessaException(QStringLiteral("No preview URL available"));
        // The player opens whatever a URL names; the service's previews are web addresses, and
        // an answer must not point it at a file or device of this computer.
        const QUrl source(previewUrl);
        if (source.scheme() != u"http" && source.scheme() != u"https")
            throw CorvessaException(QStringLiteral("The preview URL is not a web address"));
        if (!id)
            throw CorvessaException(QStringLiteral("The sound has no usable id"));
        setMarked(id);
        co_await _player->play(source);
        if (!stillAlive(self) || run != _run)
            co_return;
        _limit = _clock.singleShot(kPreviewLimitMs, this, [this, run] {
            if (run != _run)
                return;
            stop();
        });
    } catch (...) {
        if (stillAlive(self) && run == _run) {
            setMarked(std::nullopt);
            throw;
        }
    }
}
