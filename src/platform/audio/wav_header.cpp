/*
 * Writes the header's fields in order through a little-endian stream, with the four-letter tags
 * raw so they get no length prefix.
 */
#include "platform/audio/wav_header.h"

#include <QDataStream>
#include <QIODevice>

namespace WavHeader {

QByteArray make(int sampleRate, int channels, int bitsPerSample, quint32 dataBytes)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint16 blockAlign = static_cast<quint16>(channels * bitsPerSample / 8);
    out.writeRawData("RIFF", 4);
    // Counts everything after this field: 44 header bytes less the first 8.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVE", 4);
    out.writeRawData("fmt ", 4);
    // For 44100 Hz, 2 channels and 16 bits, blockAlign is 4 and the byte rate 176400.
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(sampleRate) << quint32(sampleRate * blockAlign) << blockAlign
        << quint16(bitsPerSample);
    out.writeRawData("data", 4);
    out << dataBytes;
    return header;
}

} // namespace WavHeader
