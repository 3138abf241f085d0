/*
 * Steps through one person's status items and moves on when an item's time or its video ends.
 * start(), next() and previous() raise _generation and launch load(), which clears the last item's
 * state, awaits the view mark and then starts the countdown or opens the video. A load, timer or
 * video report that carries an older number is dropped. The countdown is one timer plus
 * _elapsedBefore, so freeze() can stop it and run() can arm it again for the rest. Downloads and
 * replies run beside this as coroutines, each on its own copy of the item.
 */
#include "features/status/status_player.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QDir>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {

// Picture endings a downloaded photo may keep; anything else is saved as ".jpg".
const QStringList kPhotoEndings{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                                QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("heif")};

// A video has no fixed time, since its length is known only once it opens; load() returns before
// asking for it. Text leaves the switch by break, so a value outside the enum also gets the text
// time.
qint64 playerTimeOf(StatusType type)
{
    switch (type) {
    case StatusType::image:
        return StatusPlayer::kImageMs;
    case StatusType::audio:
        return StatusPlayer::kAudioMs;
    case StatusType::video:
        return 0;
    case StatusType::text:
        break;
    }
    return StatusPlayer::kTextMs;
}

} // namespace

StatusPlayer::StatusPlayer(StatusSummary summary, bool isOwnStatus, Deps deps, QObject *parent)
    : QObject(parent), _summary(std::move(summary)), _isOwn(isOwnStatus), _deps(std::move(deps))
{
}

StatusPlayer::~StatusPlayer() = default;

void StatusPlayer::start()
{
    launchGuarded(load(++_generation), QStringLiteral("Status load"));
}

const StatusUpdate *StatusPlayer::current() const
{
    // The pointer leads into _summary.updates, so it must not be kept across an await. With an
    // empty list count() is 0 and the answer is null.
    return _index >= 0 && _index < count() ? &_summary.updates.at(_index) : nullptr;
}

double StatusPlayer::elapsedFraction() const
{
    if (_itemMs <= 0)
        return 0;
    // A photo of 5000 ms that ran 2000 ms before a pause and 500 ms since gives 2500 / 5000 = 0.5.
    // The clamp covers a timer that fires a little late.
    const qint64 ran = _elapsedBefore + (_timing ? _deps.clock->nowMs() - _runStartedAt : 0);
    return std::clamp(static_cast<double>(ran) / static_cast<double>(_itemMs), 0.0, 1.0);
}

bool StatusPlayer::canDownload() const
{
    const StatusUpdate *item = current();
    // Only a value equal to false forbids the download.
    return !_isOwn && item && (item->type == StatusType::image || item->type == StatusType::video) && item->allowDownload != false;
}

void StatusPlayer::next()
{
    if (_closed)
        return;
    // Also true for an empty summary, where the index 0 is not below -1, so next() closes the
    // player there too.
    if (!canGoForward()) {
        close();
        return;
    }
    // The index moves before the load, because load() finds its item through current(). Raising
    // the number cuts off the timer and the video reports of the item just left.
    ++_index;
    Q_EMIT changed();
    launchGuarded(load(++_generation), QStringLiteral("Status load"));
}

void StatusPlayer::previous()
{
    if (_closed)
        return;
    if (_index == 0) {
        close();
        return;
    }
    --_index;
    Q_EMIT changed();
    launchGuarded(load(++_generation), QStringLiteral("Status load"));
}

QCoro::Task<> StatusPlayer::load(quint64 generation)
{
    // The player may be destroyed during the await, so stillAlive(self) has to be asked before any
    // member is read again.
    QPointer<StatusPlayer> self(this);
    const StatusUpdate *item = current();
    if (!item)
        co_return;
    // Copied so that this load keeps the item it began with and holds no pointer into the list
    // across the await.
    const StatusUpdate shown = *item;
    // The item is on screen at once; its time starts once the view mark has been answered.
    _advance.reset();
    _video.reset();
    _videoState = VideoState::none;
    // While this is 0, run() does nothing. A resume or release that comes during the await
    // therefore cannot start the countdown early.
    _itemMs = 0;
    _elapsedBefore = 0;
    _timing = false;
    if (!_isOwn) {
        co_await _deps.markViewed(shown.id, _stealth);
        if (!stillAlive(self) || generation != _generation || _closed)
            co_return;
    }
    // Without an address no video is opened and _itemMs stays 0, so no timer runs and the item
    // stays until the user moves on.
    if (shown.type == StatusType::video) {
        if (shown.mediaUrl && !shown.mediaUrl->isEmpty())
            openVideo(generation, *shown.mediaUrl);
        Q_EMIT changed();
        co_return;
    }
    startAutoAdvance(playerTimeOf(shown.type));
    Q_EMIT changed();
}

