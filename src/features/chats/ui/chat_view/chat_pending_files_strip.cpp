/*
 * Shows the waiting files as a row of thumbnails that is rebuilt whenever the list differs from
 * the last one. The row's layout holds one thumbnail per file in list order, followed by a
 * stretch, so a layout index is also a file index. A click on a remove button only emits that
 * index; the owner changes the list and passes it back through setFiles().
 */
#include "features/chats/ui/chat_view/chat_pending_files_strip.h"

#include "core/media/image_loader.h"
#include "features/chats/ui/attach/chat_attachment_thumb.h"

#include <QHBoxLayout>
#include <QToolButton>

ChatPendingFilesStrip::ChatPendingFilesStrip(bool dark, ImageLoader *images, QWidget *parent)
    : QScrollArea(parent), _dark(dark), _images(images), _row(new QWidget)
{
    setObjectName(QStringLiteral("PendingFilesStrip"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The composer's ground shows through: the strip has no background of its own.
    QPalette clear = palette();
    // The row needs the transparent colour itself, since setWidget() turns its auto-fill on again.
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    for (QWidget *w : {static_cast<QWidget *>(this), viewport(), _row}) {
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }
    setWidget(_row);
    auto *layout = new QHBoxLayout(_row);
    // Each thumbnail carries its own room on the right and above (for its remove button).
    const int thumbHeight = ChatAttachmentThumb::kTile + ChatAttachmentThumb::kOverhang;
    // Centres the thumbnails vertically: a height of 72, for example, would leave (80 - 72) / 2 =
    // 4 px above and below.
    layout->setContentsMargins(4, (kHeight - thumbHeight) / 2, 4, (kHeight - thumbHeight) / 2);
    layout->setSpacing(0);
    // Stays last in the layout and pushes the thumbnails to the left.
    layout->addStretch(1);
}

void ChatPendingFilesStrip::setFiles(const QStringList &files)
{
    if (files == _files)
        return;
    _files = files;
    auto *layout = static_cast<QHBoxLayout *>(_row->layout());
    // Stops at one item, the stretch.
    while (layout->count() > 1) {
        QLayoutItem *item = layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < files.size(); ++i) {
        auto *thumb = new ChatAttachmentThumb(files[i], _dark, _images, _row);
        // The captured index stays right because any change of the list builds new thumbnails.
        connect(thumb, &ChatAttachmentThumb::removeRequested, this, [this, i] { Q_EMIT removeRequested(i); });
        layout->insertWidget(i, thumb);
    }
}

QWidget *ChatPendingFilesStrip::removeButton(int index) const
{
    // An index past the end gives no item, and the one just after the last file gives the stretch,
    // which has no widget; both return null.
    QLayoutItem *item = _row->layout()->itemAt(index);
    auto *thumb = item ? qobject_cast<ChatAttachmentThumb *>(item->widget()) : nullptr;
    return thumb && index < _files.size() ? thumb->removeButton() : nullptr;
}
