#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class FilePicker;
class ImageLoader;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class VideoPlayback;
class VideoPlaybackFactory;
class WorldComposerMediaPane;
class WorldPostUploader;

// Makes a world post: one photo or one video (from the file dialog, the "Photo"/"Video" buttons,
// the pick sheet behind "Replace" or a file dropped anywhere on the card), a caption of at most
// 500 characters and, for a video, an optional background sound with its volume. "Post"
// commits: a video over 15 MiB is first re-encoded to fit the service's limit, then the card
// closes and the upload runs on in the background (WorldPostUploader), even when the card was
// dismissed while compressing. The body lays the media beside the details from 720 wide, above
// them when narrower. UI thread only.
class CreateWorldPostDialog : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        // GET /upload-limits's body.
        std::function<QCoro::Task<QJsonValue>()> uploadLimits;
        FilePicker *files = nullptr;
        VideoPlaybackFactory *videos = nullptr; // the looping preview and the length check
        // The trimming panel: the trimmed file, or none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString path, int maxSeconds)> trimVideo;
        // The sound picker: the picked sound, none when left; may be empty (no sound section).
        std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget *context)> pickAudio;
        // The file to upload for a video: itself when small enough, else a re-encoded copy within
        // `maxBytes` (throws when it cannot be made to fit).
        std::function<QCoro::Task<QString>(QString path, qint64 maxBytes)> compressVideo;
        WorldPostUploader *uploader = nullptr;
        ImageLoader *images = nullptr;
        Clock *clock = nullptr;
    };

    static constexpr int kWideBodyFrom = 720;
    static constexpr qint64 kCompressDelayMs = 80;

    CreateWorldPostDialog(Deps deps, bool dark, QWidget *parent = nullptr);
    ~CreateWorldPostDialog() override;

    [[nodiscard]] QSize sizeHint() const override { return {920, 720}; }
    [[nodiscard]] const std::optional<QString> &mediaFile() const { return _media; }
    [[nodiscard]] bool mediaIsVideo() const { return _mediaIsVideo; }
    [[nodiscard]] bool isPosting() const { return _posting; }
    [[nodiscard]] bool isDragging() const { return _dragging; }
    [[nodiscard]] bool isWide() const { return _wide; }
    [[nodiscard]] const std::optional<QVariantMap> &selectedAudio() const { return _audio; }
    [[nodiscard]] int audioVolume() const { return _volume; }
    [[nodiscard]] int maxDurationSeconds() const;
    [[nodiscard]] qint64 maxVideoBytes() const;
    [[nodiscard]] QPlainTextEdit *captionField() const { return _caption; }
    [[nodiscard]] QPushButton *postButton() const { return _post; }
    [[nodiscard]] QSlider *volumeSlider() const { return _volumeSlider; }

    // What the file dialog, a drop and the buttons lead to.
    [[nodiscard]] QCoro::Task<> applyMediaFile(QString path);
    void filesDropped(const QStringList &paths);
    void pickMedia(bool video);
    // "Replace": the pick sheet, then the file dialog for the kind picked there.
    void showPickSheet();
    void removeMedia();
    void chooseAudio();
    void removeAudio();
    void createPost();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QCoro::Task<> loadUploadLimits();
    QCoro::Task<> runPick(bool video);
    QCoro::Task<> runPickSheet();
    QCoro::Task<> checkVideoAndTrim(QString path);
    QCoro::Task<> runChooseAudio();
    QCoro::Task<> runCreatePost();
    void startPreview(const QString &path);
    void releasePreview();
    void setDragging(bool dragging);
    void sync();

    Deps _d;
    bool _dark;
    std::optional<QJsonObject> _limits;
    std::optional<QString> _media;
    bool _mediaIsVideo = false;
    std::unique_ptr<VideoPlayback> _preview;
    bool _previewReady = false;
    bool _posting = false;
    bool _dragging = false;
    bool _wide = true;
    std::optional<QVariantMap> _audio;
    int _volume = 100;

    QPushButton *_close;
    QPushButton *_post;
    QWidget *_postRing;
    QBoxLayout *_body;
    WorldComposerMediaPane *_mediaPane;
    QWidget *_details;
    QPlainTextEdit *_caption;
    QLabel *_counter;
    QWidget *_audioBox = nullptr;
    QPushButton *_audioRow = nullptr;
    QPushButton *_audioRemove = nullptr;
    QWidget *_volumeRow = nullptr;
    QSlider *_volumeSlider = nullptr;
    QLabel *_volumeLabel = nullptr;
    QLabel *_attribution = nullptr;
    QLabel *_tip;
};

// Opens the composer in a centred modal over the window of `context`.
void showCreateWorldPostDialog(QWidget *context, CreateWorldPostDialog *dialog);
