/*
 * Looks for a finished circle first, then for the loader's decoded picture, and otherwise requests
 * one and returns a null image. The loader's ready signal is passed on as pictureReady() with the
 * resolved source, not the address given to picture().
 */
#include "widgets/loader_chat_avatar_images.h"

#include "core/media/image_loader.h"
#include "utils/storage_url.h"
#include "widgets/desktop_chat_list_item_shell.h"

#include <cmath>

namespace {
constexpr int kKeptCircles = 400;
}

LoaderChatAvatarImages::LoaderChatAvatarImages(ImageLoader &loader, StorageUrlResolver urls, QObject *parent)
    : ChatAvatarImages(parent), _loader(loader), _urls(urls), _circles(kKeptCircles)
{
    connect(&_loader, &ImageLoader::ready, this, [this](const QString &source) { Q_EMIT pictureReady(source); });
}

QImage LoaderChatAvatarImages::picture(const QString &url, double devicePixelRatio)
{
    const std::optional<QString> source = _urls.resolveAvatar(url);
    if (!source)
        return {};
    const int pixels = static_cast<int>(std::ceil(DesktopListAvatar::kSize * devicePixelRatio));
    const QSize size(pixels, pixels);
    // The pixel size is part of the key, so screens of different scale do not share a circle.
    const QString key = *source + u'@' + QString::number(pixels);
    if (const QImage *circle = _circles.object(key))
        return *circle;
    const QImage decoded = _loader.cached(*source, size);
    if (decoded.isNull()) {
        _loader.request(*source, size);
        return {};
    }
    auto *circle = new QImage(DesktopListAvatar::circular(decoded, devicePixelRatio));
    // The cache owns the circle from here and may delete it on a later insert, so callers get a
    // QImage by value. Each entry costs 1, which makes the limit a count of circles.
    _circles.insert(key, circle);
    return *circle;
}
