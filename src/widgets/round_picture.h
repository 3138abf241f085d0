#pragma once

#include <QImage>
#include <QString>

// The picture in the local file `path`, turned upright, covering a `size` square and cropped to a
// circle; a null image when it cannot be read. Decodes the file: call it away from the UI thread.
[[nodiscard]] QImage roundPictureOfFile(const QString &path, int size);
