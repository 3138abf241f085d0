#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class ImageLoader;
class QToolButton;

// The small preview of one file waiting in the composer: a 64 px rounded tile showing the
// picture (decoded off the UI thread through the image loader, cropped to cover; a broken-picture
// icon when it cannot be decoded), a video-camera tile, an audio icon or a file icon, with a
// "Photo" or "Video" label on pictures and videos, and a remove button 4 px outside its top-right
// corner. 8 px of room follow it on the right.
class ChatAttachmentThumb : public QWidget {
    Q_OBJECT
public:
    enum class Kind { image, video, audio, file };

    static constexpr int kTile = 64;
    static constexpr int kOverhang = 4;
    static constexpr int kRightGap = 8;

    // The kind of a pending file by the ending of its path, in any case: a picture or video
    // ending first, then ".mp3", ".wav", ".m4a", ".ogg" or ".aac" for audio; anything else is a file.
    [[nodiscard]] static Kind kindOf(const QString &path);

    // `images` may be null: the picture is then never decoded and the tile stays plain.
    ChatAttachmentThumb(QString file, bool dark, ImageLoader *images, QWidget *parent = nullptr);

    [[nodiscard]] const QString &file() const { return _file; }
    [[nodiscard]] Kind kind() const { return _kind; }
    // "Photo", "Video" or empty.
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool isBroken() const { return _broken; }
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }
    [[nodiscard]] QToolButton *removeButton() const { return _remove; }
    [[nodiscard]] QRect tileRect() const { return {0, kOverhang, kTile, kTile}; }
    [[nodiscard]] QSize sizeHint() const override { return {kTile + kOverhang + kRightGap, kTile + kOverhang}; }

Q_SIGNALS:
    // The remove button was pressed: drop this file from the pending files.
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The tile's size in device pixels, as the window it is in has them now.
    [[nodiscard]] QSize decodeSize() const;
    // Takes the picture for decodeSize() from the loader, asking for it when it has none yet.
    void takePicture();

    QString _file;
    Kind _kind;
    bool _dark;
    QPointer<ImageLoader> _images;
    QImage _picture;
    bool _broken = false;
    QToolButton *_remove;
};
