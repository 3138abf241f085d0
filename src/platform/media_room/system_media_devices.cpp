#include "platform/media_room/system_media_devices.h"

#include <QAudioDevice>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QScreen>

QList<MediaAudioOutput> systemAudioOutputs()
{
    QList<MediaAudioOutput> outputs;
    const QAudioDevice preferred = QMediaDevices::defaultAudioOutput();
    for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
        const MediaAudioOutput output{QString::fromUtf8(device.id()), device.description()};
        if (device == preferred)
            outputs.prepend(output);
        else
            outputs.append(output);
    }
    return outputs;
}

QList<MediaScreenSource> systemScreenSources()
{
    QList<MediaScreenSource> sources;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens.at(i);
        const QString name = screen->name().trimmed().isEmpty() ? QStringLiteral("Screen %1").arg(i + 1) : screen->name().trimmed();
        sources.append(MediaScreenSource{QStringLiteral("screen:%1").arg(i),
                                         QStringLiteral("%1 (%2 × %3)").arg(name).arg(screen->size().width()).arg(screen->size().height()), false});
    }
    return sources;
}
