#pragma once

#include "core/models/message.h"
#include "platform/multimedia/media_player.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>


// The player of one video page: the video at its own aspect ratio, a ring while it buffers, a
// play badge while it is not playing, and a bar that shows what played and what is buffered and
// seeks where it is clicked or dragged. The video is prepared (not started) as the page is made;
// a click plays or pauses it, and the page stops it when it stops being current. A video that
// cannot be had shows "Failed to load video" (or "No video source available" when it has no
// address, without any request).
class VideoPlayerWidget : public QWidget {
    Q_OBJECT
public:
    VideoPlayerWidget(const MessageAttachment &attachment, bool isActive, QWidget *parent = nullptr);
    ~VideoPlayerWidget() override;

    // Whether its page is the current one; becoming inactive pauses.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return _isActive; }
    [[nodiscard]] MediaPlayer *controller() const { return _controller; }
    [[nodiscard]] bool isInitialized() const { return _isInitialized; }
    [[nodiscard]] bool isPlaying() const { return _isPlaying; }
    [[nodiscard]] std::optional<QString> errorText() const { return _errorText; }
    // Plays when paused, pauses when playing (a click on the video).
    void togglePlayPause();
    // Where the video and the seek bar are drawn.
    [[nodiscard]] QRectF videoRect() const;
    [[nodiscard]] QRectF seekBarRect() const;

Q_SIGNALS:
    // The controller is prepared and may be paused by the viewer.
    void controllerReady(MediaPlayer *controller);
    // A click beside the video.
    void backdropClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void initializeVideo(const QString &source);
    void fail(const QString &reason);
    void seekTo(double x);
    [[nodiscard]] bool isBuffering() const;

    QPointer<MediaPlayer> _controller;
    QImage _frame;
    QSize _videoSize;
    bool _isActive;
    bool _isInitialized = false;
    bool _isPlaying = false;
    bool _seeking = false;
    QPointF _pressAt;
    std::optional<QString> _errorText;
    QTimer _spin;
    QElapsedTimer _spinClock;
};
