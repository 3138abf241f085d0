/*
 * Draws a list of attachments as a scrolling grid of square cells. The view owns a model that
 * holds the files and a delegate that looks them up by row and paints them. Painting uses only
 * pictures the loader already has; a missing one is requested from inside the paint, and the
 * loader's ready signal repaints the viewport so that a later paint finds it. The view works out
 * the cell side from its width and must pass the same value to the delegate and to the grid size.
 */
#include "features/media_gallery/ui/media_grid_view.h"

#include "core/media/image_loader.h"
#include "features/media_gallery/shared_media_rules.h"
#include "features/media_gallery/ui/media_glyphs.h"
#include "features/media_gallery/ui/media_viewer_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

MediaGridModel::MediaGridModel(QList<MessageAttachment> files, QObject *parent) : QAbstractListModel(parent), _files(std::move(files)) {}

int MediaGridModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a file's row, and a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(_files.size());
}

QVariant MediaGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _files.size())
        return {};
    const MessageAttachment &a = _files.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return a.originalName.value_or(QString());
    // This role carries the row number, not the attachment; file() turns the number into the
    // attachment.
    if (role == AttachmentRole)
        return QVariant::fromValue(index.row());
    return {};
}

MediaGridDelegate::MediaGridDelegate(ImageLoader *images, bool videos, bool dark, QObject *parent)
    : QStyledItemDelegate(parent), _images(images), _videos(videos), _dark(dark)
{
}

QSize MediaGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(_side, _side);
}

QString MediaGridDelegate::sourceOf(const MessageAttachment &file) const
{
    return _videos ? file.thumbnailUrl.value_or(QString()) : SharedMediaRules::photoSource(file);
}

void MediaGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, so the delegate works only on a view whose model is a MediaGridModel
    // itself, not a proxy around one.
    const auto *model = static_cast<const MediaGridModel *>(index.model());
    const MessageAttachment &file = model->file(index.row());
    // Half the gap comes off each side, so two neighbours leave 2 + 2 = 4 px between them and a
    // 100 px cell shows a 96 px picture.
    const QRect cell = option.rect.adjusted(MediaGridView::kGap / 2, MediaGridView::kGap / 2, -MediaGridView::kGap / 2, -MediaGridView::kGap / 2);
    // The clip set below must not reach the next cell, which is painted with the same painter;
    // restore() drops it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(cell), 4, 4);
    painter->setClipPath(rounded);
    const QString source = sourceOf(file);
    const QImage picture = _images && !source.isEmpty() ? _images->cached(source, cell.size()) : QImage();
    // A missing loader or an empty source counts as failed, so the request further down runs only
    // with a live loader and a real source.
    const bool failed = source.isEmpty() || !_images || _images->failed(source, cell.size());
    if (!picture.isNull()) {
        // The picture is scaled to cover the cell and the clip cuts the rest: 200x100 in a 96x96
        // cell becomes 192x96 and loses 48 px on the left and right.
        const QSize covered = picture.size().scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
        // QRect::center() rounds down, giving 47 for a 96 px cell starting at 0; the added 1 puts
        // the middle at 48.
        painter->drawImage(QRectF(cell.center().x() + 1 - covered.width() / 2.0, cell.center().y() + 1 - covered.height() / 2.0, covered.width(),
                                  covered.height()),
                           picture);
    } else if (_videos && failed) {
        painter->fillRect(cell, _dark ? QColor(0x20, 0x2C, 0x33) : QColor(0x42, 0x42, 0x42));
        MediaGlyphs::paint(*painter, MediaGlyph::videoCamera, QRectF(cell.center() - QPointF(14, 14), QSizeF(28, 28)), QColor(255, 255, 255, 138));
    } else {
        painter->fillRect(cell, _dark ? QColor(0x20, 0x2C, 0x33) : QColor(0xEE, 0xEE, 0xEE));
        if (failed) {
            MediaGlyphs::paint(*painter, MediaGlyph::brokenImage, QRectF(cell.center() - QPointF(14, 14), QSizeF(28, 28)),
                               _dark ? QColor(255, 255, 255, 97) : QColor(0x9E, 0x9E, 0x9E));
        } else {
            _images->request(source, cell.size());
            MediaViewerPaint::paintRing(*painter, QRectF(cell).center(), 20, 2, MediaViewerPaint::accent());
        }
    }
    // Painted last so that it lies over the poster, the camera box and the loading ring alike.
    if (_videos)
        MediaGlyphs::paint(*painter, MediaGlyph::playCircleOutline, QRectF(cell.center() - QPointF(18, 18), QSizeF(36, 36)), QColor(255, 255, 255, 179));
    painter->restore();
}

MediaGridView::MediaGridView(ImageLoader *images, QList<MessageAttachment> files, bool videos, bool dark, QWidget *parent)
    : QListView(parent), _model(new MediaGridModel(std::move(files), this)), _delegate(new MediaGridDelegate(images, videos, dark, this))
{
    setObjectName(videos ? QStringLiteral("videoGrid") : QStringLiteral("photoGrid"));
    setModel(_model);
    setItemDelegate(_delegate);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // These 2 px and the 2 px each cell leaves free make up the 4 px around the grid.
    setViewportMargins(MediaGridView::kGap / 2, MediaGridView::kGap / 2, MediaGridView::kGap / 2, MediaGridView::kGap / 2);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { Q_EMIT fileClicked(_model->file(index.row())); });
    // Without a loader there is nothing to wait for. The viewport is the receiver because the
    // cells are painted on it, not on the view.
    if (images)
        connect(images, &ImageLoader::ready, viewport(), qOverload<>(&QWidget::update));
    fitCells();
}

void MediaGridView::fitCells()
{
    const int width = viewport()->width();
    // Division rounds down so that four cells never exceed the width: 403 px gives a side of 100
    // with 3 px left over. The lower bound of 1 keeps the side positive while the viewport is
    // narrower than four pixels.
    _side = std::max(1, width / kColumns);
    _delegate->setCellSize(_side);
    setGridSize(QSize(_side, _side));
}

void MediaGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    fitCells();
}
