/*
 * Runs a download of message attachments as a coroutine and reports the outcome in a single toast.
 * The widget is held in a QPointer and checked after the wait, because the user may have closed it
 * meanwhile.
 */
#include "features/chats/ui/history_actions/message_media_download_action.h"

#include "core/async/launch.h"
#include "features/chats/media/message_media_downloads.h"
#include "utils/desktop_file_actions.h"
#include "utils/file_base_name.h"
#include "widgets/snackbar_helper.h"

#include <QWidget>

namespace {

constexpr qint64 kDownloadedToastMs = 5000;

} // namespace

QCoro::Task<> downloadMessageMedia(MessageMediaDownloads *downloads, DesktopFileActions *fileActions, QPointer<QWidget> context,
                                   QList<MessageAttachment> attachments)
{
    if (attachments.isEmpty())
        co_return;
    MessageMediaDownloadResult result;
    try {
        result = co_await downloads->download(attachments);
    } catch (const std::exception &e) {
        if (context)
            SnackbarHelper::showError(context, QStringLiteral("Failed to download: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!context)
        co_return;
    // A total of 1 names the saved file; with 2 handled out of 3 the text is "Downloaded 2 of 3".
    const QString message = result.total == 1
        ? QStringLiteral("Downloaded ") + (result.lastSavedPath ? fileBaseName(*result.lastSavedPath) : QStringLiteral("file"))
        : QStringLiteral("Downloaded %1 of %2").arg(result.handled).arg(result.total);
    std::optional<ToastAction> reveal;
    // Without a saved path there is nothing to reveal, and the toast has no button.
    if (result.lastSavedPath)
        reveal = ToastAction{QStringLiteral("Show in folder"), std::nullopt, [fileActions, path = *result.lastSavedPath] {
                                 // The lambda captures nothing and takes its values as parameters,
                                 // because a coroutine copies parameters into its frame but not a
                                 // lambda's captures, which would die with the temporary lambda.
                                 launchGuarded(
                                     [](DesktopFileActions *files, QString file) -> QCoro::Task<> { co_await files->revealInFileManager(file); }(
                                         fileActions, path),
                                     QStringLiteral("Show a download in its folder"));
                             }};
    SnackbarHelper::showSuccess(context, message, reveal, kDownloadedToastMs);
}
