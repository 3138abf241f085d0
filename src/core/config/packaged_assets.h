#pragma once

#include <QString>

// Where the files packaged with the program lie: "assets/" beside the executable in a build
// tree, the program's data folder (<prefix>/share/corvessa) once installed under <prefix>/bin.
// `relative` is a path inside that folder, e.g. "icons/gold_no_text/256x256.png".
[[nodiscard]] QString packagedAssetPath(const QString &relative);
