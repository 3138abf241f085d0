#include "features/chats/ui/message_actions/message_media_downloader.h"

#include "core/async/exceptions.h"

const Provider<MessageMediaDownloader> messageMediaDownloaderProvider("messageMediaDownloaderProvider",
                                                                      [](ProviderContainer &) -> std::unique_ptr<MessageMediaDownloader> {
    throw CorvessaException(QStringLiteral("Media downloads from the menu are not available"));
});
