/*
 * Loads the shared media of a conversation or a group and keeps one cell per chat id. Both public
 * requests differ only in path and wording and meet in load(), which fetches, parses and turns any
 * failure into one exception type. The family knows nothing of the repository and works through
 * the loader it was given.
 */
#include "features/media_gallery/media_repository.h"

#include "core/api/api_service.h"

QCoro::Task<MediaGalleryData> MediaRepository::getConversationMediaGallery(qint64 conversationId)
{
    return load(QStringLiteral("/conversations/%1/media").arg(conversationId), QStringLiteral("conversation"));
}

QCoro::Task<MediaGalleryData> MediaRepository::getGroupMediaGallery(qint64 groupId)
{
    return load(QStringLiteral("/groups/%1/media").arg(groupId), QStringLiteral("group"));
}

// The strings are held by value because kind is still needed after the request has suspended the
// coroutine.
QCoro::Task<MediaGalleryData> MediaRepository::load(QString path, QString kind)
{
    try {
        const ApiResponse response = co_await _api.get(path);
        // Parsing stays inside the try block so that a malformed answer is reported in the same
        // form as a failed request.
        co_return parseMediaGalleryList(extractGalleryList(response.data), _urls);
    } catch (...) {
        throw _wrapError(std::current_exception(), kind);
    }
}

MediaGalleryException MediaRepository::_wrapError(const std::exception_ptr &failure, const QString &kind)
{
    const QString prefix = QStringLiteral("Failed to load ") + kind + QStringLiteral(" media");
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        QString detail = e.message();
        // The body's "message" replaces the client's text: status 403 with "No access" for a group
        // gives "Failed to load group media (HTTP 403): No access".
        if (const QJsonValue message = e.body().toObject().value(QStringLiteral("message")); e.body().isObject() && !message.isUndefined())
            detail = message.isString() ? message.toString() : Json::asText(message).value_or(QStringLiteral("null"));
        const QString status = e.status() ? QString::number(*e.status()) : QStringLiteral("no response");
        return MediaGalleryException(prefix + QStringLiteral(" (HTTP ") + status + QStringLiteral("): ") + detail);
    } catch (...) {
        return MediaGalleryException(prefix + QStringLiteral(": ") + describeException(failure));
    }
}

FutureCell<MediaGalleryData> &MediaGalleryFamily::entry(qint64 id)
{
    // The index operator creates an empty slot for a new id, which is filled at once. The cell
    // captures its own copy of the loader, and since no entry is erased, the returned reference
    // holds as long as the family.
    std::unique_ptr<FutureCell<MediaGalleryData>> &slot = _entries[id];
    if (!slot)
        slot = std::make_unique<FutureCell<MediaGalleryData>>([loader = _loader, id] { return loader(id); });
    return *slot;
}
