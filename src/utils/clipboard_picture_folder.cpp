/*
 * Stores bytes in a new, uniquely named file inside a folder restricted to its owner. The folder
 * is created and restricted before the file is opened, so content is never written ahead of that
 * step.
 */
#include "utils/clipboard_picture_folder.h"

#include "core/async/exceptions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

QString ClipboardPictureFolder::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/clipboard");
}

QString ClipboardPictureFolder::write(const QByteArray &bytes, const QString &extension) const
{
    if (!QDir().mkpath(_path))
        throw CorvessaException(QStringLiteral("cannot create ") + _path);
    // Made private every time: the folder may predate us or have been loosened since.
    if (!QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw CorvessaException(QStringLiteral("cannot restrict ") + _path);
    QTemporaryFile file(_path + QStringLiteral("/corvessa_clipboard_XXXXXXXXXXXX") + extension);
    // Without this the file would be deleted when the QTemporaryFile goes out of scope, and the
    // returned path would point at nothing.
    file.setAutoRemove(false);
    if (!file.open())
        throw CorvessaException(file.errorString());
    // Writes are buffered, so a full disk may show only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read before remove(), which can change the stored error.
        const QString error = file.errorString();
        file.remove();
        throw CorvessaException(error);
    }
    return QFileInfo(file.fileName()).absoluteFilePath();
}
