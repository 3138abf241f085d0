#pragma once

#include "core/models/message.h"
#include "core/providers/provider_container.h"

#include <memory>

class DesktopFileActions;
class MessageMediaDownloads;
class QWidget;

// Saves a message's pictures, videos and documents, reporting the outcome over `context`.
class MessageMediaDownloader {
public:
    virtual ~MessageMediaDownloader() = default;
    virtual void downloadMessageMedia(QWidget *context, QList<MessageAttachment> attachments) = 0;
};

// The menu's downloads through the program's media downloads and file actions, ending in their
// toast.
[[nodiscard]] std::unique_ptr<MessageMediaDownloader> makeMessageMediaDownloader(MessageMediaDownloads &downloads, DesktopFileActions &fileActions);

// The program's, made by the shell.
extern const Provider<MessageMediaDownloader> messageMediaDownloaderProvider;
