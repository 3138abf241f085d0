#include "core/media/video_path.h"

#include <QStringList>

#include <algorithm>

bool isVideoPath(const QString &path)
{
    static const QStringList kVideoExtensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("mkv"),
                                              QStringLiteral("webm"), QStringLiteral("m4v"), QStringLiteral("hevc")};
    // Only the last path component has an extension: "clips.mp4/readme" is not a video.
    const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && kVideoExtensions.contains(name.mid(dot + 1).toLower());
}
