#pragma once

#include <QByteArray>

// The 44-byte RIFF header of a PCM WAV file with `dataBytes` of samples after it.
namespace WavHeader {
constexpr int kSize = 44;
[[nodiscard]] QByteArray make(int sampleRate, int channels, int bitsPerSample, quint32 dataBytes);
} // namespace WavHeader
