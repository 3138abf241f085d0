/*
 * Fills the dependency bundles of the status list, the viewer and the composer from the provider
 * container. The list opens the other two through closures that build their bundles at that
 * moment. Services are passed as pointers or captured references, so the container and the
 * services must outlive the screens that use them. Small coroutines adapt the services to what the
 * screens expect, for instance by taking the data out of an API response or by turning contacts
 * and conversations into picker entries.
 */
#include "shell/status_deps.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "data/chats/chat_repository.h"
#include "data/navigation/status_navigation.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/contact_display_service.h"
#include "features/status/status_lists.h"
#include "features/status/ui/status_viewer_opener.h"
#include "features/status/ui/status_viewer_overlay.h"
#include "platform/media/video_playback.h"
#include "services/product_analytics_service.h"
#include "shell/cell_sources.h"
#include "utils/emoji/emoji_recents.h"
#include "utils/platform_media_providers.h"
#include "widgets/desktop_theme.h"
#include "widgets/video_trimmer/video_trimmer_widget.h"

#include <QStandardPaths>
#include <QUrl>

StatusViewerScreen::Deps statusViewerDeps(ProviderContainer &c)
{
    StatusViewerScreen::Deps deps;
    // The closures below capture this repository and the API service by reference, which ties a
    // bundle to these two instances. The list screen builds a new bundle for each viewer it opens.
    StatusRepository &repository = c.read(statusRepositoryProvider);
    ApiService &api = c.read(apiServiceProvider);
    deps.player.clock = &c.read(clockProvider);
    deps.player.videos = &c.read(videoPlaybackFactoryProvider);
    deps.player.markViewed = [&repository](qint64 id, bool stealth) { return repository.markStatusAsViewed(id, stealth); };
    // Captures of a coroutine lambda live in the closure and not in the coroutine's frame, while
    // parameters are copied into the frame. The captured service is therefore used before the
    // first suspension; a capture used after it would require the closure to be still alive.
    deps.player.startConversation = [&api](qint64 userId) -> QCoro::Task<QJsonValue> {
        const ApiResponse response = co_await api.startConversation(userId);
        co_return response.data;
    };
    deps.player.download = [&api](QString path, QString target, std::function<void(qint64, qint64)> progress) {
        return api.downloadFile(std::move(path), std::move(target), std::move(progress));
    };
    // Looked up once for the bundle. Qt gives an empty string when the location cannot be
    // determined.
    deps.player.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Leaves the request in a provider's cell and does not open the chat itself, so whatever
    // watches that cell has to act on it.
    deps.player.openChat = [&c](const DesktopPendingStatusChatOpen &open) { c.read(pendingDesktopStatusChatOpenProvider).set(open); };
    deps.images = &c.read(imageLoaderProvider);
    deps.loadComments = [&repository](qint64 id) { return repository.getStatusComments(id); };
    deps.addComment = [&repository](qint64 id, QString text) { return repository.addStatusComment(id, std::move(text)); };
    deps.loadViewers = [&repository](qint64 id) { return repository.getStatusViewers(id); };
    return deps;
}

StatusListScreen::Deps statusListScreenDeps(ProviderContainer &c)
{
    StatusListScreen::Deps deps;
    deps.list = &c.read(statusListProvider);
    deps.mine = &c.read(myStatusProvider);
    deps.profile = cellSourceOf(c, currentUserProvider);
    deps.clock = &c.read(clockProvider);
    // The two sides order their arguments differently: the screen passes the id first, the service
    // takes the fallback name first.
    deps.displayName = [&c](qint64 userId, const QString &fallback) { return c.read(contactDisplayServiceProvider).resolve(fallback, userId); };
    deps.images = &c.read(imageLoaderProvider);
    deps.showViewer = [&c](QWidget *context, const StatusSummary &summary, const QList<StatusSummary> &all, int index, bool own,
                           std::function<void()> closed) {
        // The viewer's bundle is built for this opening and not kept with the list.
        showDesktopStatusViewer(context, summary, all, index, own, statusViewerDeps(c), std::move(closed));
    };
    deps.showComposer = [&c](QWidget *context, std::function<void()> closed) {
        // `closed` runs whatever the bool result is. Using `context` as the receiver means the
        // callback is dropped if that widget is destroyed first. `closed` must hold a function,
        // since calling an empty std::function throws.
        QCoro::connect(CreateStatusScreen::showModal(context, createStatusDeps(c), DesktopTheme::isDark()), context, [closed = std::move(closed)](bool) { closed(); });
    };
    deps.reload = [&c] {
        // Own statuses and the list come from separate providers, so a reload has to refresh both.
        c.read(myStatusProvider).refresh();
        c.read(statusListProvider).refresh();
    };
    return deps;
}

