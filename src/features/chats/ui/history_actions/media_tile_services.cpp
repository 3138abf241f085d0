/*
 * Gathers the services used by the history's tiles and cards into one struct, reading each from
 * the container and keeping its address. The struct owns none of those objects, so they must
 * outlive whoever holds it.
 */
#include "features/chats/ui/history_actions/media_tile_services.h"

#include "core/media/video_frame_source.h"
#include "features/chats/media/document_downloads.h"
#include "features/chats/ui/history_actions/call_card_piece.h"
#include "features/chats/ui/history_actions/message_card_actions.h"
#include "utils/desktop_file_actions.h"
#include "utils/platform_file_providers.h"
#include "utils/platform_media_providers.h"

MediaTileServices mediaTileServicesFrom(ProviderContainer &container)
{
    MediaTileServices services;
    services.audioPlayers = &container.read(audioPlayerFactoryProvider);
    services.documents = &container.read(documentDownloadsProvider);
    services.fileActions = &container.read(desktopFileActionsProvider);
    services.urlOpener = &container.read(urlOpenerProvider);
    services.cards = &container.read(messageCardActionsProvider);
    services.videoFrames = &container.read(videoFrameSourceProvider);
    // Done on the struct before it is returned, so a caller gets the call card without registering
    // it.
    registerCallCard(services.cardKinds);
    return services;
}
