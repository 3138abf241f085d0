#pragma once

#include "utils/clipboard_picture_folder.h"

#include <QStringList>

// What the composers attach when the user pastes: a picture on the clipboard (written to a
// private file), else the picture and video files copied in a file manager.
namespace ClipboardMediaHelper {
// A picture wins over files; otherwise the copied files that exist and are pictures or videos,
// in clipboard order; else an empty list. Never fails: a failed step logs one line.
[[nodiscard]] QStringList readMediaFiles(const ClipboardPictureFolder &folder = ClipboardPictureFolder());
// By the ending, in any case: .jpg .jpeg .png .gif .webp .bmp .heic .heif
[[nodiscard]] bool isImagePath(const QString &path);
// By the ending, in any case: .mp4 .mov .avi .mkv .webm .m4v
[[nodiscard]] bool isVideoPath(const QString &path);
} // namespace ClipboardMediaHelper
