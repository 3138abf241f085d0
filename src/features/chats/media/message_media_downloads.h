#pragma once

#include "core/models/message.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class DownloadPathService;

// How a "Download all" run ended: how many of the attachments are saved (fresh or from before)
// and the last file saved, the one the toast reveals.
struct MessageMediaDownloadResult {
    int handled = 0;
    int total = 0;
    std::optional<QString> lastSavedPath;
};

// The name a "Download all" saves an attachment under: the sender's name for it cut to its last
// path component (by either separator); without a name, or when that leaves nothing, "." or
// "..", "corvessa_" + the attachment id + the kind's extension (".jpg", ".mp4", ".m4a", none).
[[nodiscard]] QString messageMediaFileName(const MessageAttachment &attachment);

// Saves a message's attachments one after another into the download folder with a plain HTTP
// client of its own for each run (no API base, no bearer token: the files are public storage
// links). A file already saved (remembered and still on disk) is not fetched again; each fresh
// file takes a free name that stays inside the folder and is remembered under the attachment's
// URL, as the document tiles and the media viewer do.
//
// A failure (folder, download, preferences) ends the run at once and is thrown; what was saved
// before stays saved and remembered. UI thread only; `paths` must outlive it.
class MessageMediaDownloads {
public:
    MessageMediaDownloads(DownloadPathService &paths, QString folder) : _paths(paths), _folder(std::move(folder)) {}

    [[nodiscard]] const QString &folder() const { return _folder; }
    [[nodiscard]] QCoro::Task<MessageMediaDownloadResult> download(QList<MessageAttachment> attachments);

private:
    DownloadPathService &_paths;
    QString _folder;
};

// The documents folder's "Downloads/Corvessa", the document tiles' folder.
extern const Provider<MessageMediaDownloads> messageMediaDownloadsProvider;
