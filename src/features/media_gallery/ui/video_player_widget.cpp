/*
 * Plays one video attachment and paints its frame, waiting ring, play badge and seek bar in a
 * single widget. Signals from the media player update the frame and the flags and ask for a
 * repaint; paintEvent turns that state into pixels and also starts and stops the ring's timer.
 * Painting and mouse handling share videoRect and seekBarRect, so clicks land where things are
 * drawn. A missing source or a player error sets an error text, which from then on replaces all
 * other painting.
 */
#include "features/media_gallery/ui/video_player_widget.h"

#include "core/logging/log_categories.h"
#include "features/media_gallery/media_viewer_rules.h"
#include "features/media_gallery/ui/media_glyphs.h"
#include "features/media_gallery/ui/media_viewer_paint.h"
#include "platform/multimedia/media_player.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Compared with a Manhattan length: moving 4 px across and 3 px down makes 7 and is no longer a
// click.
constexpr double kClickSlop = 6.0;
constexpr double kBarInset = 16;
constexpr double kBarBottom = 24;
constexpr double kBarSpaceAbove = 5;
constexpr double kSeekBarHeight = 4;
constexpr double kBadge = 72;
} // namespace

VideoPlayerWidget::VideoPlayerWidget(const MessageAttachment &attachment, bool isActive, QWidget *parent)
    : QWidget(parent), _isActive(isActive)
{
    setObjectName(QStringLiteral("mediaVideoPlayer"));
    _spin.setInterval(16);
    connect(&_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    const QString source = MediaViewerRules::mediaSource(attachment);
    if (source.isEmpty()) {
        // Returning here leaves _controller null, which is why the other methods test it before
        // use.
        _errorText = QStringLiteral("No video source available");
        return;
    }
    initializeVideo(source);
}

VideoPlayerWidget::~VideoPlayerWidget()
{
    // Disconnected before stopping, so a signal sent while stopping can't run a handler on a
    // widget being destroyed. The player itself is a child and is deleted with it.
    if (_controller) {
        _controller->disconnect(this);
        _controller->stop();
    }
}

void VideoPlayerWidget::initializeVideo(const QString &source)
{
    _controller = new MediaPlayer(MediaPlayer::Output::soundAndVideo, this);
    connect(_controller, &MediaPlayer::frameChanged, this, [this](const MultimediaFrame &frame) {
        _frame = frame.toImage();
        // The frame's size sets the aspect ratio that videoRect fits, so the seek bar moves with
        // it too.
        _videoSize = _frame.size();
        update();
    });
    connect(_controller, &MediaPlayer::statusChanged, this, [this](MediaPlayer::Status status) {
        // Both loaded and buffered can arrive for one source; the flag lets only the first
        // through, so controllerReady is emitted once.
        if (!_isInitialized && (status == MediaPlayer::Status::loaded || status == MediaPlayer::Status::buffered)) {
            _isInitialized = true;
            // Paused, not started: the backend prepares the first picture, so the page shows
            // the video instead of an empty box.
            if (_controller->state() == MediaPlayer::State::stopped)
                _controller->pause();
            Q_EMIT controllerReady(_controller);
        }
        if (status == MediaPlayer::Status::endOfMedia)
            _isPlaying = false;
        update();
    });
    connect(_controller, &MediaPlayer::errorOccurred, this, [this](const QString &message) { fail(message); });
    connect(_controller, &MediaPlayer::positionChanged, this, qOverload<>(&QWidget::update));
    connect(_controller, &MediaPlayer::bufferProgressChanged, this, qOverload<>(&QWidget::update));
    // Set last, so that whatever the player reports while opening the source already finds its
    // handlers connected.
    _controller->setSource(QUrl(source));
}

void VideoPlayerWidget::fail(const QString &reason)
{
    qCDebug(lcMedia).noquote() << QStringLiteral("Video initialization error: ") + reason;
    if (_controller) {
        // This runs inside the player's own errorOccurred signal, so the player must outlive the
        // call: it is cut off and stopped now, and deleted once control is back in the event loop.
        _controller->disconnect(this);
        _controller->stop();
        _controller->deleteLater();
    }
    _isInitialized = false;
    _isPlaying = false;
    _errorText = QStringLiteral("Failed to load video");
    update();
}

void VideoPlayerWidget::setActive(bool active)
{
    // Only the change from active to inactive pauses. Becoming active just records the flag and
    // doesn't resume playback.
    if (_isActive && !active) {
        if (_controller)
            _controller->pause();
        _isPlaying = false;
        update();
    }
    _isActive = active;
}

void VideoPlayerWidget::togglePlayPause()
{
    if (!_controller)
        return;
    // The player's own state decides; _isPlaying follows it and controls the badge.
    if (_controller->state() == MediaPlayer::State::playing) {
        _controller->pause();
        _isPlaying = false;
    } else {
        _controller->play();
        _isPlaying = true;
    }
    update();
}

bool VideoPlayerWidget::isBuffering() const
{
    return _controller && (_controller->status() == MediaPlayer::Status::buffering || _controller->status() == MediaPlayer::Status::stalled);
}

QRectF VideoPlayerWidget::videoRect() const
{
    // Until a frame gives the real size, 16:9 stands in. A 1600x900 video in an 800x600 widget is
    // fitted to 800x450 and centred at (0, 75).
    const QSize natural = _videoSize.isEmpty() ? QSize(16, 9) : _videoSize;
    const QSizeF fitted = QSizeF(natural).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QRectF VideoPlayerWidget::seekBarRect() const
{
    const QRectF video = videoRect();
    // Measured from the video, not the widget: for a video at (0, 75) of 800x450 the bar starts at
    // (16, 497) and is 768 wide. The width stops at 0 when the video is narrower than both insets.
    return QRectF(video.left() + kBarInset, video.bottom() - kBarBottom - kSeekBarHeight, std::max(0.0, video.width() - 2 * kBarInset), kSeekBarHeight);
}

void VideoPlayerWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    if (_errorText) {
        // Without this the timer would go on repainting an unchanging error every 16 ms.
        _spin.stop();
        MediaViewerPaint::paintError(p, QRectF(rect()), *_errorText);
        return;
    }
    const bool spinning = !_isInitialized || isBuffering();
    // The clock restarts only when the timer was idle; restarting it on each repaint would hold
    // the ring at phase 0.
    if (spinning && !_spin.isActive()) {
        _spinClock.start();
        _spin.start();
    } else if (!spinning) {
        _spin.stop();
    }
    // One turn per second: 2350 ms gives 0.35. The clock may never have been started, hence the
    // validity check.
    const double phase = std::fmod(_spinClock.isValid() ? _spinClock.elapsed() / 1000.0 : 0.0, 1.0);
    if (!_isInitialized) {
        MediaViewerPaint::paintRing(p, QRectF(rect()).center(), 36, 4, MediaViewerPaint::accent(), phase);
        return;
    }
    const QRectF video = videoRect();
    if (_frame.isNull())
        p.fillRect(video, QColor(0x11, 0x1B, 0x21));
    else
        p.drawImage(video, _frame);
    if (isBuffering())
        MediaViewerPaint::paintRing(p, video.center(), 36, 4, MediaViewerPaint::accent(), phase);
    if (!_isPlaying) {
        const QRectF badge(video.center() - QPointF(kBadge / 2, kBadge / 2), QSizeF(kBadge, kBadge));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawEllipse(badge);
        MediaGlyphs::paint(p, MediaGlyph::play, badge.adjusted(12, 12, -12, -12), Qt::white);
    }
    // The bar: background, then what is buffered, then what played.
    const QRectF bar = seekBarRect();
    const qint64 duration = _controller ? _controller->duration() : 0;
    // A duration of 0, as before it is known, counts as nothing played and avoids the division.
    const double played = duration > 0 ? std::clamp(static_cast<double>(_controller->position()) / duration, 0.0, 1.0) : 0.0;
    const double buffered = _controller ? std::clamp(_controller->bufferProgress(), 0.0f, 1.0f) : 0.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE9, 0xED, 0xEF));
    p.drawRect(bar);
    p.setBrush(QColor(0xB8, 0xC2, 0xC8));
    // Taking the larger value keeps the buffered part from ending short of the played part drawn
    // over it.
    p.drawRect(QRectF(bar.topLeft(), QSizeF(bar.width() * std::max(buffered, played), bar.height())));
    p.setBrush(MediaViewerPaint::accent());
    p.drawRect(QRectF(bar.topLeft(), QSizeF(bar.width() * played, bar.height())));
}

