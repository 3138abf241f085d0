#pragma once

#include "core/models/message.h"
#include "core/providers/provider_container.h"

class QWidget;

// Saves a message's pictures, videos and documents, reporting the outcome over `context`.
class MessageMediaDownloader {
public:
    virtual ~MessageMediaDownloader() = default;
    virtual void downloadMessageMedia(QWidget *context, QList<MessageAttachment> attachments) = 0;
};

// The program's: saves through the media downloads and ends in their toast.
extern const Provider<MessageMediaDownloader> messageMediaDownloaderProvider;
