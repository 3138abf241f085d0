/*
 * Makes a playable tone in memory and answers requests for files, whole or in part. A Range header
 * is parsed into inclusive first and last indexes, and these drive both the slice of the body and
 * the Content-Range line.
 */
#include "stand_media.h"

#include <QtEndian>

#include <cmath>
#include <optional>
#include <utility>

namespace {

// "bytes=first-last", "bytes=first-" or "bytes=-suffix" within `size`, as first and last index;
// none for anything else, a range that ends before it starts included (the whole file is sent then).
std::optional<std::pair<qsizetype, qsizetype>> byteRange(const QByteArray &header, qsizetype size)
{
    // Several ranges at once are not split up; a comma leads to the whole file, and so does an
    // empty file, which has no last index.
    if (!header.startsWith("bytes=") || header.contains(',') || size == 0)
        return std::nullopt;
    const QByteArray bounds = header.mid(6).trimmed();
    const qsizetype dash = bounds.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    const qsizetype first = bounds.left(dash).toLongLong(&firstOk);
    const qsizetype last = bounds.mid(dash + 1).toLongLong(&lastOk);
    // For 1000 bytes, "-200" gives 800 to 999, and "-5000" is held at 0 to 999.
    if (dash == 0 && lastOk && last > 0)
        return std::pair{std::max<qsizetype>(0, size - last), size - 1};
    if (!firstOk || first < 0 || first >= size || (lastOk && last < first))
        return std::nullopt;
    // An end past the file is cut back: "900-2000" of 1000 bytes becomes 900 to 999.
    return std::pair{first, lastOk ? std::min(last, size - 1) : size - 1};
}

} // namespace

QByteArray StandMedia::wavTone(int seconds, int frequency)
{
    constexpr int kRate = 16000;
    const int samples = kRate * seconds;
    // Two bytes per sample: one second makes 16000 samples and 32000 bytes.
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(8000 * std::sin(2 * M_PI * frequency * i / kRate)), data.data() + 2 * i);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The size counts what follows this field: 36 header bytes plus the samples, so 32036 for one
    // second.
    u32(36 + static_cast<quint32>(data.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(static_cast<quint32>(data.size()));
    return wav + data;
}

StandResponse StandMedia::fileResponse(const StandRequest &request, const QByteArray &bytes, const QByteArray &contentType)
{
    StandResponse response;
    response.body = bytes;
    response.contentType = contentType;
    response.headers.insert("Accept-Ranges", "bytes");
    const std::optional<std::pair<qsizetype, qsizetype>> range = byteRange(request.header("Range"), bytes.size());
    if (range) {
        response.status = 206;
        // Both ends are included, hence the extra 1: 900 to 999 is 100 bytes.
        response.body = bytes.mid(range->first, range->second - range->first + 1);
        response.headers.insert("Content-Range", QStringLiteral("bytes %1-%2/%3").arg(range->first).arg(range->second).arg(bytes.size()).toLatin1());
    }
    return response;
}
