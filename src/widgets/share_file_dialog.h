#pragma once

#include "platform/share/share_service.h"

class CentredModal;
class DesktopPortal;
class FileManager;
class UrlOpener;

// The services the file share dialog hands the file to; they must outlive the dialog.
struct FileShareHandlers {
    DesktopPortal &portal;
    UrlOpener &urlOpener;
    FileManager &fileManager;
};

// The small dialog that shares a file on Linux, over the window of `context`:
//   "Copy file"      the file (and for a picture the picture itself) on the clipboard;
//   "Copy link"      the web address, when there is one;
//   "Open with…"     the portal's chooser of programs, else the file's default program;
//   "Send by e-mail" a mail with the file attached through the portal, else a mailto: link
//                    with the web address;
//   "Show in folder" the file selected in the file manager, else its folder.
// Every row closes the dialog first.
CentredModal *openFileShareDialog(QWidget *context, const SharedFile &file, FileShareHandlers handlers);