void VideoPlayerWidget::seekTo(double x)
{
    if (!_controller || _controller->duration() <= 0)
        return;
    const QRectF bar = seekBarRect();
    // With the bar at 16 and 768 wide, x = 400 gives 0.5, so 30000 ms of a 60000 ms video.
    // Clamping holds a drag past either end at the start or the end.
    const double fraction = std::clamp((x - bar.left()) / std::max(1.0, bar.width()), 0.0, 1.0);
    _controller->setPosition(static_cast<qint64>(fraction * _controller->duration()));
    update();
}

void VideoPlayerWidget::mousePressEvent(QMouseEvent *event)
{
    _pressAt = event->position();
    // The 4 px bar is hard to hit, so the grab area reaches 11 px above it and 6 px below.
    const QRectF grab = seekBarRect().adjusted(0, -kBarSpaceAbove - 6, 0, 6);
    _seeking = _isInitialized && event->button() == Qt::LeftButton && grab.contains(event->position());
    if (_seeking)
        seekTo(event->position().x());
    event->accept();
}

void VideoPlayerWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (_seeking)
        seekTo(event->position().x());
}

void VideoPlayerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that began on the bar ends here, so that seeking doesn't also toggle playback.
    if (_seeking) {
        _seeking = false;
        return;
    }
    if (event->button() != Qt::LeftButton || (event->position() - _pressAt).manhattanLength() > kClickSlop)
        return;
    // Before the video is ready, and after a failure, a click anywhere counts as a backdrop click.
    if (_isInitialized && videoRect().contains(event->position()))
        togglePlayPause();
    else
        Q_EMIT backdropClicked();
}
