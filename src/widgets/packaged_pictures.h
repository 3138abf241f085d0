#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The packaged pictures of the shell's chrome (logos, rail icons), read and shaped once per process
// off the UI thread: `make` (a readPackagedPng() of the file, then scaled or tinted) runs on a worker
// and its picture is kept under `key`; a file that cannot be read is kept as a null picture, so it
// is tried once. UI thread only.
namespace PackagedPictures {

// The picture kept under `key` (null when it could not be read), or none while it is being made:
// then it is started unless it already runs, and `ready` gets it on the UI thread once it is kept,
// unless `context` went first. Cheap enough to call from paint.
[[nodiscard]] std::optional<QImage> picture(const QString &key, const std::function<QImage()> &make, QObject *context,
                                            std::function<void(const QImage &)> ready);

// The picture kept under `key`, made here and now when it is not kept yet: for painters that have
// nothing to repaint later (a picture drawn once into a pixmap).
[[nodiscard]] QImage pictureNow(const QString &key, const std::function<QImage()> &make);

// The program's logo `pixels` square (the size it is drawn at in device pixels), made from the
// packaged size nearest above it (32, 64, 128 or 256 px), so a small logo is not decoded from the
// largest file. Null when it cannot be read. Any thread: a `make` for picture().
[[nodiscard]] QImage scaledLogo(int pixels);

// scaledLogo(), made here and now the first time and kept per size.
[[nodiscard]] QImage appLogo(int pixels);

} // namespace PackagedPictures
