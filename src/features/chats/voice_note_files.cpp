/*
 * Formats a recording's length and settles the name its file is sent under; the file may be
 * renamed, but its content is never converted.
 */
#include "features/chats/voice_note_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace VoiceNoteFiles {

QString formatDuration(qint64 seconds)
{
    // A negative length shows as "00:00".
    const qint64 s = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace VoiceNoteFiles

QString normalizeRecordedAudioPath(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    // QFile::rename does not overwrite, so an existing target also counts as a failed move and
    // `path` is returned.
    const auto moveTo = [&path](const QString &target) { return QFile::rename(path, target) ? target : path; };
    // Cuts the four characters of the ending: "a.MP4" becomes "a.m4a".
    if (path.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        return moveTo(path.left(path.size() - 4) + QStringLiteral(".m4a"));
    static const QStringList kKept{QStringLiteral(".m4a"), QStringLiteral(".aac"), QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".ogg")};
    for (const QString &ending : kKept)
        if (path.endsWith(ending, Qt::CaseInsensitive))
            return path;
    return moveTo(path + QStringLiteral(".m4a"));
}
