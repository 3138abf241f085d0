#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class ImageLoader;

// The thumbnail strip under the send preview's pages: 44 px thumbnails, 6 px apart, the current
// one framed in the accent colour. A picture is cropped to cover its thumbnail, a video shows a
// camera icon. A click asks for that file's page; the wheel scrolls a long strip.
class MediaPreviewStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kThumb = 44;
    static constexpr int kGap = 6;

    MediaPreviewStrip(ImageLoader *images, QWidget *parent = nullptr);

    void setFiles(QStringList files, int current);
    void setCurrent(int index);
    [[nodiscard]] int current() const { return _current; }
    // The box of thumbnail `index` in the strip's coordinates.
    [[nodiscard]] QRect thumbRect(int index) const;
    [[nodiscard]] QSize sizeHint() const override { return {kThumb, kHeight}; }

Q_SIGNALS:
    void thumbTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void keepCurrentInView();
    [[nodiscard]] QSize decodeSize() const;

    QPointer<ImageLoader> _images;
    QStringList _files;
    int _current = 0;
    int _scroll = 0;
};
