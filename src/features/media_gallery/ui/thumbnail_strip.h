#pragma once

#include "core/models/message_attachment_rules.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class ImageLoader;

// The strip of 56 px tiles along the viewer's bottom edge, on a gradient that darkens toward
// the bottom: each item's thumbnail (grey while it loads, a broken picture when it fails), a
// play badge on videos and a green frame around the current item that moves over 150 ms. It
// scrolls sideways by the wheel and by scrollToIndex(); a click on a tile is `tileClicked`.
class ThumbnailStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 88;
    static constexpr int kInsetTop = 8;
    static constexpr int kInsetBottom = 16;
    static constexpr int kListHeight = 62;
    static constexpr int kEndInset = 24;

    ThumbnailStrip(ImageLoader *images, QList<GalleryMediaItem> items, int current, QWidget *parent = nullptr);

    void setCurrent(int index);
    // Brings tile `index` to the middle, within the scroll range, animated over 250 ms or at once.
    void scrollToIndex(int index, bool animate = true);
    [[nodiscard]] int scrollOffset() const { return _offset; }
    [[nodiscard]] int maxScrollOffset() const;
    [[nodiscard]] int visibleWidth() const { return width() - 2 * kEndInset; }
    [[nodiscard]] QRect tileRect(int index) const;
    [[nodiscard]] QSize sizeHint() const override { return QSize(400, kHeight); }

Q_SIGNALS:
    void tileClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setOffset(int offset);

    QPointer<ImageLoader> _images;
    QList<GalleryMediaItem> _items;
    int _current;
    int _previous;
    int _offset = 0;
    double _frameProgress = 1.0;
    QVariantAnimation _scroll;
    QVariantAnimation _frame;
};