const Provider<StatusViewerOpener> statusViewerOpenerProvider("statusViewerOpenerProvider", [](ProviderContainer &c) -> std::unique_ptr<StatusViewerOpener> {
    // The opener gets a function and not a finished bundle, which puts off reading the viewer's
    // services until it asks for them.
    return std::make_unique<OverlayStatusViewerOpener>([&c] { return statusViewerDeps(c); });
});

CreateStatusScreen::Deps createStatusDeps(ProviderContainer &c)
{
    CreateStatusScreen::Deps deps;
    ApiService &api = c.read(apiServiceProvider);
    deps.repository = &c.read(statusRepositoryProvider);
    deps.uploadLimits = [&api]() -> QCoro::Task<QJsonValue> {
        const ApiResponse response = co_await api.getUploadLimits();
        co_return response.data;
    };
    deps.files = &c.read(filePickerProvider);
    deps.emojiRecents = &c.read(emojiRecentsProvider);
    // The image loader is read now and bound by reference; the closure does not look it up again
    // for each picture.
    deps.decodePicture = [&images = c.read(imageLoaderProvider)](QString path, QSize size) { return images.load(std::move(path), size); };
    VideoPlaybackFactory &videos = c.read(videoPlaybackFactoryProvider);
    deps.videoDurationSeconds = [&videos](QString path) -> QCoro::Task<double> {
        const qint64 ms = co_await probeVideoDurationMs(videos, QUrl::fromLocalFile(path));
        // Dividing by 1000.0 keeps the fraction: 12500 ms gives 12.5 seconds, where an integer
        // division would give 12.
        co_return static_cast<double>(ms) / 1000.0;
    };
    deps.trimVideo = [&c](QWidget *context, QString path, int maxSeconds) {
        // The prober, engine and playback factory are read when the trimmer opens, not when the
        // composer's bundle is made.
        return VideoTrimmerWidget::pick(context,
                                        {.prober = &c.read(mediaProberProvider), .engine = &c.read(trimEngineProvider), .videos = &c.read(videoPlaybackFactoryProvider)},
                                        std::move(path), maxSeconds, DesktopTheme::isDark());
    };
    // The account's chat and contact services are read when a picker opens, not with the page.
    deps.registeredContacts = [&c]() -> QCoro::Task<QList<StatusPickerEntry>> {
        // One call supplies the whole picker; no further page is requested after it.
        const ContactsPage page = co_await c.read(contactsRepositoryProvider).listContactsPaginated(1, 50);
        QList<StatusPickerEntry> entries;
        for (const VaskContact &contact : page.data) {
            std::optional<qint64> id = contact.contactUserId;
            // The contact's own user id comes first, and the nested user's "id" is the fallback.
            // With no contactUserId and a nested id of 42 the entry gets 42. A contact with
            // neither, or with an id below 1, is left out.
            if (!id && contact.contactUser)
                id = VaskContact::parseInt(contact.contactUser->value(QStringLiteral("id")));
            if (!id || *id < 1)
                continue;
            const QString name = contact.displayName.trimmed();
            // A display name of blanks counts as missing after the trim, so the phone number is
            // shown, and "User" if there is no phone value either.
            entries.append({*id, !name.isEmpty() ? name : contact.phone.value_or(QStringLiteral("User"))});
        }
        co_return entries;
    };
    deps.chatPeople = [&c]() -> QCoro::Task<QList<StatusMentionTarget>> {
        QList<StatusMentionTarget> people;
        const QList<ConversationSummary> conversations = co_await c.read(chatRepositoryProvider).getConversations();
        for (const ConversationSummary &conversation : conversations) {
            const qint64 id = conversation.otherUser.id;
            // Saved messages, ids below 1 and people already listed are skipped. Conversations
            // with the user ids 5, 9, 5 and 0 give 5 and 9: the first conversation with a person
            // supplies the name and avatar, and the order of the conversations is kept.
            if (conversation.isSavedMessages || id < 1
                || std::any_of(people.cbegin(), people.cend(), [id](const StatusMentionTarget &p) { return p.userId == id; }))
                continue;
            people.append({id, conversation.otherUser.name, conversation.otherUser.avatarUrl});
        }
        co_return people;
    };
    deps.startConversation = [&api](qint64 userId) -> QCoro::Task<QJsonValue> {
        const ApiResponse response = co_await api.startConversation(userId);
        co_return response.data;
    };
    deps.sendMessage = [&c](qint64 conversationId, QString body, qint64 statusId) -> QCoro::Task<> {
        // The message is a local of the coroutine, so it stays alive in the frame until the
        // awaited post has finished. The status id travels in its own field, separate from the
        // text.
        OutgoingMessage message;
        message.body = body;
        message.referencedStatusId = statusId;
        co_await c.read(chatRepositoryProvider).postMessage(ChatRef::conversation(conversationId), message);
    };
    deps.recordPosted = [&c] { ProductAnalytics::action(c, QStringLiteral("status_posted"), QStringLiteral("status")); };
    return deps;
}
