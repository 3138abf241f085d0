#pragma once

#include "platform/media_room/livekit/livekit_media_room.h"

#include <QElapsedTimer>

#include <algorithm>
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
    // The pitch in Hz of the longest steady stretch of `samples`: the upward zero crossings
    // (placed between two samples by their values) of a run of waves whose lengths each lie
    // within a tenth of the typical wave's. A stream heard on a busy machine has gaps that the
    // decoder filled (silence, or a guess that breaks the wave's rhythm), and a count over the
    // whole would read them as a change of pitch; between them the tone is as it was sent. 0
    // when no stretch lasts kSteadyMs: a tone in pieces is no tone.
    [[nodiscard]] static double pitch(const QByteArray &samples)
    {
        const QList<double> crossings = upwardCrossings(samples);
        if (crossings.size() < 3)
            return 0;
        QList<double> waves;
        waves.reserve(crossings.size() - 1);
        for (qsizetype i = 1; i < crossings.size(); ++i)
            waves.append(crossings[i] - crossings[i - 1]);
        QList<double> sorted = waves;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double typical = sorted[sorted.size() / 2];
        // The longest run of waves of the typical length, as [first, last) indices of `waves`.
        qsizetype bestFirst = 0;
        qsizetype bestLast = 0;
        for (qsizetype first = 0; first < waves.size();) {
            qsizetype last = first;
            while (last < waves.size() && std::abs(waves[last] - typical) <= typical / 10)
                ++last;
            if (last - first > bestLast - bestFirst) {
                bestFirst = first;
                bestLast = last;
            }
            first = std::max(first + 1, last);
        }
        const double span = crossings[bestLast] - crossings[bestFirst];
        if (span * 1000 < double(kSteadyMs) * kSampleRate)
            return 0;
        return double(bestLast - bestFirst) * kSampleRate / span;
    }

    // The shortest stretch pitch() reads a tone from.
    static constexpr int kSteadyMs = 100;

private:
    // Where the wave passes zero going up, in samples from the start, once it has been below a
    // fifth of its level since the last crossing: noise about zero (a decoder's near-silent fill
    // among it) makes no crossings of its own.
    [[nodiscard]] static QList<double> upwardCrossings(const QByteArray &samples)
    {
        const auto *pcm = reinterpret_cast<const qint16 *>(samples.constData());
        const qsizetype n = samples.size() / 2;
        const double floor = rms(samples) * 32768.0 / 5;
        QList<double> out;
        bool below = false;
        for (qsizetype i = 1; i < n; ++i) {
            below = below || pcm[i - 1] < -floor;
            if (below && pcm[i - 1] < 0 && pcm[i] >= 0) {
                out.append(double(i - 1) + double(-pcm[i - 1]) / double(pcm[i] - pcm[i - 1]));
                below = false;
            }
        }
        return out;
    }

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