void StatusPlayer::openVideo(quint64 generation, const QString &url)
{
    // The signals are connected before open() is called, so a report sent from within open() is
    // not missed.
    _video = _deps.videos->create();
    _videoState = VideoState::opening;
    VideoPlayback *video = _video.get();
    connect(video, &VideoPlayback::opened, this, [this, generation](qint64 durationMs) {
        if (generation != _generation)
            return;
        _videoState = VideoState::playing;
        // A reported length of 0 starts no timer; then only the finished signal moves the player
        // on.
        startAutoAdvance(durationMs);
        Q_EMIT changed();
    });
    connect(video, &VideoPlayback::positionChanged, this, [this, generation](qint64 positionMs) {
        // Without the check on _itemMs, a length of 0 would count as reached at the first position
        // report.
        if (generation == _generation && _videoState == VideoState::playing && _itemMs > 0 && positionMs >= _itemMs)
            itemDone(generation);
    });
    connect(video, &VideoPlayback::finished, this, [this, generation] {
        // The state check keeps a finished signal that follows a failure from cutting the
        // failure's own 5 s short. itemDone() compares the generation.
        if (_videoState == VideoState::playing)
            itemDone(generation);
    });
    connect(video, &VideoPlayback::frameChanged, this, &StatusPlayer::changed);
    connect(video, &VideoPlayback::failed, this, [this, generation](const QString &error) {
        // A repeated failure is ignored, as it would start the 5 s again.
        if (generation != _generation || _videoState == VideoState::failed)
            return;
        qCWarning(lcMedia).noquote() << QStringLiteral("Error initializing video: ") + error;
        _videoState = VideoState::failed;
        startAutoAdvance(kFailedVideoMs);
        Q_EMIT changed();
    });
    // A player the user paused stays paused: the video opens without starting.
    video->open(QUrl(url), _paused);
}

void StatusPlayer::startAutoAdvance(qint64 ms)
{
    _advance.reset();
    _itemMs = ms;
    _elapsedBefore = 0;
    _timing = false;
    // When paused or held, only the time is noted; togglePause() or release() calls run() later.
    if (isRunning())
        run();
}

void StatusPlayer::run()
{
    if (_itemMs <= 0)
        return;
    // A text card of 7000 ms frozen after 3000 ms gets a timer of 4000 ms.
    const qint64 remaining = _itemMs - _elapsedBefore;
    const quint64 generation = _generation;
    // The item can be frozen just after its time ran out but before the timer was delivered. It
    // then moves on at once when resumed.
    if (remaining <= 0) {
        itemDone(generation);
        return;
    }
    _runStartedAt = _deps.clock->nowMs();
    _timing = true;
    _advance = _deps.clock->singleShot(remaining, this, [this, generation] {
        if (isRunning())
            itemDone(generation);
    });
}

void StatusPlayer::freeze()
{
    _advance.reset();
    // Time is added only while a run is under way. Pausing during a hold calls this a second time,
    // and the time spent held must not count as elapsed.
    if (_timing)
        _elapsedBefore += _deps.clock->nowMs() - _runStartedAt;
    _timing = false;
}

void StatusPlayer::itemDone(quint64 generation)
{
    // The first of the timer and the video's end moves on; the other then belongs to an item left.
    if (generation != _generation || _closed)
        return;
    // This raises the generation or, on the last item, closes the player; either way a second
    // report for the same item fails the check above.
    next();
}

void StatusPlayer::togglePause()
{
    _paused = !_paused;
    if (_paused) {
        freeze();
        // Resuming under a hold only clears the flag. The video and the countdown wait for
        // release() to bring the holds to 0.
        if (_video)
            _video->pause();
    } else if (_holds == 0) {
        if (_video)
            _video->resume();
        run();
    }
    Q_EMIT changed();
}

void StatusPlayer::hold()
{
    // The hold is counted even when the user has paused, so that each release() finds its partner.
    // Only the first hold stops anything.
    if (_holds++ > 0 || _paused)
        return;
    freeze();
    if (_video)
        _video->pause();
    Q_EMIT changed();
}

void StatusPlayer::release()
{
    // The test for 0 keeps an unmatched release from taking the count below zero. With two dialogs
    // open, the first release goes from 2 to 1 and returns, and the second reaches 0 and resumes
    // unless the user paused.
    if (_holds == 0 || --_holds > 0 || _paused)
        return;
    if (_video)
        _video->resume();
    run();
    Q_EMIT changed();
}

void StatusPlayer::toggleStealth()
{
    _stealth = !_stealth;
    Q_EMIT changed();
    toast(StatusToastKind::info, _stealth ? QStringLiteral("Stealth mode enabled - views will be hidden") : QStringLiteral("Stealth mode disabled"));
}

void StatusPlayer::close()
{
    // The exchange lets closeRequested() go out once at most, however many paths lead here. The
    // raised generation below drops a load still waiting.
    if (std::exchange(_closed, true))
        return;
    _advance.reset();
    ++_generation;
    if (_video)
        _video->pause();
    Q_EMIT closeRequested();
}

