#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A one-byte file named `name` in `dir`, for tests that hand real files to a picker, the
// clipboard or the file manager; its path, or none when it cannot be written.
inline QString makeFile(const QTemporaryDir &dir, const QString &name)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("x");
    return file.fileName();
}
