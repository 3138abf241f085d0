/*
 * Draws the send preview's pages and turns between them. The pager keeps one live child page; for
 * an animated turn it grabs the old page into a pixmap, builds the new one, and lets a single
 * progress value from 0 to 1 move both. The pixmap is painted by the pager itself, while the new
 * page moves as a real widget. Still pages get their picture from the shared image loader, or read
 * it on the spot when there is none.
 */
#include "features/chats/ui/media_preview/media_preview_pager.h"

#include "core/media/image_loader.h"
#include "features/chats/ui/media_preview/video_preview_widget.h"
#include "utils/clipboard_media_helper.h"
#include "widgets/attach_glyphs.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr double kRadius = 8;
constexpr QRgb kDarkBackground = 0xFF111B21;
constexpr QRgb kLightBackground = 0xFFF5F5F5;
constexpr int kBrokenIcon = 40;
constexpr int kDocumentIcon = 48;
// Pictures are decoded at most this large: the dialog is never wider or taller.
constexpr QSize kDecodeBox(920, 1040);
} // namespace

MediaPreviewStillPage::MediaPreviewStillPage(QString file, Kind kind, ImageLoader *images, QWidget *parent)
    : QWidget(parent), _file(std::move(file)), _kind(kind)
{
    // Presses pass through to the pager underneath, which needs both the press and the release to
    // measure a drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_kind == Kind::image)
        load(images);
}

void MediaPreviewStillPage::load(ImageLoader *images)
{
    // Without a loader the picture is decoded here at full size, blocking until done.
    // Auto-transform applies the orientation stored in the file, so a rotated photo stands
    // upright.
    if (!images) {
        QImageReader reader(_file);
        reader.setAutoTransform(true);
        _picture = reader.read();
        _broken = _picture.isNull();
        return;
    }
    if (const QImage cached = images->cached(_file, kDecodeBox); !cached.isNull()) {
        _picture = cached;
        return;
    }
    // A failure the loader already knows about shows the broken icon at once, with no second
    // request.
    if (images->failed(_file, kDecodeBox)) {
        _broken = true;
        return;
    }
    // Connected before the request below, so a result announced during that call is not missed.
    // The signal covers every request made to the loader, and the strip asks for the same files at
    // thumbnail size, hence the check of both path and size.
    connect(images, &ImageLoader::ready, this, [this, images](const QString &source, QSize size) {
        if (source != _file || size != kDecodeBox)
            return;
        _picture = images->cached(_file, kDecodeBox);
        _broken = _picture.isNull();
        update();
    });
    images->request(_file, kDecodeBox);
    _broken = images->failed(_file, kDecodeBox);
}

void MediaPreviewStillPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor icon = palette().color(QPalette::PlaceholderText);
    if (_kind == Kind::document) {
        AttachGlyphs::paint(p, AttachGlyph::document, QRectF(QPointF(0, 0), QSizeF(kDocumentIcon, kDocumentIcon)).translated(
                                                          (width() - kDocumentIcon) / 2.0, (height() - kDocumentIcon) / 2.0),
                            icon);
        return;
    }
    if (_broken) {
        AttachGlyphs::paint(p, AttachGlyph::brokenImage,
                            QRectF((width() - kBrokenIcon) / 2.0, (height() - kBrokenIcon) / 2.0, kBrokenIcon, kBrokenIcon), icon);
        return;
    }
    // Still decoding: nothing is painted, so the pager's background shows until the loader
    // reports.
    if (_picture.isNull())
        return;
    // Fits the whole picture and centres it: 1600x1200 in a 400x400 page becomes 400x300, drawn 50
    // px from the top.
    const QSizeF fitted = QSizeF(_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), _picture);
}

