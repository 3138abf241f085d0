#pragma once

#include "core/providers/provider_container.h"
#include "utils/clipboard_picture_folder.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class FileManager;
class QNetworkAccessManager;
class UrlOpener;

// File actions of the download flows: show a saved file in the file manager, pick a free name
// for a fresh copy, copy a picture from the network to the clipboard. UI thread only; the file
// manager and the URL opener must outlive the object.
class DesktopFileActions {
public:
    DesktopFileActions(FileManager &fileManager, UrlOpener &urlOpener, ClipboardPictureFolder pictures = ClipboardPictureFolder());
    ~DesktopFileActions();

    // False at once when no file exists at `path`. Otherwise asks the file manager to show the
    // file selected; when none answers ("revealInFileManager failed: " and the reason), opens the
    // file's folder instead. True when either took the request.
    [[nodiscard]] QCoro::Task<bool> revealInFileManager(QString path);

    // `path` when nothing exists there; else the first free "<base> (n)<ext>" for n = 1..999 in
    // the same folder, else "<base> (<ms since epoch>)<ext>". The extension starts at the last
    // dot of the name unless that dot leads the name (".env" is all base). Joins with "/".
    [[nodiscard]] static QString uniqueDownloadPath(const QString &path);

    // Fetches the picture with a plain HTTP client (no API base URL, no bearer token) and puts it
    // on the clipboard both as a picture and as a file (for a paste into a folder). False, with
    // one log line, when the URL is empty or the fetch, the picture or the file fails.
    [[nodiscard]] QCoro::Task<bool> copyNetworkImageToClipboard(QString url);

    // ".png", ".webp", ".gif" or ".jpg" by the content type; else the URL's own picture ending
    // (query ignored, ".jpeg" given as ".jpg"); else ".png".
    [[nodiscard]] static QString guessImageExtension(const QString &url, const std::optional<QString> &contentType);

private:
    FileManager &_fileManager;
    UrlOpener &_urlOpener;
    ClipboardPictureFolder _pictures;
    std::unique_ptr<QNetworkAccessManager> _network;
};

extern const Provider<DesktopFileActions> desktopFileActionsProvider;
