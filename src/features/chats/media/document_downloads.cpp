#include "features/chats/media/document_downloads.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/models/message_attachment_rules.h"
#include "platform/media/pdf_preview_renderer.h"
#include "services/download_path_service.h"
#include "utils/desktop_file_actions.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

DocumentDownloads::DocumentDownloads(ApiService &api, DownloadPathService &paths, PdfPreviewRenderer &pdf, QString folder, QObject *parent)
    : DocumentTileFiles(parent), _api(api), _paths(paths), _pdf(pdf), _folder(std::move(folder))
{
}

DocumentDownloads::~DocumentDownloads()
{
    *_alive = false;
}

void DocumentDownloads::update(const QString &tileKey, const std::function<void(DocumentTileState &)> &change)
{
    change(_states[tileKey]);
    Q_EMIT changed(tileKey);
}

void DocumentDownloads::refresh(QString tileKey, MessageAttachment attachment)
{
    // A look already under way may have seen the file before it changed: look again once it ends.
    if (_loading.contains(tileKey)) {
        _lookAgain.insert(tileKey);
        return;
    }
    _loading.insert(tileKey);
    launchGuarded(load(std::move(tileKey), std::move(attachment)), QStringLiteral("Document tile"));
}

QCoro::Task<std::optional<QString>> DocumentDownloads::resolveLocalPath(MessageAttachment attachment)
{
    try {
        const std::optional<QString> remembered = co_await _paths.getDownloadPath(attachment.url);
        if (!remembered)
            co_return std::nullopt;
        if (QFileInfo::exists(*remembered))
            co_return remembered;
        co_await _paths.removeDownloadPath(attachment.url);
    } catch (...) {
        qDebug().noquote() << "Error resolving document path: " << describeException(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> DocumentDownloads::load(QString tileKey, MessageAttachment attachment)
{
    const std::shared_ptr<bool> alive = _alive;
    const std::optional<QString> path = co_await resolveLocalPath(attachment);
    if (!*alive)
        co_return;
    std::optional<PdfPreview> preview;
    if (path && MessageAttachmentRules::isPdf(attachment)) {
        // Named before the await: GCC 12 destroys the temporaries of a co_await expression twice.
        QCoro::Task<std::optional<PdfPreview>> rendering = _pdf.renderFirstPage(*path, QSize(kPreviewWidth, kPreviewHeight));
        preview = co_await std::move(rendering);
        if (!*alive)
            co_return;
    }
    _loading.remove(tileKey);
    update(tileKey, [&](DocumentTileState &s) {
        s.loaded = true;
        s.localPath = path;
        s.pdfPreview = preview ? preview->firstPage : QImage();
        s.pdfPageCount = preview ? std::optional<int>(preview->pageCount) : std::nullopt;
    });
    if (_lookAgain.remove(tileKey))
        refresh(std::move(tileKey), std::move(attachment));
}

QCoro::Task<QString> DocumentDownloads::download(QString tileKey, MessageAttachment attachment)
{
    if (_states.value(tileKey).downloading)
        throw CorvessaException(QStringLiteral("A download is already running"));
    const std::shared_ptr<bool> alive = _alive;
    update(tileKey, [](DocumentTileState &s) {
        s.downloading = true;
        s.progress = 0;
    });
    QString target;
    std::exception_ptr failure;
    try {
        if (!QDir().mkpath(_folder))
            throw CorvessaException(QStringLiteral("Cannot create the folder ") + _folder);
        target = DesktopFileActions::uniqueDownloadPath(_folder + u'/' + MessageAttachmentRules::downloadFileName(attachment));
        QPointer<DocumentDownloads> self(this);
        ProgressCallback onProgress = [self, tileKey](qint64 received, qint64 total) {
            if (self && total > 0)
                self->update(tileKey, [&](DocumentTileState &s) { s.progress = static_cast<double>(received) / static_cast<double>(total); });
        };
        QCoro::Task<> fetching = _api.downloadFile(MessageAttachmentRules::mediaSource(attachment), target, std::move(onProgress));
        co_await std::move(fetching);
        if (*alive)
            co_await _paths.saveDownloadPath(attachment.url, target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return target;
    update(tileKey, [&](DocumentTileState &s) {
        s.downloading = false;
        s.progress = 0;
        if (!failure)
            s.localPath = target;
    });
    if (failure)
        std::rethrow_exception(failure);
    refresh(tileKey, attachment);
    co_return target;
}