MediaPreviewPager::MediaPreviewPager(bool dark, ImageLoader *images, QWidget *parent)
    : QWidget(parent), _dark(dark), _images(images), _slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("mediaPreviewPager"));
    _slide->setDuration(kTurnMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // With a width of 400, direction 1 and progress 0.25, the new page stands at x = 300 and
        // the old pixmap is painted at -100, so their edges meet throughout the slide.
        _progress = value.toDouble();
        if (_page)
            _page->move(qRound((1 - _progress) * _direction * width()), 0);
        update();
    });
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        _leaving = QPixmap();
        _progress = 1;
        if (_page)
            _page->move(0, 0);
        update();
    });
}

void MediaPreviewPager::setFiles(QStringList files, int current)
{
    _files = std::move(files);
    // An empty list gives index 0, which buildPage() never reads because it returns first.
    _current = qBound(0, current, qMax(0, int(_files.size()) - 1));
    // Stopping early does not emit finished(), so the pixmap must be dropped by hand here.
    _slide->stop();
    _leaving = QPixmap();
    buildPage();
}

void MediaPreviewPager::setCurrent(int index, bool animate)
{
    if (index < 0 || index >= _files.size() || index == _current)
        return;
    _slide->stop();
    if (animate && _page && isVisible()) {
        // Must come before buildPage(), which deletes the page being grabbed.
        _leaving = _page->grab();
        // 1 brings the new page in from the right, -1 from the left.
        _direction = index > _current ? 1 : -1;
    } else {
        _leaving = QPixmap();
    }
    _current = index;
    buildPage();
    if (!_leaving.isNull()) {
        // Puts the new page just outside the edge before the animation starts, since buildPage()
        // has placed it at the origin.
        _progress = 0;
        _page->move(_direction * width(), 0);
        _slide->start();
    }
}

void MediaPreviewPager::buildPage()
{
    // Deleted at once rather than later, so a video's player is stopped before the next page is
    // created.
    delete _page;
    _page = nullptr;
    if (_files.isEmpty()) {
        update();
        return;
    }
    const QString &file = _files.at(_current);
    if (ClipboardMediaHelper::isImagePath(file))
        _page = new MediaPreviewStillPage(file, MediaPreviewStillPage::Kind::image, _images, this);
    else if (ClipboardMediaHelper::isVideoPath(file))
        _page = new VideoPreviewWidget(file, this);
    else
        _page = new MediaPreviewStillPage(file, MediaPreviewStillPage::Kind::document, _images, this);
    _page->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    _page->show();
    update();
}

void MediaPreviewPager::resizeEvent(QResizeEvent *)
{
    // During a slide only the size may change: setting the full geometry would throw away the x
    // offset the animation has given the page.
    if (_page && _slide->state() != QAbstractAnimation::Running)
        _page->setGeometry(rect());
    else if (_page)
        _page->resize(size());
}

void MediaPreviewPager::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(shape, QColor::fromRgba(_dark ? kDarkBackground : kLightBackground));
    if (!_leaving.isNull()) {
        p.setClipPath(shape);
        p.drawPixmap(QPointF(-_progress * _direction * width(), 0), _leaving);
    }
}

void MediaPreviewPager::mousePressEvent(QMouseEvent *event)
{
    _pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MediaPreviewPager::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts only after a press seen here, and each press is used once.
    if (_pressAt) {
        const int travel = event->position().toPoint().x() - _pressAt->x();
        _pressAt.reset();
        // Dragging left goes forward: from x = 200 to 150 is -50, past the 48 px threshold, so the
        // next page; 47 px either way stays put.
        const int target = travel <= -kSwipeDistance ? _current + 1 : travel >= kSwipeDistance ? _current - 1 : _current;
        if (target != _current && target >= 0 && target < _files.size()) {
            // The page is turned before the signal, so receivers already see the new current().
            // setCurrent() itself emits nothing, so a turn made from outside is not reported back.
            setCurrent(target, true);
            Q_EMIT pageTurned(target);
        }
    }
    QWidget::mouseReleaseEvent(event);
}
