// The shared-media screen and the media viewer over the program's services.
#include "core/async/clock.h"
#include "core/media/image_loader.h"
#include "features/media_gallery/media_file_fetcher.h"
#include "features/media_gallery/media_repository.h"
#include "features/media_gallery/ui/media_gallery_screen.h"
#include "features/media_gallery/ui/media_viewer_actions.h"
#include "services/download_path_service.h"
#include "utils/desktop_file_actions.h"
#include "utils/platform_file_providers.h"
#include "utils/share_service_provider.h"

#include <QDir>
#include <QStandardPaths>

// Fills the bundle with plain pointers to objects the container owns; the viewer must not delete
// them or keep them longer than the container lives.
MediaViewerServices mediaViewerServicesFrom(ProviderContainer &c)
{
    MediaViewerServices s;
    s.images = &c.read(imageLoaderProvider);
    s.paths = &c.read(downloadPathServiceProvider);
    s.fileActions = &c.read(desktopFileActionsProvider);
    s.share = &c.read(shareServiceProvider);
    s.fetcher = &c.read(mediaFileFetcherProvider);
    // The folder sits below the user's documents, not in the system's download location: with
    // documents in /home/user/Documents it becomes /home/user/Documents/Downloads/Corvessa. This
    // line only composes the path and does not create the folder.
    s.downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Downloads/Corvessa");
    s.temporaryFolder = QDir::tempPath();
    return s;
}

// The viewer's services come as a function, so they are gathered when a viewer is needed and not
// when the gallery opens. The container must outlive the screen's use of it.
MediaGalleryScreen::Deps MediaGalleryScreen::depsFrom(ProviderContainer &container)
{
    // No sharing on this desktop: "Share" does nothing.
    ShareService *share = installedShareService(container);
    return {
        .conversationGalleries = container.read(conversationMediaGalleryProvider),
        .groupGalleries = container.read(groupMediaGalleryProvider),
        .images = container.read(imageLoaderProvider),
        .urls = container.read(urlOpenerProvider),
        .share = share,
        .clock = container.read(clockProvider),
        .viewer = [&container] { return mediaViewerServicesFrom(container); },
    };
}
