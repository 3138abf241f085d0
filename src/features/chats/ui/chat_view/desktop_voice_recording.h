#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class AudioPlayer;
class QAbstractButton;
class QLabel;
class QSlider;
class QVariantAnimation;

// Seven red bars that rise and fall while a voice note records, on a 300-ms loop.
// A bar height that moves to each new target over 100 ms with ease-in-out, from wherever it
// stands when the target changes: a target that jumps (the wave's phase wrapping round) glides.
class EasedHeight {
public:
    static constexpr qint64 kEaseMs = 100;

    // Where the height stands `nowMs` into its clock.
    [[nodiscard]] double at(qint64 nowMs) const;
    // The first target is taken at once; later ones are eased to.
    void retarget(double target, qint64 nowMs);

private:
    double _from = 0;
    double _to = 0;
    qint64 _since = 0;
    bool _placed = false;
};

class RecordingWave : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBars = 7;
    static constexpr int kLoopMs = 300;
    static constexpr double kMinHeight = 6;
    static constexpr double kMaxHeight = 32;

    explicit RecordingWave(QWidget *parent = nullptr);
    // The height of bar `index` (0 to 6) at loop phase `t` (0 to 1), within 6..32 px; bars
    // nearer the middle stand taller at equal phase.
    [[nodiscard]] static double barHeight(int index, double t);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followLoop();

    QVariantAnimation *_loop;
    QElapsedTimer _clock;
    std::array<EasedHeight, kBars> _heights;
};

// The row above the composer while a voice note records: discard, a red dot, the elapsed time
// as MM:SS, the wave, and the green finish button.
class DesktopVoiceRecordingBar : public QWidget {
    Q_OBJECT
public:
    DesktopVoiceRecordingBar(bool dark, QWidget *parent = nullptr);

    void setElapsedSeconds(qint64 seconds);
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] QAbstractButton *discardButton() const { return _discard; }
    [[nodiscard]] QAbstractButton *finishButton() const { return _finish; }

Q_SIGNALS:
    void discardRequested();
    void finishRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QAbstractButton *_discard;
    QLabel *_elapsed;
    QAbstractButton *_finish;
};

// Plays a recorded file before it is sent: play or pause, a slider over the length that seeks,
// the position and the length as MM:SS. Follows what the player reports; stops it when closed.
class DesktopAudioPreviewWidget : public QWidget {
    Q_OBJECT
public:
    DesktopAudioPreviewWidget(QString filePath, qint64 durationMs, AudioPlayer &player, bool dark, QWidget *parent = nullptr);
    ~DesktopAudioPreviewWidget() override;

    [[nodiscard]] bool isPlaying() const { return _isPlaying; }
    [[nodiscard]] QAbstractButton *playButton() const { return _play; }
    [[nodiscard]] QSlider *slider() const { return _slider; }
    [[nodiscard]] QString positionText() const;
    [[nodiscard]] QString lengthText() const;

private:
    void render();

    QString _filePath;
    qint64 _inputDurationMs;
    QPointer<AudioPlayer> _player;
    bool _isPlaying = false;
    bool _started = false;
    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
    QAbstractButton *_play;
    QSlider *_slider;
    QLabel *_position;
    QLabel *_length;
};

// The sheet from the bottom of the window where a finished recording is heard and then sent or
// thrown away: true for "Send", false for "Discard", none when dismissed otherwise (a click
// outside, Escape, the view closing). The player is paused whichever way it closes.
QCoro::Task<std::optional<bool>> showDesktopVoicePreviewSheet(QWidget *context, QString filePath, AudioPlayer *player, qint64 durationMs);
