#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QStringList>

class ImageLoader;

// The files waiting for the next send, above the composer: an 80-px row of 64-px thumbnails
// (ChatAttachmentThumb: pictures decoded off the UI thread by the image loader, other files
// their kind) from left to right in the order added, scrolling sideways, each with a remove
// button in its corner.
class ChatPendingFilesStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;

    // `images` may be null: pictures then stay plain tiles.
    explicit ChatPendingFilesStrip(bool dark, ImageLoader *images = nullptr, QWidget *parent = nullptr);

    void setFiles(const QStringList &files);
    [[nodiscard]] const QStringList &files() const { return _files; }
    // The remove button of the thumbnail at `index`, for tests and screen readers.
    [[nodiscard]] QWidget *removeButton(int index) const;

Q_SIGNALS:
    void removeRequested(int index);

private:
    bool _dark;
    QPointer<ImageLoader> _images;
    QStringList _files;
    QWidget *_row;
};
