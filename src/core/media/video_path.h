#pragma once

#include <QString>

// True when the file name's extension, in any letter case, is one of the video kinds the
// program re-encodes and uploads with the long video time-outs (.mp4 .mov .avi .mkv .webm .m4v
// .hevc). Either path separator is accepted.
[[nodiscard]] bool isVideoPath(const QString &path);
