#pragma once

#include "platform/media_room/livekit/livekit_media_room.h"

#include <QElapsedTimer>

#include <cmath>

// What one side of a real media room hears from the others: the samples as they arrive (48 kHz
// mono, signed 16-bit), and when; their level and their pitch.
class HeardAudio : public QObject {
public:
    static constexpr int kSampleRate = 48000;

    explicit HeardAudio(LiveKitMediaRoom &room)
    {
        _clock.start();
        connect(&room, &LiveKitMediaRoom::remoteAudio, this, [this](const QString &, const QByteArray &samples) {
            _chunks.append({_clock.elapsed(), samples});
        });
    }
    [[nodiscard]] qint64 now() const { return _clock.elapsed(); }
    // The samples heard since `sinceMs`.
    [[nodiscard]] QByteArray since(qint64 sinceMs) const
    {
        QByteArray out;
        for (const auto &[at, samples] : _chunks)
            if (at >= sinceMs)
                out += samples;
        return out;
    }
    // The level, 0 for silence to 1 for a full-scale square wave.
    [[nodiscard]] static double rms(const QByteArray &samples)
    {
        const auto *pcm = reinterpret_cast<const qint16 *>(samples.constData());
        const qsizetype n = samples.size() / 2;
        double sum = 0;
        for (qsizetype i = 0; i < n; ++i)
            sum += double(pcm[i]) * pcm[i];
        return n == 0 ? 0 : std::sqrt(sum / double(n)) / 32768.0;
    }
    // The pitch in Hz, by upward zero crossings.
    [[nodiscard]] static double pitch(const QByteArray &samples)
    {
        const auto *pcm = reinterpret_cast<const qint16 *>(samples.constData());
        const qsizetype n = samples.size() / 2;
        int crossings = 0;
        for (qsizetype i = 1; i < n; ++i)
            if (pcm[i - 1] < 0 && pcm[i] >= 0)
                ++crossings;
        return n == 0 ? 0 : crossings / (double(n) / kSampleRate);
    }

private:
    QElapsedTimer _clock;
    QList<std::pair<qint64, QByteArray>> _chunks;
};

// The devices of a side that publishes nothing and plays nothing: it only listens and looks.
inline LiveKitMediaDevices listeningDevices()
{
    LiveKitMediaDevices devices;
    devices.audioOutput = QStringLiteral("fakesink sync=false");
    return devices;
}
