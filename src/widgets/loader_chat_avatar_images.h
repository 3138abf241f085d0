#pragma once

#include "widgets/chat_avatar_images.h"
#include "utils/storage_url.h"

#include <QCache>

class ImageLoader;

// Row pictures from the shared ImageLoader: the avatar address made absolute, decoded off the UI
// thread at the row's size, then cut to the circle once and kept. Painting never waits: a picture
// not ready yet is requested and announced by pictureReady() when it is. `loader` must outlive
// this object.
class LoaderChatAvatarImages final : public ChatAvatarImages {
    Q_OBJECT
public:
    // `urls` resolves avatar addresses that are storage paths.
    LoaderChatAvatarImages(ImageLoader &loader, StorageUrlResolver urls, QObject *parent = nullptr);

    [[nodiscard]] QImage picture(const QString &url, double devicePixelRatio) override;

private:
    ImageLoader &_loader;
    StorageUrlResolver _urls;
    QCache<QString, QImage> _circles;
};
