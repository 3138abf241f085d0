#pragma once

#include <QImage>
#include <QString>

// Where the files packaged with the program lie: "assets/" beside the executable in a build
// tree, the program's data folder (<prefix>/share/corvessa) once installed under <prefix>/bin.
// `relative` is a path inside that folder, e.g. "icons/gold_no_text/256x256.png".
[[nodiscard]] QString packagedAssetPath(const QString &relative);

// The PNG file at `path` (a packaged one, from packagedAssetPath()), read by Qt's own PNG reader
// alone: a plain QImage or QPixmap load first asks every image format plugin whether it reads the
// file, which maps each plugin and libjpeg before the first frame. Null when it cannot be read.
[[nodiscard]] QImage readPackagedPng(const QString &path);
