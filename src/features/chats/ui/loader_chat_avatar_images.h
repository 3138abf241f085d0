#pragma once

#include "features/chats/ui/chat_avatar_images.h"

#include <QCache>

class ImageLoader;

// Row pictures from the shared ImageLoader: the avatar address made absolute, decoded off the UI
// thread at the row's size, then cut to the circle once and kept. Painting never waits: a picture
// not ready yet is requested and announced by pictureReady() when it is. `loader` must outlive
// this object.
class LoaderChatAvatarImages final : public ChatAvatarImages {
    Q_OBJECT
public:
    explicit LoaderChatAvatarImages(ImageLoader &loader, QObject *parent = nullptr);

    [[nodiscard]] QImage picture(const QString &url, double devicePixelRatio) override;

private:
    ImageLoader &_loader;
    QCache<QString, QImage> _circles;
};
