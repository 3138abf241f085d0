// The contact information pages over the program's services, and the seams they reach other
// features through: the chat lock, labels, group creation, the media gallery and the router.
#include "app/router/app_routes.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "core/session/next_emission.h"
#include "data/chats/chat_repository.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "data/navigation/group_navigation.h"
#include "features/chats/hidden/ui/hidden_chat_code_screen.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/ui/chat_creation_modals.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/ui/contact_info_screen.h"
#include "features/labels/labels_repository.h"
#include "features/media_gallery/media_repository.h"
#include "features/media_gallery/ui/media_gallery_screen.h"
#include "utils/share_service_provider.h"
#include "widgets/constrained_slide_right_route.h"


namespace {

// The code screen in unlock mode as a page; true once the code was verified.
QCoro::Task<bool> verifyHiddenChatCode(QWidget *context, HiddenChatService &service)
{
    auto *screen = new HiddenChatCodeScreen(HiddenChatCodeMode::unlock, service);
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, screen);
    // Shared between this coroutine and the handler below, so neither depends on the other's
    // lifetime. It stays false unless finished arrives with a true result.
    auto verified = std::make_shared<bool>(false);
    // The route is the context object, so the connection ends with it and the handler cannot run
    // on a destroyed route.
    QObject::connect(screen, &HiddenChatCodeScreen::finished, route, [route, verified](const QVariant &result) {
        *verified = result.toBool();
        route->pop();
    });
    screen->setFocus();
    // Waits for the page to close rather than for finished: closing the page without entering a
    // code also resumes here, and then the answer is false.
    co_await NextEmission(route, &NavigatorSurface::closed);
    co_return *verified;
}

ContactMediaSummary summariseMedia(const MediaGalleryData &data)
{
    ContactMediaSummary summary;
    // The total covers four kinds of media while previews come from images and videos. With 5
    // images, 6 videos, 2 documents and 1 link the total is 14, and the previews are the 5 images
    // and the first 3 videos.
    summary.total = int(data.images.size() + data.videos.size() + data.documents.size() + data.links.size());
    const auto add = [&summary](const MessageAttachment &a) {
        if (summary.previews.size() >= 8)
            return;
        // Smallest source first: the thumbnail, then the compressed file, then the original. An
        // optional that is set but holds an empty string still wins, since value_or tests presence
        // and not content.
        const QString url = a.thumbnailUrl.value_or(a.compressedUrl.value_or(a.url));
        // Either sign is enough to mark a video. The type is lowercased first, so "Video/MP4"
        // matches even when isVideo is false.
        summary.previews.append({url, a.isVideo || a.mimeType.toLower().startsWith(QStringLiteral("video/"))});
    };
    // Images go in before videos, so videos get just the places the images leave free.
    for (const MessageAttachment &a : data.images)
        add(a);
    for (const MessageAttachment &a : data.videos)
        add(a);
    return summary;
}

ContactInfoDeps contactInfoDeps(ProviderContainer &c)
{
    // Two kinds of members are filled in: pointers to services resolved now, and callbacks that go
    // back to the container when called. Both need the container to outlive the screens.
    ContactInfoDeps deps;
    deps.contacts = &c.read(contactsRepositoryProvider);
    deps.chats = &c.read(chatRepositoryProvider);
    deps.hidden = &c.read(hiddenChatServiceProvider);
    deps.api = &c.read(apiServiceProvider);
    // No sharing on this desktop: "Share contact" and "Export chat" do nothing.
    deps.share = installedShareService(c);
    deps.images = &c.read(imageLoaderProvider);
    deps.clock = &c.read(clockProvider);
    deps.selection = &c.read(selectedConversationProvider);
    // Asked afresh at each call, and it does not wait: until the profile cell holds a value the
    // answer is nullopt, so a caller must handle an unknown user.
    deps.signedInUserId = [&c]() -> std::optional<qint64> {
        const auto &profile = c.read(currentUserProvider).value();
        return profile.hasValue() ? std::optional<qint64>(profile.data->id) : std::nullopt;
    };
    deps.verifyUnlockCode = [&c](QWidget *context) { return verifyHiddenChatCode(context, c.read(hiddenChatServiceProvider)); };
    deps.lockChat = [&c](QWidget *context, qint64 conversationId) { return c.read(hiddenChatSetupFlowProvider).start(context, conversationId); };
    // The captured container is used before the first suspension and not after it, so the resumed
    // coroutine works on its own locals alone.
    deps.labels = [&c]() -> QCoro::Task<QList<ContactInfoLabel>> {
        const QList<Label> stored = co_await c.read(labelsRepositoryProvider).getLabels();
        QList<ContactInfoLabel> labels;
        for (const Label &label : stored)
            labels.append({label.id, label.name});
        co_return labels;
    };
    deps.attachLabel = [&c](qint64 labelId, qint64 conversationId) { return c.read(labelsRepositoryProvider).attachLabelToConversation(labelId, conversationId); };
    deps.createGroupWith = [&c](QWidget *context, const QList<qint64> &initialMemberIds) {
        c.read(chatCreationModalsProvider).showCreateGroup(context, QStringLiteral("group"), initialMemberIds);
    };
    deps.openConversation = [&c](qint64 conversationId) {
        c.read(routerProvider).go(QStringLiteral("/chats"));
        c.read(selectedConversationProvider).selectConversation(conversationId);
    };
    // The group is stored as pending before the route changes, so the value is already there when
    // the chats page comes up. openConversation goes the other way round: route first, then the
    // selection.
    deps.openGroup = [&c](qint64 groupId) {
        c.read(pendingDesktopGroupSelectProvider).set(groupId);
        c.read(routerProvider).go(QStringLiteral("/chats"));
    };
    deps.openMediaGallery = [&c](QWidget *context, qint64 conversationId, const QString &title) {
        ConstrainedSlideRightRoute::push(context, new MediaGalleryScreen(c, conversationId, std::nullopt, title));
    };
    // Waits for the gallery entry of this conversation and reduces it to a count and previews.
    // Nothing is caught here, so an exception from the load reaches the caller.
    deps.loadMedia = [&c](qint64 conversationId) -> QCoro::Task<ContactMediaSummary> {
        co_return summariseMedia(co_await c.read(conversationMediaGalleryProvider).entry(conversationId).result());
    };
    return deps;
}

} // namespace

const Provider<ContactInfoScreens> contactInfoScreensProvider("contactInfoScreensProvider", [](ProviderContainer &c) -> std::unique_ptr<ContactInfoScreens> {
    return std::make_unique<DirectoryContactInfoScreens>(contactInfoDeps(c));
});
