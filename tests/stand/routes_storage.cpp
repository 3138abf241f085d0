// Stored pictures under "/storage/" (outside the API prefix, as the service's files are), with
// their content types. Who asks is recorded like any request, so a test can tell whether a
// bearer token went along.
#include "stand_server.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// A 1 × 1 PNG: enough for a client to decode a real picture.
const QByteArray kPixelPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// A 320 × 160 photo, left half red and right half blue: big enough to tell a picture decoded at
// a smaller size from the original, and which way it was cropped.
QByteArray widePhotoPng()
{
    QImage photo(320, 160, QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.fillRect(0, 0, 160, 160, Qt::red);
    painter.fillRect(160, 0, 160, 160, Qt::blue);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return buffer.data();
}

struct StoredPicture {
    QByteArray contentType;
    QByteArray bytes;
};

std::optional<StoredPicture> picture(const QString &name)
{
    // The name without an ending stands for a picture the service stores under a hash.
    if (name == QLatin1String("avatar.png") || name == QLatin1String("hash"))
        return StoredPicture{"image/png", kPixelPng};
    if (name == QLatin1String("wide.png"))
        return StoredPicture{"image/png", widePhotoPng()};
    if (name == QLatin1String("empty.png"))
        return StoredPicture{"image/png", {}};
    if (name == QLatin1String("notes.txt"))
        return StoredPicture{"text/plain", "not a picture"};
    return std::nullopt;
}

void installStorageRoutes(StandServer &s)
{
    s.route(QStringLiteral("GET"), QStringLiteral("/storage/pictures/{name}"), [](const StandRequest &r) {
        const std::optional<StoredPicture> found = picture(r.params.value(QStringLiteral("name")));
        if (!found)
            return StandResponse::error(404, QStringLiteral("File not found"));
        StandResponse response;
        response.body = found->bytes;
        response.contentType = found->contentType;
        return response;
    });
}

StandRouteModule storageRoutes(installStorageRoutes);

} // namespace
