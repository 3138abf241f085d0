#pragma once

#include "core/models/message.h"

#include <QString>

#include <functional>

// What the media viewer may do with the message of the photo or video on screen.
struct MediaGalleryCallbacks {
    std::function<void(const Message &)> onReplyToMessage;
    std::function<void(const Message &)> onForwardMessage;
    std::function<void(const Message &)> onDeleteMessage;
    std::function<void(const Message &, const QString &emoji)> onReactToMessage;
    std::function<void(const Message &, bool pin)> onPinMessage;
    std::function<void(const Message &)> onGoToMessage;
};
