#pragma once

#include "core/models/message_attachment_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class DesktopFileActions;
class DownloadPathService;
class ImageLoader;
class MediaFileFetcher;
class ProviderContainer;
class ShareService;

// What the media viewer loads pictures with and hands files to. The services must outlive
// every viewer (they live in the provider container); a download still running when its viewer
// closes finishes with them, silently.
struct MediaViewerServices {
    ImageLoader *images = nullptr;
    DownloadPathService *paths = nullptr;
    DesktopFileActions *fileActions = nullptr;
    ShareService *share = nullptr;
    MediaFileFetcher *fetcher = nullptr;
    QString downloadsFolder;   // the documents folder's "Downloads/Corvessa"
    QString temporaryFolder;   // where each share gets a private folder of its own
};

// The viewer's services as the program provides them (composed in src/app).
[[nodiscard]] MediaViewerServices mediaViewerServicesFrom(ProviderContainer &container);

// The file actions of the media viewer on its current item: saving it (once, as a new copy, or
// the message's whole album), showing the saved copy, sharing, copying a picture and its
// details. Each ends in at most one toast, shown only while the viewer is; one download at a
// time. UI thread only.
class MediaViewerActions : public QObject {
    Q_OBJECT
public:
    // `viewer` hosts dialogs and toasts; `isShown` says whether it still does; `current` is the
    // item on screen.
    MediaViewerActions(QWidget *viewer, MediaViewerServices services, std::function<bool()> isShown, std::function<GalleryMediaItem()> current);

    [[nodiscard]] bool isDownloading() const { return _isDownloading; }

    // A saved copy that still exists asks first ("Show in folder", "Download again", "Cancel").
    void downloadCurrentMedia();
    // Every attachment not saved yet, in order; "Downloaded <n> of <total>".
    void downloadAlbumMedia(QList<MessageAttachment> attachments);
    void copyCurrentImageToClipboard();
    void shareCurrentMedia();
    void showMediaInfo();
    // The saved copy in the file manager, or "Download this file first".
    void revealCurrentDownload();

    // The saved copy of the attachment, when it is remembered and still exists; a remembered
    // path whose file is gone is forgotten. None on any failure.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> existingDownloadPath(DownloadPathService *paths, MessageAttachment attachment);

Q_SIGNALS:
    void downloadingChanged(bool downloading);

private:
    QCoro::Task<> downloadCurrent(bool forceNewCopy);
    QCoro::Task<> downloadAlbum(QList<MessageAttachment> attachments);
    QCoro::Task<> copyImage(GalleryMediaItem item);
    QCoro::Task<> share(GalleryMediaItem item);
    QCoro::Task<> reveal(MessageAttachment attachment);
    // "again", "reveal" or none.
    QCoro::Task<std::optional<QString>> promptAlreadyDownloaded(bool video);
    void setDownloading(bool downloading);
    [[nodiscard]] bool shown() const;
    void revealLater(const QString &path);

    QPointer<QWidget> _viewer;
    MediaViewerServices _services;
    std::function<bool()> _isShown;
    std::function<GalleryMediaItem()> _current;
    bool _isDownloading = false;
};
