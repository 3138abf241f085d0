/*
 * Builds paths into the packaged assets folder, looked up anew on each call, and reads PNG files
 * from given paths.
 */
#include "core/config/packaged_assets.h"

#include "corvessa_install_dirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

QString packagedAssetsFolder()
{
    const QString executableDir = QCoreApplication::applicationDirPath();
    const QString besideExecutable = executableDir + QStringLiteral("/assets");
    // A folder beside the executable wins over the installed one, which is returned without
    // checking that it exists.
    if (QFileInfo(besideExecutable).isDir())
        return besideExecutable;
    return QDir::cleanPath(executableDir + QStringLiteral("/" CORVESSA_DATA_DIR_FROM_BIN_DIR));
}

} // namespace

QString packagedAssetPath(const QString &relative)
{
    return packagedAssetsFolder() + u'/' + relative;
}

QImage readPackagedPng(const QString &path)
{
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
