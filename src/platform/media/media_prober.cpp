/*
 * Learns a video's length and displayed frame size by running ffprobe once and reading the JSON it
 * prints. probe() deals with the file and the process and throws when either fails, while parse()
 * works on bytes alone and can be used without the tool. An empty answer from parse() becomes an
 * exception in probe().
 */
#include "platform/media/media_prober.h"

#include "core/async/exceptions.h"
#include "platform/media/media_tool_process.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// ffprobe writes numbers as text ("200.000000"); absent or unreadable gives NaN.
double probeNumber(const QJsonValue &value)
{
    // Stays false when the value is a JSON number, which is why the return asks isDouble() again.
    // A missing key reads as an empty string, which does not convert and so ends as NaN.
    bool ok = false;
    const double number = value.isDouble() ? value.toDouble() : value.toString().toDouble(&ok);
    return value.isDouble() || ok ? number : std::nan("");
}

// A quarter turn recorded by the camera swaps the displayed width and height.
bool probeQuarterTurn(const QJsonObject &stream)
{
    // The angle can stand in the stream's tags, as text, or in its side data, as a number. The
    // side data is read last and wins when both are there.
    int rotation = stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("rotate")).toString().toInt();
    for (const QJsonValue side : stream.value(QStringLiteral("side_data_list")).toArray())
        if (side.toObject().contains(QStringLiteral("rotation")))
            rotation = side.toObject().value(QStringLiteral("rotation")).toInt();
    // The sign does not matter, and 270 % 180 is 90 as well, so -90, 90 and 270 all swap the sides
    // while 0 and 180 do not.
    return std::abs(rotation) % 180 == 90;
}

} // namespace

std::optional<VideoProbe> FfprobeMediaProber::parse(const QByteArray &json)
{
    // Bytes that are no JSON object give an empty root, which ends below as "no video" rather than
    // as an error of its own.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QJsonObject video;
    for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            video = stream.toObject();
            break;
        }
    }
    if (video.isEmpty())
        return std::nullopt;
    // The container's length comes first; the stream's own is the fallback when that one is
    // absent, unreadable or not positive.
    double seconds = probeNumber(root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")));
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = probeNumber(video.value(QStringLiteral("duration")));
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    VideoProbe probe;
    // Rounds to the nearest millisecond: "12.3456" becomes 12346.
    probe.durationMs = std::llround(seconds * 1000.0);
    probe.frameSize = QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt());
    if (probeQuarterTurn(video))
        probe.frameSize.transpose();
    return probe;
}

QCoro::Task<VideoProbe> FfprobeMediaProber::probe(QString path)
{
    const QString program = MediaTool::require(_program);
    if (!QFileInfo(path).isFile())
        throw CorvessaException(QStringLiteral("The file does not exist"));
    // Named: g++ 12 cannot take a braced list inside a co_await.
    const QStringList arguments{QStringLiteral("-v"),          QStringLiteral("error"),        QStringLiteral("-print_format"), QStringLiteral("json"),
                                QStringLiteral("-show_format"), QStringLiteral("-show_streams"), MediaTool::fileArgument(path)};
    const MediaToolOutcome run = co_await MediaTool::run(_clock, program, arguments, kTimeLimitMs);
    if (!run.succeeded())
        throw CorvessaException(run.failureText());
    // No line callback was given to run(), so the whole output was kept and can be parsed here.
    const std::optional<VideoProbe> probe = parse(run.standardOutput);
    if (!probe)
        throw CorvessaException(QStringLiteral("The file holds no video"));
    co_return *probe;
}
