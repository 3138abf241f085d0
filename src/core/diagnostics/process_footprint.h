#pragma once

#include <QByteArray>
#include <QFile>
#include <QSet>

// What this process holds, read from /proc: its resident memory and the shared objects it has
// mapped. Header-only and on Qt Core alone, so the empty-window reference in bench/ reads it the
// same way the program's start-up probe does without linking anything else of ours.
namespace ProcessFootprint {

// Resident memory in KiB, or -1 when /proc cannot tell.
inline qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    return -1;
}

// How many distinct shared objects (".so" files, plugins included) are mapped, or -1.
inline qsizetype mappedSharedObjects()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> objects;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.indexOf(".so", path) > 0)
            objects.insert(line.mid(path));
    }
    return objects.size();
}

} // namespace ProcessFootprint
