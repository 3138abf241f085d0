#pragma once

#include "platform/share/share_service.h"

class DesktopPortal;
class FileManager;
class UrlOpener;

// Sharing on Linux: a small dialog over the window. A text is shown with offers to copy it or
// to start a mail with it (a mailto: link with the subject); a file gets the file share dialog
// (share_file_dialog.h). The handlers must outlive the service.
class DialogShareService final : public ShareService {
public:
    DialogShareService(UrlOpener &urlOpener, FileManager &fileManager, DesktopPortal &portal)
        : _urlOpener(urlOpener), _fileManager(fileManager), _portal(portal)
    {
    }
    void shareText(QWidget *context, const QString &text, const QString &subject) override;
    void shareFile(QWidget *context, const SharedFile &file) override;

private:
    UrlOpener &_urlOpener;
    FileManager &_fileManager;
    DesktopPortal &_portal;
};
