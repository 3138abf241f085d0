#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWidget>

class ImageLoader;

// The image page of the media viewer: the picture shown whole ("contain") in the page, on a pan
// and zoom surface (0.5 to 4 by wheel, pinch and the zoom buttons; drag pans once zoomed). The
// picture is decoded off the UI thread at the page's size, and again at its own size once zoomed
// in. While it loads a ring shows; a picture that cannot be had shows "Failed to load image".
//
// A click on the picture is `pictureClicked`, a click beside it `backdropClicked`; a secondary
// click on the picture asks for the context menu. A drag that does not pan (at scale 1 or below)
// is left to the pages around: the property "claimsDrag" says whether the surface pans.
class ZoomableImageSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;

    ZoomableImageSurface(ImageLoader *images, QString source, QWidget *parent = nullptr);

    // The largest scale of the transform on either axis.
    [[nodiscard]] double scale() const;
    [[nodiscard]] QTransform transform() const { return _transform; }
    // A plain scaling about the top-left corner; any pan is dropped.
    void setPlainScale(double scale);
    void resetTransform() { setPlainScale(1.0); }
    // Where the picture is drawn, in widget coordinates.
    [[nodiscard]] QRectF pictureRect() const;
    [[nodiscard]] bool hasPicture() const;
    [[nodiscard]] bool hasFailed() const;
    // Zooms by `factor` about `anchor` as a wheel notch does, then ends the gesture at once.
    void zoomBy(double factor, QPointF anchor);

Q_SIGNALS:
    void pictureClicked();
    void backdropClicked();
    void contextMenuRequested(const QPoint &globalPos);
    // A wheel, pinch or drag gesture ended with the transform at `scale`.
    void gestureEnded(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void requestPictures();
    void applyZoom(double factor, QPointF anchor);
    void transformChanged();
    [[nodiscard]] QSize fittedSize() const;

    QPointer<ImageLoader> _images;
    QString _source;
    QTransform _transform;
    QTimer _wheelEnd;
    QTimer _spin;
    QElapsedTimer _spinClock;
    QPointF _pressAt;
    QPointF _lastMove;
    bool _pressed = false;
    bool _panning = false;
};
