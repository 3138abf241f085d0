/*
 * Starts the download of a message's media from a widget's context without making the caller wait:
 * the class binds two services to the free function of the same name and hands its task to
 * launchGuarded. Both services are held by reference, so they must outlive the downloader.
 */
#include "features/chats/ui/message_actions/message_media_downloader.h"

#include "core/async/launch.h"
#include "features/chats/media/message_media_downloads.h"
#include "features/chats/ui/history_actions/message_media_download_action.h"
#include "utils/desktop_file_actions.h"

#include <QPointer>
#include <QWidget>

namespace {

class ProgramMessageMediaDownloader final : public MessageMediaDownloader {
public:
    ProgramMessageMediaDownloader(MessageMediaDownloads &downloads, DesktopFileActions &fileActions) : _downloads(downloads), _fileActions(fileActions) {}

    void downloadMessageMedia(QWidget *context, QList<MessageAttachment> attachments) override
    {
        // The leading :: picks the free function; without it the name would find this member.
        launchGuarded(::downloadMessageMedia(&_downloads, &_fileActions, QPointer<QWidget>(context), std::move(attachments)),
                      QStringLiteral("message menu: download"));
    }

private:
    MessageMediaDownloads &_downloads;
    DesktopFileActions &_fileActions;
};

} // namespace

std::unique_ptr<MessageMediaDownloader> makeMessageMediaDownloader(MessageMediaDownloads &downloads, DesktopFileActions &fileActions)
{
    return std::make_unique<ProgramMessageMediaDownloader>(downloads, fileActions);
}
