/*
 * Translates the multimedia module's audio outputs and Qt's screens into the media room's own
 * types, and builds the ids for sharing.
 */
#include "platform/media_room/system_media_devices.h"

#include "platform/multimedia/multimedia.h"

#include <QGuiApplication>
#include <QScreen>

QList<MediaAudioOutput> systemAudioOutputs()
{
    QList<MediaAudioOutput> outputs;
    // Without the multimedia module the list is simply empty.
    if (MultimediaModule *module = multimedia())
        for (const MultimediaAudioOutput &output : module->audioOutputs())
            outputs.append(MediaAudioOutput{output.id, output.description});
    return outputs;
}

QList<MediaScreenSource> systemScreenSources()
{
    QList<MediaScreenSource> sources;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens.at(i);
        // The id counts from 0 but the fallback name from 1, so a nameless first screen is
        // "screen:0" with the title "Screen 1".
        const QString name = screen->name().trimmed().isEmpty() ? QStringLiteral("Screen %1").arg(i + 1) : screen->name().trimmed();
        sources.append(MediaScreenSource{QStringLiteral("screen:%1").arg(i),
                                         QStringLiteral("%1 (%2 × %3)").arg(name).arg(screen->size().width()).arg(screen->size().height()), false});
    }
    return sources;
}

// Hex without padding, as listedWindows() writes it: window 31 is "window:0x1f" in both, so the
// ids compare equal.
QString windowScreenSourceId(quintptr windowId)
{
    // As the X11 capture lists the windows of _NET_CLIENT_LIST.
    return QStringLiteral("window:0x") + QString::number(quint64(windowId), 16);
}
