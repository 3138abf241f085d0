#pragma once

#include "core/models/message.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

class ImageLoader;

// The photos or videos of the shared-media screen as a list model: one row per file.
class MediaGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AttachmentRole = Qt::UserRole + 1 };
    explicit MediaGridModel(QList<MessageAttachment> files, QObject *parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] const MessageAttachment &file(int row) const { return _files.at(row); }

private:
    QList<MessageAttachment> _files;
};

// Paints one square cell: the picture covering it with rounded corners, a box with a small ring
// while it loads and a broken picture when it fails; a video cell shows its poster (or a camera
// on dark grey) under a play circle. Pictures are asked for at the cell's size and never
// decoded while painting.
class MediaGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MediaGridDelegate(ImageLoader *images, bool videos, bool dark, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setCellSize(int side) { _side = side; }
    // The source a cell shows; empty for a video without a poster.
    [[nodiscard]] QString sourceOf(const MessageAttachment &file) const;

private:
    QPointer<ImageLoader> _images;
    bool _videos;
    bool _dark;
    int _side = 100;
};

// Four square columns with 4 px between the cells and around the grid; a click on a cell is
// `fileClicked`. The cells follow the width.
class MediaGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kGap = 4;
    MediaGridView(ImageLoader *images, QList<MessageAttachment> files, bool videos, bool dark, QWidget *parent = nullptr);
    [[nodiscard]] MediaGridModel *gridModel() const { return _model; }
    [[nodiscard]] int cellSide() const { return _side; }
    // The cell of `row` in viewport coordinates.
    [[nodiscard]] QRect cellRect(int row) const { return visualRect(_model->index(row)); }

Q_SIGNALS:
    void fileClicked(const MessageAttachment &file);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitCells();

    MediaGridModel *_model;
    MediaGridDelegate *_delegate;
    int _side = 100;
};
