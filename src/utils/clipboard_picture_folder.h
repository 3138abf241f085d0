#pragma once

#include <QByteArray>
#include <QString>

// Where pictures taken from the clipboard or copied from the network are written: a folder only
// the user can enter (0700) under the cache directory, each file with an unpredictable name
// ("corvessa_clipboard_" + random + extension, 0600). Files stay across restarts, because a
// queued offline message may still point at one.
class ClipboardPictureFolder {
public:
    explicit ClipboardPictureFolder(QString path = defaultPath()) : _path(std::move(path)) {}

    // The cache directory + "/clipboard".
    [[nodiscard]] static QString defaultPath();
    [[nodiscard]] const QString &path() const { return _path; }

    // Writes `bytes` (flushed) to a new file; `extension` includes the dot. Returns the file's
    // absolute path; throws CorvessaException when the folder or the file cannot be written.
    [[nodiscard]] QString write(const QByteArray &bytes, const QString &extension) const;

private:
    QString _path;
};
