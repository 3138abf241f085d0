/*
 * Carries out the media viewer's commands on the attachment on show: download, album download,
 * copy, share, details and showing the saved file in its folder. The slow ones are coroutines
 * started through launchGuarded by short plain methods. They can outlast the viewer, so they hold
 * a QPointer to this object and report a result only while the viewer is still shown. Both kinds
 * of download share one busy flag, and both record where a file was saved, which later lets a
 * download or a reveal find it again.
 */
#include "features/media_gallery/ui/media_viewer_actions.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "features/media_gallery/media_file_fetcher.h"
#include "features/media_gallery/media_viewer_rules.h"
#include "platform/share/share_service.h"
#include "services/download_path_service.h"
#include "utils/desktop_file_actions.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/snackbar_helper.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace MediaViewerRules;

namespace {
constexpr qint64 kDoneToastMs = 5000;
} // namespace

// Both callbacks belong to the viewer's state: isShown tells whether messages may still appear,
// and current is asked anew at the start of a command.
MediaViewerActions::MediaViewerActions(QWidget *viewer, MediaViewerServices services, std::function<bool()> isShown,
                                       std::function<GalleryMediaItem()> current)
    : QObject(viewer), _viewer(viewer), _services(std::move(services)), _isShown(std::move(isShown)), _current(std::move(current))
{
}

bool MediaViewerActions::shown() const
{
    // The pointer is tested first, so the callback is not run without a viewer.
    return _viewer && _isShown();
}

void MediaViewerActions::setDownloading(bool downloading)
{
    // Set before the signal, so a listener that starts another download is already turned away.
    _isDownloading = downloading;
    Q_EMIT downloadingChanged(downloading);
}

void MediaViewerActions::revealLater(const QString &path)
{
    DesktopFileActions *files = _services.fileActions;
    // The lambda captures nothing on purpose: its arguments are copied into the coroutine, while
    // captures would die with the temporary lambda at the end of this statement.
    launchGuarded([](DesktopFileActions *f, QString p) -> QCoro::Task<> { (void)co_await f->revealInFileManager(p); }(files, path),
                  QStringLiteral("Show in folder"));
}

// Gives the remembered path only if the file is still on disk. An entry whose file is gone is
// removed, and an error in the lookup or removal is logged and treated as no path, so callers see
// a plain "not downloaded". The attachment is taken by value because it must survive the awaits.
QCoro::Task<std::optional<QString>> MediaViewerActions::existingDownloadPath(DownloadPathService *paths, MessageAttachment attachment)
{
    try {
        const std::optional<QString> remembered = co_await paths->getDownloadPath(attachment.url);
        if (!remembered)
            co_return std::nullopt;
        if (QFileInfo::exists(*remembered))
            co_return remembered;
        co_await paths->removeDownloadPath(attachment.url);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error resolving download path: ") + describeException(std::current_exception());
    }
    co_return std::nullopt;
}

void MediaViewerActions::downloadCurrentMedia()
{
    launchGuarded(downloadCurrent(false), QStringLiteral("Media download"));
}

// Looks for an earlier copy first, unless forceNewCopy is set, and asks what to do with it. Then
// it fetches the file, records its path and shows the outcome. A call while another download runs
// does nothing.
QCoro::Task<> MediaViewerActions::downloadCurrent(bool forceNewCopy)
{
    if (_isDownloading)
        co_return;
    QPointer<MediaViewerActions> self(this);
    const MediaViewerServices services = _services;
    // Taken once, because the user may turn to another page during the awaits and the rest must
    // still concern this file.
    const GalleryMediaItem item = _current();
    const MessageAttachment attachment = item.attachment;
    if (!forceNewCopy) {
        const std::optional<QString> existing = co_await existingDownloadPath(services.paths, attachment);
        if (existing) {
            if (!self || !self->shown())
                co_return;
            const std::optional<QString> choice = co_await self->promptAlreadyDownloaded(isVideo(attachment));
            // No choice means the question was closed or cancelled, which ends the command without
            // a message.
            if (!self || !self->shown() || !choice)
                co_return;
            // The other answer, "again", falls through to the download below and saves a further
            // copy.
            if (*choice == u"reveal") {
                const bool revealed = co_await services.fileActions->revealInFileManager(*existing);
                if (!revealed && self && self->shown())
                    SnackbarHelper::showError(self->_viewer, QStringLiteral("Could not open folder"));
                co_return;
            }
            // A second download may have started while the question was open.
            if (self->_isDownloading)
                co_return;
        }
    }
    setDownloading(true);
    std::optional<QString> failure;
    QString path;
    try {
        // mkpath() also succeeds when the folder already exists, so only a real failure throws.
        if (!QDir().mkpath(services.downloadsFolder))
            throw CorvessaException(QStringLiteral("Cannot create the folder ") + services.downloadsFolder);
        path = DesktopFileActions::uniqueDownloadPath(services.downloadsFolder + u'/' + fileNameFor(attachment, QStringLiteral("corvessa_")));
        // Named before the await: GCC 12 destroys the temporaries of a co_await expression twice.
        QCoro::Task<> fetching = services.fetcher->download(mediaSource(attachment), path);
        co_await std::move(fetching);
    } catch (...) {
        // The error is kept as text and shown later, after the check that this object still
        // exists. The handler also lets the code reach the end, where the busy flag is cleared.
        failure = describeException(std::current_exception());
    }
    // The path is recorded only after a complete download, so a failed one leaves no entry behind.
    if (!failure) {
        try {
            co_await services.paths->saveDownloadPath(attachment.url, path);
        } catch (...) {
            // The file is saved; only the shortcut to it next time is lost.
        }
    }
    if (!self)
        co_return;
    // A viewer that is no longer shown gets no message, but the busy flag is still cleared below.
    if (self->shown()) {
        if (failure) {
            SnackbarHelper::showError(self->_viewer, QStringLiteral("Failed to download: ") + *failure);
        } else {
            // The toast's button can be pressed after this coroutine has ended, so its handler
            // holds its own guarded pointer and a copy of the path.
            SnackbarHelper::showSuccess(self->_viewer, QStringLiteral("Downloaded ") + baseName(path),
                                        ToastAction{QStringLiteral("Show in folder"), std::nullopt,
                                                    [guard = self, path] {
                                                        if (guard)
                                                            guard->revealLater(path);
                                                    }},
                                        kDoneToastMs);
        }
    }
    self->setDownloading(false);
}