QString StatusPlayer::downloadFileName(const StatusUpdate &item)
{
    QString ending = QStringLiteral("jpg");
    if (item.type == StatusType::video) {
        ending = QStringLiteral("mp4");
    } else if (item.mediaUrl) {
        // path() leaves out the query, so for item 12 a path ending in "/photo.PNG" followed by
        // "?w=200" gives "png" and the name "status_12.png".
        const QString lastSegment = QUrl(*item.mediaUrl).path().section(u'/', -1);
        const qsizetype dot = lastSegment.lastIndexOf(u'.');
        const QString candidate = dot >= 0 ? lastSegment.mid(dot + 1).toLower() : QString();
        if (kPhotoEndings.contains(candidate))
            ending = candidate;
    }
    return QStringLiteral("status_%1.%2").arg(item.id).arg(ending);
}

void StatusPlayer::download()
{
    const StatusUpdate *item = current();
    if (!item || !item->mediaUrl || item->mediaUrl->isEmpty()) {
        toast(StatusToastKind::info, QStringLiteral("No media to download"));
        return;
    }
    launchGuarded(runDownload(*item), QStringLiteral("Status download"));
}

// The item is taken by value, so the download keeps its id and name when the player moves to
// another item.
QCoro::Task<> StatusPlayer::runDownload(StatusUpdate item)
{
    QPointer<StatusPlayer> self(this);
    const QString name = downloadFileName(item);
    try {
        const QString folder = _deps.documentsFolder + QStringLiteral("/Downloads");
        if (!QDir().mkpath(folder))
            throw CorvessaException(QStringLiteral("Cannot create ") + folder);
        toast(StatusToastKind::info, QStringLiteral("Downloading..."));
        co_await _deps.download(QStringLiteral("/statuses/%1/download").arg(item.id), folder + u'/' + name, [](qint64 received, qint64 total) {
            // An unknown total would divide by zero. 512 of 2048 bytes logs 25%.
            if (total > 0)
                qCDebug(lcMedia).noquote() << QStringLiteral("Download progress: %1%").arg(qRound(100.0 * static_cast<double>(received) / static_cast<double>(total)));
        });
        // Closing the player does not stop the transfer here; it only drops the message about it.
        if (stillAlive(self) && !self->_closed)
            self->toast(StatusToastKind::success, QStringLiteral("Downloaded to Downloads/") + name);
    } catch (...) {
        if (stillAlive(self) && !self->_closed)
            self->toast(StatusToastKind::error, QStringLiteral("Failed to download: ") + describeException(std::current_exception()));
    }
}

std::optional<qint64> StatusPlayer::conversationIdFrom(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject answer = body.toObject();
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // An object under "data" decides alone: if it has no "id", the outer "id" is not tried and the
    // result is none.
    const QJsonValue id = data.isObject() ? data.toObject().value(QStringLiteral("id")) : answer.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    // The round trip through qint64 finds fractions: 42.0 comes back equal, while 42.5 comes back
    // as 42 and throws. An id written as text throws as well.
    if (!id.isDouble() || id.toDouble() != static_cast<double>(static_cast<qint64>(id.toDouble())))
        throw CorvessaException(QStringLiteral("The conversation id is not an integer"));
    return static_cast<qint64>(id.toDouble());
}

void StatusPlayer::sendReply(const QString &replyText)
{
    const StatusUpdate *item = current();
    if (!item || _closed)
        return;
    launchGuarded(runReply(*item, replyText.trimmed()), QStringLiteral("Status reply"));
}

QCoro::Task<> StatusPlayer::runReply(StatusUpdate item, QString replyText)
{
    QPointer<StatusPlayer> self(this);
    try {
        PendingStatusReply reply;
        reply.id = item.id;
        reply.userId = _summary.userId;
        reply.type = StatusStory::typeName(item.type);
        reply.text = item.text;
        // A photo without a thumbnail is quoted with its own picture; another type without one is
        // quoted without a picture.
        if (item.thumbnailUrl)
            reply.thumbnailUrl = item.thumbnailUrl;
        else if (item.type == StatusType::image)
            reply.thumbnailUrl = item.mediaUrl;
        const QJsonValue body = co_await _deps.startConversation(_summary.userId);
        if (!stillAlive(self) || self->_closed)
            co_return;
        const std::optional<qint64> conversationId = conversationIdFrom(body);
        // An answer without an id ends the reply here and leaves the player open.
        if (!conversationId)
            co_return;
        const std::optional<QString> draft = replyText.isEmpty() ? std::nullopt : std::optional<QString>(replyText);
        // The chat is opened before the player closes, so if openChat throws, the player is still
        // there to show the error.
        self->_deps.openChat(DesktopPendingStatusChatOpen::make(*conversationId, reply, draft));
        self->close();
    } catch (...) {
        if (stillAlive(self) && !self->_closed)
            self->toast(StatusToastKind::error, QStringLiteral("Could not open chat: ") + describeException(std::current_exception()));
    }
}

void StatusPlayer::toast(StatusToastKind kind, const QString &text)
{
    // The host may leave this callback empty, and calling an empty std::function throws.
    if (_deps.toast)
        _deps.toast(kind, text);
}
