// The files of the chats' attachments under "/storage/chat/<name>": real media, made the first
// time each name is asked for and kept for the life of the process. The kind follows the name's
// ending: a JPEG or PNG photo, a one-page PDF, a WAV tone, and Opus (.ogg, .opus), M4A, H.264/AAC
// MP4 and VP8 WebM clips made by the ffmpeg found on PATH (404 without it). The files sent as
// attachments come back under "/storage/attachments/<id>". Answers carry their length and honour
// a byte range (players seek with them), as the service's storage does.
#include "stand_media.h"
#include "stand_server.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct MediaFile {
    QByteArray contentType;
    QByteArray bytes;
};

// A colour of its own for every name, so photos of different messages look different.
QColor colourFor(const QString &name)
{
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
    return QColor::fromHsv(static_cast<unsigned char>(hash[0]) * 359 / 255, 170, 210);
}

QByteArray photo(const QString &name, const char *format)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(colourFor(name));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 320, 640, 160), colourFor(name).darker(160));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 640, 320), Qt::AlignCenter, name);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return buffer.data();
}

// One page with a red band at the top and the name under it.
QByteArray onePagePdf(const QString &name)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    writer.setTitle(name);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(QRect(0, 0, page.width(), page.height() / 4), QColor(0xD3, 0x2F, 0x2F));
    QFont font = painter.font();
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, page.height() / 4, page.width(), page.height() / 4), Qt::AlignCenter, name);
    painter.end();
    return buffer.data();
}

// A short clip made by ffmpeg from its test sources; empty without ffmpeg or when it fails.
QByteArray ffmpegClip(const QString &extension)
{
    static QTemporaryDir folder;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty() || !folder.isValid())
        return {};
    const QStringList video{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=320x240:rate=25:duration=1")};
    const QStringList tone{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1.5")};
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    if (extension == QLatin1String("mp4"))
        args << video << tone << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
             << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest") << QStringLiteral("-movflags")
             << QStringLiteral("+faststart");
    else if (extension == QLatin1String("webm"))
        args << video << tone << QStringLiteral("-c:v") << QStringLiteral("libvpx") << QStringLiteral("-c:a") << QStringLiteral("libopus")
             << QStringLiteral("-shortest");
    else if (extension == QLatin1String("m4a"))
        args << tone << QStringLiteral("-c:a") << QStringLiteral("aac");
    else
        args << tone << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-f") << QStringLiteral("ogg");
    const QString target = folder.filePath(QStringLiteral("clip.") + extension);
    args << target;
    QProcess process;
    process.start(ffmpeg, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<MediaFile> make(const QString &name)
{
    const QString extension = name.section(u'.', -1).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return MediaFile{"image/jpeg", photo(name, "JPG")};
    if (extension == QLatin1String("png"))
        return MediaFile{"image/png", photo(name, "PNG")};
    if (extension == QLatin1String("pdf"))
        return MediaFile{"application/pdf", onePagePdf(name)};
    if (extension == QLatin1String("wav"))
        return MediaFile{"audio/wav", StandMedia::wavTone(2)};
    static const QHash<QString, QByteArray> clips{{QStringLiteral("ogg"), "audio/ogg"}, {QStringLiteral("opus"), "audio/ogg"},
                                                  {QStringLiteral("m4a"), "audio/mp4"}, {QStringLiteral("mp4"), "video/mp4"},
                                                  {QStringLiteral("webm"), "video/webm"}};
    if (!clips.contains(extension))
        return std::nullopt;
    // One clip per kind serves every name of that kind.
    static QMutex lock;
    static QHash<QString, QByteArray> made;
    const QMutexLocker locked(&lock);
    if (!made.contains(extension))
        made.insert(extension, ffmpegClip(extension));
    const QByteArray bytes = made.value(extension);
    if (bytes.isEmpty())
        return std::nullopt;
    return MediaFile{clips.value(extension), bytes};
}

std::optional<MediaFile> mediaFile(const QString &name)
{
    static QMutex lock;
    static QHash<QString, MediaFile> files;
    {
        const QMutexLocker locked(&lock);
        if (const auto it = files.constFind(name); it != files.constEnd())
            return *it;
    }
    std::optional<MediaFile> file = make(name);
    if (file) {
        const QMutexLocker locked(&lock);
        files.insert(name, *file);
    }
    return file;
}

void installChatMediaRoutes(StandServer &s)
{
    // A clip's first request waits for ffmpeg: on a worker, so other requests are answered meanwhile.
    s.route(QStringLiteral("GET"), QStringLiteral("/storage/chat/{name}"), [](const StandRequest &r) {
        return StandResponse::later([r] {
            const std::optional<MediaFile> file = mediaFile(r.params.value(QStringLiteral("name")));
            if (!file)
                return StandResponse::error(404, QStringLiteral("File not found"));
            return StandMedia::fileResponse(r, file->bytes, file->contentType);
        });
    });
    // The files sent as attachments, as they were uploaded.
    s.route(QStringLiteral("GET"), QStringLiteral("/storage/attachments/{id}"), [&s](const StandRequest &r) {
        const StandUploads::File *upload = s.world().uploads.find(r.params.value(QStringLiteral("id")).toLongLong());
        if (!upload)
            return StandResponse::error(404, QStringLiteral("File not found"));
        return StandMedia::fileResponse(r, upload->bytes, upload->mimeType.toUtf8());
    });
}

StandRouteModule chatMediaRoutes(installChatMediaRoutes);

} // namespace
