#pragma once

#include "core/providers/state_cell.h"
#include "features/media_gallery/media_gallery_data.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>

class ApiService;

// Raised when a chat's shared media cannot be loaded: "Failed to load <kind> media…".
class MediaGalleryException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// The shared media of a conversation or a group, read from the service and sorted. UI thread
// only; the API client must outlive the repository.
class MediaRepository {
public:
    // `urls` resolves the file addresses of the media it reads.
    MediaRepository(ApiService &api, StorageUrlResolver urls) : _api(api), _urls(urls) {}

    // GET /conversations/{id}/media (/groups/{id}/media), sorted. Any failure, of the request or
    // of the answer's shape, is thrown as a MediaGalleryException; nothing partial is returned.
    [[nodiscard]] QCoro::Task<MediaGalleryData> getConversationMediaGallery(qint64 conversationId);
    [[nodiscard]] QCoro::Task<MediaGalleryData> getGroupMediaGallery(qint64 groupId);

    // The failure as the screens show it: "Failed to load <kind> media (HTTP <status>): <detail>"
    // for an answered request (the body's "message", else the client's text), else
    // "Failed to load <kind> media: <cause>".
    [[nodiscard]] static MediaGalleryException _wrapError(const std::exception_ptr &failure, const QString &kind);

private:
    QCoro::Task<MediaGalleryData> load(QString path, QString kind);

    ApiService &_api;
    StorageUrlResolver _urls;
};

// One loaded value per chat id, made at the first look and kept for the life of the container:
// a second screen for the same chat shows the kept result at once. refresh() of an entry (the
// screens' "Retry") loads it again.
class MediaGalleryFamily {
public:
    using Loader = std::function<QCoro::Task<MediaGalleryData>(qint64 id)>;
    explicit MediaGalleryFamily(Loader loader) : _loader(std::move(loader)) {}

    [[nodiscard]] FutureCell<MediaGalleryData> &entry(qint64 id);
    // Loads the entry again (makes it when it does not exist yet).
    void invalidate(qint64 id) { entry(id).refresh(); }

private:
    Loader _loader;
    std::unordered_map<qint64, std::unique_ptr<FutureCell<MediaGalleryData>>> _entries;
};

extern const Provider<MediaRepository> mediaRepositoryProvider;
extern const Provider<MediaGalleryFamily> conversationMediaGalleryProvider;
extern const Provider<MediaGalleryFamily> groupMediaGalleryProvider;
