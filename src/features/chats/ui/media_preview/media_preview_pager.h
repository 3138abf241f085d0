#pragma once

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ImageLoader;
class QVariantAnimation;

// The pages of the send preview, one per file, on a rounded background: a picture scaled to fit
// (a broken-picture icon when it cannot be decoded), a video player, or a document icon. Only
// the page on show exists: leaving a page releases it (a video's player with it), coming back
// builds it again. A horizontal drag turns the page; the strip turns it with a slide.
class MediaPreviewPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 250;
    // How far a drag must travel to turn the page.
    static constexpr int kSwipeDistance = 48;

    MediaPreviewPager(bool dark, ImageLoader *images, QWidget *parent = nullptr);

    // Shows `files` at `current`, rebuilding the page on show.
    void setFiles(QStringList files, int current);
    // Turns to `index`, sliding over 250 ms when `animate`.
    void setCurrent(int index, bool animate);
    [[nodiscard]] int current() const { return _current; }
    // The page on show: a VideoPreviewWidget for a video, else a painted page.
    [[nodiscard]] QWidget *currentPage() const { return _page; }

Q_SIGNALS:
    // The user turned the page by dragging.
    void pageTurned(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildPage();

    bool _dark;
    QPointer<ImageLoader> _images;
    QStringList _files;
    int _current = 0;
    QWidget *_page = nullptr;
    QPixmap _leaving;
    int _direction = 0;
    double _progress = 1;
    QVariantAnimation *_slide;
    std::optional<QPoint> _pressAt;
};

// One picture or document page of the pager.
class MediaPreviewStillPage : public QWidget {
    Q_OBJECT
public:
    enum class Kind { image, document };
    MediaPreviewStillPage(QString file, Kind kind, ImageLoader *images, QWidget *parent = nullptr);

    [[nodiscard]] Kind kind() const { return _kind; }
    // The picture could not be decoded: the broken-picture icon shows.
    [[nodiscard]] bool isBroken() const { return _broken; }
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load(ImageLoader *images);

    QString _file;
    Kind _kind;
    QImage _picture;
    bool _broken = false;
};
