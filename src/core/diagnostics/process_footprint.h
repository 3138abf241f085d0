#pragma once

#include <QByteArray>
#include <QFile>
#include <QSet>

// What this process holds, read from /proc: its resident memory and the shared objects it has
// mapped. Header-only and on Qt Core alone, so the empty-window reference in bench/ reads it the
// same way the program's start-up probe does without linking anything else of ours.
namespace ProcessFootprint {

// The KiB figure of the line starting with `key` in a /proc file, or -1 when it cannot tell.
inline qint64 procFigureKib(const QString &file, const QByteArray &key)
{
    QFile figures(file);
    if (!figures.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : figures.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    return -1;
}

// Resident memory in KiB: what the process touched, the clean pages of its code included.
inline qint64 residentKib()
{
    return procFigureKib(QStringLiteral("/proc/self/status"), "VmRSS:");
}

// The pages only this process has written (its heap, stacks and relocated data), in KiB: what it
// costs the machine beyond code that can be read again from disk.
inline qint64 privateDirtyKib()
{
    return procFigureKib(QStringLiteral("/proc/self/smaps_rollup"), "Private_Dirty:");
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
