#pragma once

#include "widgets/video_trimmer/trim_range.h"
#include "widgets/video_trimmer/trimmer_style.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MediaProber;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class TrimEngine;
class TrimLengthBox;
class TrimRangeSlider;
class TrimmerConfirmButton;
class TrimmerPreview;
class VideoPlayback;
class VideoPlaybackFactory;

// The panel that cuts a video down to at most `maxDurationSeconds`: a looping preview of the
// whole video, the trim slider over a strip of its frames, the selected length against the
// maximum (red, with a warning, when over it) and "Cancel" / "Trim & Continue". The chosen range
// is written to a new MP4 file by the trim engine, with its progress on the button, and handed
// to `onTrimmed`; the file is the host's from then on. `onCancel` runs when the user gives up or
// the video cannot be loaded ("Failed to load video: …"). A failed export says "Failed to trim
// video: …" and leaves the panel ready for another try. The panel never closes itself. UI
// thread only.
class VideoTrimmerWidget : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        MediaProber *prober = nullptr;
        TrimEngine *engine = nullptr;
        VideoPlaybackFactory *videos = nullptr; // the looping preview
    };

    static constexpr int kThumbnailCount = 10;
    static constexpr int kLoadingHeight = 400;
    static constexpr int kPreviewHeight = 300;

    VideoTrimmerWidget(Deps deps, QString videoFile, int maxDurationSeconds, std::function<void(QString)> onTrimmed,
                       std::function<void()> onCancel, bool dark, QWidget *parent = nullptr);
    ~VideoTrimmerWidget() override;

    // The panel in a dialog over the window of `context` (insets of 16): the trimmed file, or
    // none when the user gave up, the video failed to load or the dialog was dismissed.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> pick(QWidget *context, Deps deps, QString videoFile, int maxDurationSeconds, bool dark);

    [[nodiscard]] bool isInitialized() const { return _initialized; }
    [[nodiscard]] bool isExporting() const { return _exporting; }
    // The share of the running export done, 0 to 1.
    [[nodiscard]] double exportProgress() const { return _progress; }
    [[nodiscard]] bool isTooLong() const;
    [[nodiscard]] const TrimRange &range() const;
    // Places the range as a host would (the slider's drags obey the maximum; this does not).
    void placeRange(qint64 startMs, qint64 endMs);
    [[nodiscard]] TrimRangeSlider *slider() const { return _slider; }
    [[nodiscard]] QToolButton *closeButton() const { return _close; }
    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }
    [[nodiscard]] QPushButton *confirmButton() const;
    // What the length box says, line by line.
    [[nodiscard]] QStringList lengthLines() const;
    [[nodiscard]] QSize sizeHint() const override { return {560, _initialized ? 680 : kLoadingHeight}; }

    // Writes the chosen range out; nothing while an export runs or the range is too long.
    void trimVideo();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> initializeVideo();
    QCoro::Task<> loadFrames(qint64 durationMs);
    QCoro::Task<> runTrim();
    void cancel();
    void sync();

    Deps _d;
    QString _videoFile;
    int _maxDurationSeconds;
    std::function<void(QString)> _onTrimmed;
    std::function<void()> _onCancel;
    TrimmerStyle _style;
    std::unique_ptr<VideoPlayback> _preview;
    bool _initialized = false;
    bool _exporting = false;
    double _progress = 0;

    QStackedLayout *_pages;
    QToolButton *_close;
    TrimmerPreview *_previewView;
    TrimRangeSlider *_slider;
    TrimLengthBox *_length;
    QPushButton *_cancel;
    TrimmerConfirmButton *_confirm;
};
