#pragma once

#include <QImage>
#include <QWidget>

class MediaPlayer;
class QToolButton;
class ProgressRing;

// Plays one local video file inside the send preview. It opens the file when created and is
// ready once the player has loaded it; until then (and for good when the file cannot be opened)
// it is a black area with a progress circle. Ready, it shows the video at its own aspect ratio
// with a play or pause button over it. Playback starts only on a tap, never loops and has no
// seek. The frames are painted here from the player (no native video window), so the preview
// looks the same in every window system and in a grab. The player goes with the widget.
class VideoPreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoPreviewWidget(QString file, QWidget *parent = nullptr);
    ~VideoPreviewWidget() override;

    [[nodiscard]] const QString &file() const { return _file; }
    [[nodiscard]] bool isReady() const { return _ready; }
    [[nodiscard]] bool isPlaying() const;
    [[nodiscard]] QToolButton *playButton() const { return _button; }
    [[nodiscard]] MediaPlayer *player() const { return _player; }

    // Starts or pauses playback, as the button does.
    void togglePlayback();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void becomeReady();
    void placeChildren();
    void updateButton();

    QString _file;
    bool _ready = false;
    MediaPlayer *_player;
    QImage _frame;
    QToolButton *_button;
    ProgressRing *_spinner;
};
