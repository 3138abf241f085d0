/*
 * Shows one picture under a transform that the wheel, a pinch, zoomBy and dragging change. The
 * transform applies to the picture's centred, fitted rectangle, and pictureRect gives the result
 * to both painting and click tests. Scale changes pass through transformChanged, which publishes
 * whether drags are claimed, requests the fitting picture sizes and repaints. Pictures are read
 * from the loader's cache on each paint, so a finished load only has to trigger an update.
 */
#include "features/media_gallery/ui/zoomable_image_surface.h"

#include "core/media/image_loader.h"
#include "features/media_gallery/ui/media_viewer_paint.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kZoomClickSlop = 6.0;
constexpr int kRingSize = 120;
// A wheel notch (120) zooms by about a fifth.
constexpr double kWheelRate = 600.0;
} // namespace

ZoomableImageSurface::ZoomableImageSurface(ImageLoader *images, QString source, QWidget *parent)
    : QWidget(parent), _images(images), _source(std::move(source))
{
    setObjectName(QStringLiteral("mediaImageSurface"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setProperty("claimsDrag", false);
    // A wheel sends no end of gesture, so 250 ms without another notch counts as the end; each
    // notch restarts the wait.
    _wheelEnd.setSingleShot(true);
    _wheelEnd.setInterval(250);
    connect(&_wheelEnd, &QTimer::timeout, this, [this] { Q_EMIT gestureEnded(scale()); });
    _spin.setInterval(16);
    connect(&_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    if (_images) {
        connect(_images, &ImageLoader::ready, this, [this](const QString &source, QSize) {
            // The size is ignored because paintEvent may draw either the page-sized or the
            // full-sized picture.
            if (source == _source)
                update();
        });
    }
}

double ZoomableImageSurface::scale() const
{
    // Row lengths rather than m11 and m22 alone, so the result would hold for a rotated transform
    // as well.
    return std::max(std::hypot(_transform.m11(), _transform.m12()), std::hypot(_transform.m21(), _transform.m22()));
}

void ZoomableImageSurface::setPlainScale(double scale)
{
    _transform = QTransform::fromScale(scale, scale);
    transformChanged();
}

void ZoomableImageSurface::transformChanged()
{
    // The margin above 1 absorbs rounding: zooming in and back out may end a hair over 1, which
    // must not claim drags.
    setProperty("claimsDrag", scale() > 1.001);
    requestPictures();
    update();
}

bool ZoomableImageSurface::hasPicture() const
{
    return _images && (!_images->cached(_source, size()).isNull() || !_images->cached(_source, QSize()).isNull());
}

bool ZoomableImageSurface::hasFailed() const
{
    // A lost loader counts as failure, since nothing more could arrive. A cached full-sized
    // picture outweighs a failed page-sized one.
    return !_images || (_images->failed(_source, size()) && _images->cached(_source, QSize()).isNull());
}

void ZoomableImageSurface::requestPictures()
{
    // Before layout there is no page size to ask for; resizeEvent asks again once there is one.
    if (!_images || size().isEmpty())
        return;
    _images->request(_source, size());
    // Zoomed in, the page-sized picture would blur: the picture's own size takes over.
    if (scale() > 1.001)
        _images->request(_source, QSize());
}

QSize ZoomableImageSurface::fittedSize() const
{
    QImage picture = _images ? _images->cached(_source, size()) : QImage();
    if (picture.isNull() && _images)
        picture = _images->cached(_source, QSize());
    if (picture.isNull())
        return {};
    // Only the proportions of the cached picture matter here, so either size will do. 4000x3000 in
    // an 800x800 page gives 800x600, and smaller pictures are enlarged.
    return picture.size().scaled(size(), Qt::KeepAspectRatio);
}

QRectF ZoomableImageSurface::pictureRect() const
{
    const QSize fitted = fittedSize();
    // With no picture the rectangle is empty and contains no point, so clicks become backdrop
    // clicks.
    if (fitted.isEmpty())
        return {};
    // 800x600 in an 800x800 page sits at (0, 100); a plain scale of 2 then maps it to (0, 200)
    // with 1600x1200.
    const QRectF contained(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), QSizeF(fitted));
    return _transform.mapRect(contained);
}

void ZoomableImageSurface::resizeEvent(QResizeEvent *)
{
    requestPictures();
}

void ZoomableImageSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    QImage picture;
    if (_images) {
        // Zoomed in, the full-sized picture is preferred, but the page-sized one stays up until it
        // is decoded. The last fallback covers a resize, when the cache may lack the new page
        // size.
        if (scale() > 1.001)
            picture = _images->cached(_source, QSize());
        if (picture.isNull())
            picture = _images->cached(_source, size());
        if (picture.isNull())
            picture = _images->cached(_source, QSize());
    }
    if (!picture.isNull()) {
        _spin.stop();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pictureRect(), picture);
        return;
    }
    if (hasFailed()) {
        _spin.stop();
        MediaViewerPaint::paintError(p, QRectF(rect().center() - QPointF(120, 80), QSizeF(240, 160)), QStringLiteral("Failed to load image"));
        return;
    }
    if (!_spin.isActive()) {
        _spinClock.start();
        _spin.start();
    }
    const double phase = std::fmod(_spinClock.elapsed() / 1000.0, 1.0);
    MediaViewerPaint::paintRing(p, QRectF(rect()).center(), kRingSize, 4, MediaViewerPaint::accent(), phase);
}

