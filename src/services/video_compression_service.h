#pragma once

#include <QString>

// Re-encodes large videos before upload. For now only the video test that the upload
// time-outs of the REST client depend on.
class VideoCompressionService {
public:
    // True when the file name's extension, in any letter case, is one of the video kinds the
    // service accepts (.mp4 .mov .avi .mkv .webm .m4v .hevc). Either path separator is accepted.
    static bool isVideoPath(const QString &path);
};
