// A chat's shared media: the repository and the per-chat galleries it loads.
#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "features/media_gallery/media_repository.h"
#include "utils/storage_url.h"

const Provider<MediaRepository> mediaRepositoryProvider("mediaRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<MediaRepository>(c.read(apiServiceProvider), c.read(storageUrlResolverProvider));
});

// A family is given a loader that takes a chat id, so one provider serves many conversations. The
// repository is captured by reference and has to outlive the family.
const Provider<MediaGalleryFamily> conversationMediaGalleryProvider("conversationMediaGalleryProvider", [](ProviderContainer &c) {
    MediaRepository &repository = c.read(mediaRepositoryProvider);
    return std::make_unique<MediaGalleryFamily>([&repository](qint64 id) { return repository.getConversationMediaGallery(id); });
});

// Kept apart from the conversation family because the two use different repository calls: id 5
// here means group 5, there conversation 5.
const Provider<MediaGalleryFamily> groupMediaGalleryProvider("groupMediaGalleryProvider", [](ProviderContainer &c) {
    MediaRepository &repository = c.read(mediaRepositoryProvider);
    return std::make_unique<MediaGalleryFamily>([&repository](qint64 id) { return repository.getGroupMediaGallery(id); });
});
