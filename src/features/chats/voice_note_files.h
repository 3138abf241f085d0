#pragma once

#include <QString>

// The files of recorded voice notes.
namespace VoiceNoteFiles {

// A smaller (or missing) recording holds no usable sound.
constexpr qint64 kMinimumBytes = 512;

// Seconds as MM:SS, the minutes within the hour: 7 s "00:07", 90 s "01:30", 3605 s "00:05".
[[nodiscard]] QString formatDuration(qint64 seconds);

} // namespace VoiceNoteFiles

// The path a recording is sent from: a missing file is returned as it is; ".mp4" becomes
// ".m4a"; ".m4a", ".aac", ".mp3", ".wav" and ".ogg" (any case) stay; anything else gets ".m4a"
// appended. The file is moved when its name changes (a failed move keeps the old path).
[[nodiscard]] QString normalizeRecordedAudioPath(const QString &path);