void ZoomableImageSurface::applyZoom(double factor, QPointF anchor)
{
    const double target = std::clamp(scale() * factor, kMinScale, kMaxScale);
    // The factor is cut down to what the limits allow: at scale 3 a factor of 2 aims for 4, so
    // 1.33 is applied; at the limit it is 1.
    const double applied = target / scale();
    // Qt applies these from left to right: the anchor moves to the origin, the scaling follows,
    // and the anchor moves back. The point under the cursor therefore stays put.
    _transform = _transform * QTransform::fromTranslate(-anchor.x(), -anchor.y()) * QTransform::fromScale(applied, applied)
                 * QTransform::fromTranslate(anchor.x(), anchor.y());
    transformChanged();
}

void ZoomableImageSurface::zoomBy(double factor, QPointF anchor)
{
    applyZoom(factor, anchor);
    Q_EMIT gestureEnded(scale());
}

void ZoomableImageSurface::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Sideways wheels page through the items; only the vertical wheel zooms.
    if (std::abs(delta.x()) > std::abs(delta.y()) || delta.y() == 0) {
        // An ignored event goes on to the parent widget, which can page with it.
        event->ignore();
        return;
    }
    // The exponential makes notches cancel out: 120 gives a factor of about 1.22, -120 about 0.82,
    // and their product is 1.
    applyZoom(std::exp(delta.y() / kWheelRate), event->position());
    _wheelEnd.start();
    event->accept();
}

bool ZoomableImageSurface::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is the change since the last event, so 0.05 enlarges by 5 percent.
            applyZoom(1.0 + gesture->value(), gesture->position());
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            Q_EMIT gestureEnded(scale());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomableImageSurface::mousePressEvent(QMouseEvent *event)
{
    _pressAt = event->position();
    _lastMove = event->position();
    // Other buttons leave this false, so their moves and releases are ignored.
    _pressed = event->button() == Qt::LeftButton;
    _panning = false;
    if (event->button() == Qt::RightButton && pictureRect().contains(event->position()))
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint());
    event->accept();
}

void ZoomableImageSurface::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    if (!_panning && (event->position() - _pressAt).manhattanLength() > kZoomClickSlop && property("claimsDrag").toBool())
        _panning = true;
    if (_panning) {
        const QPointF step = event->position() - _lastMove;
        // Added after the scaling, so the picture follows the pointer pixel for pixel at any zoom.
        // The scale is unchanged, so transformChanged isn't needed.
        _transform = _transform * QTransform::fromTranslate(step.x(), step.y());
        update();
    }
    // Kept up to date before panning starts too, so the picture doesn't jump by the slop distance
    // when it does.
    _lastMove = event->position();
}

void ZoomableImageSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    _pressed = false;
    if (_panning) {
        _panning = false;
        Q_EMIT gestureEnded(scale());
        return;
    }
    // A drag that never became a pan isn't a click either.
    if ((event->position() - _pressAt).manhattanLength() > kZoomClickSlop)
        return;
    if (pictureRect().contains(event->position()))
        Q_EMIT pictureClicked();
    else
        Q_EMIT backdropClicked();
}