void MediaViewerActions::downloadAlbumMedia(QList<MessageAttachment> attachments)
{
    launchGuarded(downloadAlbum(std::move(attachments)), QStringLiteral("Album download"));
}

// Fetches the files one after another under a single busy flag. The first error ends the run, but
// files saved before it stay recorded: if the third of five fails, a new run counts the first two
// as done, provided they are still on disk, and goes on with the third.
QCoro::Task<> MediaViewerActions::downloadAlbum(QList<MessageAttachment> attachments)
{
    if (_isDownloading || attachments.isEmpty())
        co_return;
    QPointer<MediaViewerActions> self(this);
    const MediaViewerServices services = _services;
    // Set before the first await, so a download started in the meantime finds the flag and
    // returns.
    setDownloading(true);
    std::optional<QString> lastPath;
    int saved = 0;
    std::optional<QString> failure;
    try {
        if (!QDir().mkpath(services.downloadsFolder))
            throw CorvessaException(QStringLiteral("Cannot create the folder ") + services.downloadsFolder);
        for (const MessageAttachment &a : attachments) {
            const std::optional<QString> remembered = co_await services.paths->getDownloadPath(a.url);
            if (remembered && QFileInfo::exists(*remembered)) {
                // A file already on disk counts as saved: an album of three with one present
                // fetches two and reports "Downloaded 3 of 3".
                lastPath = remembered;
                ++saved;
                continue;
            }
            const QString path = DesktopFileActions::uniqueDownloadPath(services.downloadsFolder + u'/' + fileNameFor(a, QStringLiteral("corvessa_")));
            QCoro::Task<> fetching = services.fetcher->download(mediaSource(a), path);
            co_await std::move(fetching);
            // An error here lands in the same handler and ends the album, whereas
            // downloadCurrent() ignores a path it could not record.
            co_await services.paths->saveDownloadPath(a.url, path);
            lastPath = path;
            ++saved;
        }
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    if (self->shown()) {
        if (failure) {
            SnackbarHelper::showError(self->_viewer, QStringLiteral("Failed to download: ") + *failure);
        } else {
            std::optional<ToastAction> action;
            // Points at the last file handled, whether fetched now or found on disk.
            if (lastPath) {
                action = ToastAction{QStringLiteral("Show in folder"), std::nullopt, [guard = self, path = *lastPath] {
                                         if (guard)
                                             guard->revealLater(path);
                                     }};
            }
            SnackbarHelper::showSuccess(self->_viewer, QStringLiteral("Downloaded %1 of %2").arg(saved).arg(attachments.size()), action, kDoneToastMs);
        }
    }
    self->setDownloading(false);
}

// Asks what to do about a file that is already saved. The result is "reveal", "again" or nothing,
// and downloadCurrent() compares these exact words, so they must change together.
QCoro::Task<std::optional<QString>> MediaViewerActions::promptAlreadyDownloaded(bool video)
{
    auto *card = new DesktopAlertCard((video ? QStringLiteral("Video") : QStringLiteral("Image")) + QStringLiteral(" already downloaded"));
    card->setObjectName(QStringLiteral("alreadyDownloadedDialog"));
    card->addText(QStringLiteral("This file is already saved on your computer. You can open its folder or download another copy."));
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *reveal = card->addButton(QStringLiteral("Show in folder"), false);
    QPushButton *again = card->addButton(QStringLiteral("Download again"), true);
    CentredModal *modal = CentredModal::open(_viewer, card);
    connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    connect(reveal, &QPushButton::clicked, modal, [modal] { modal->finishWith(QStringLiteral("reveal")); });
    connect(again, &QPushButton::clicked, modal, [modal] { modal->finishWith(QStringLiteral("again")); });
    // Suspends here until the modal answers. An invalid value means it closed without a choice.
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

void MediaViewerActions::copyCurrentImageToClipboard()
{
    const GalleryMediaItem item = _current();
    // Videos stop here with a hint, so copyImage() is started only for images.
    if (isVideo(item.attachment)) {
        if (shown())
            SnackbarHelper::showInfo(_viewer, QStringLiteral("Copy works for images"));
        return;
    }
    launchGuarded(copyImage(item), QStringLiteral("Copy image"));
}

// The item is passed by value so that it stays valid in the coroutine after the caller has
// returned.
QCoro::Task<> MediaViewerActions::copyImage(GalleryMediaItem item)
{
    QPointer<MediaViewerActions> self(this);
    QCoro::Task<bool> copying = _services.fileActions->copyNetworkImageToClipboard(mediaSource(item.attachment));
    const bool copied = co_await std::move(copying);
    if (!self || !self->shown())
        co_return;
    if (copied)
        SnackbarHelper::showSuccess(self->_viewer, QStringLiteral("Image copied to clipboard"));
    else
        SnackbarHelper::showError(self->_viewer, QStringLiteral("Could not copy image"));
}

void MediaViewerActions::shareCurrentMedia()
{
    launchGuarded(share(_current()), QStringLiteral("Share media"));
}

// Fetches the file into a temporary folder and shares it from there. If any of that throws, it
// falls back to sharing the attachment's URL as text, and only when this is impossible too does it
// show an error.
QCoro::Task<> MediaViewerActions::share(GalleryMediaItem item)
{
    QPointer<MediaViewerActions> self(this);
    const MediaViewerServices services = _services;
    // The reference stays valid across the awaits because item is a by-value parameter kept in the
    // coroutine's own frame.
    const MessageAttachment &a = item.attachment;
    std::optional<QString> firstError;
    try {
        // Each share gets a folder of its own that only this user can read, under a name nobody
        // can guess, so the copy keeps its plain file name.
        QTemporaryDir folder(services.temporaryFolder + QStringLiteral("/corvessa-share-XXXXXX"));
        if (!folder.isValid())
            throw CorvessaException(QStringLiteral("Cannot make a folder for the shared file: ") + folder.errorString());
        // The folder object dies at the end of this block, and with automatic removal it would
        // take the file along while the receiving program may still need it.
        folder.setAutoRemove(false);
        const QString path = folder.filePath(fileNameFor(a, QStringLiteral("share_")));
        QCoro::Task<> fetching = services.fetcher->download(mediaSource(a), path);
        co_await std::move(fetching);
        // If the viewer has gone away during the download, the file is not shared at all.
        if (!self || !self->shown())
            co_return;
        services.share->shareFile(self->_viewer, SharedFile{path, a.mimeType, a.originalName.value_or(QString()), a.url});
        co_return;
    } catch (...) {
        firstError = describeException(std::current_exception());
    }
    if (!self || !self->shown())
        co_return;
    // Without a URL there is nothing to fall back on, and the first error is shown directly.
    if (!a.url.isEmpty()) {
        try {
            services.share->shareText(self->_viewer, a.url, a.originalName.value_or(QString()));
            co_return;
        } catch (...) {
            // The first failure is the one worth telling.
        }
    }
    // Reached only after the handler above has filled firstError, since the try block otherwise
    // returns, so reading it is valid.
    SnackbarHelper::showError(self->_viewer, QStringLiteral("Failed to share: ") + *firstError);
}

void MediaViewerActions::showMediaInfo()
{
    auto *card = new DesktopAlertCard(QStringLiteral("Media info"));
    card->setObjectName(QStringLiteral("mediaInfoDialog"));
    card->setMinimumWidth(320);
    bool first = true;
    for (const QString &line : mediaInfoLines(_current())) {
        auto *label = new QLabel(line);
        label->setObjectName(QStringLiteral("mediaInfoLine"));
        // Plain text keeps a file name such as "<b>x</b>.png" literal instead of letting the label
        // read it as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        card->addWidget(label, first ? 0 : 8);
        first = false;
    }
    QPushButton *close = card->addButton(QStringLiteral("Close"), true);
    CentredModal *modal = CentredModal::open(_viewer, card);
    connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
}

void MediaViewerActions::revealCurrentDownload()
{
    launchGuarded(reveal(_current().attachment), QStringLiteral("Show in folder"));
}

// Opens the folder of an earlier download, or asks for a download first if no saved file is found.
// Once a path is found the folder opens even if the viewer has closed meanwhile.
QCoro::Task<> MediaViewerActions::reveal(MessageAttachment attachment)
{
    QPointer<MediaViewerActions> self(this);
    // A copy, because the last call needs the services after an await, when this object may no
    // longer exist.
    const MediaViewerServices services = _services;
    const std::optional<QString> path = co_await existingDownloadPath(services.paths, attachment);
    if (!path) {
        if (self && self->shown())
            SnackbarHelper::showInfo(self->_viewer, QStringLiteral("Download this file first"));
        co_return;
    }
    (void)co_await services.fileActions->revealInFileManager(*path);
}
