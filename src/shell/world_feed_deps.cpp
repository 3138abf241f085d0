/*
 * Connects the world feed screen to the objects held by the provider container. Long-lived
 * collaborators are handed over as addresses, while most of what happens on a click is a lambda
 * that reads the container at the moment it runs. These lambdas capture the container by
 * reference, so they must not be called once it is gone. The composer gets its own set of
 * collaborators, built anew for each dialog, yet its publisher writes to the same pending, percent
 * and refresh values that the feed screen is given; that shared state is how an upload shows up in
 * the feed.
 */
#include "shell/world_feed_deps.h"

#include "app/composition/search_screens.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "data/chat_session.h"
#include "data/chats/chat_repository.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/audio/audio_search_repository.h"
#include "features/audio/ui/audio_search_screen.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/contacts/ui/contact_info_screens.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/search/chat_send_batch.h"
#include "features/search/ui/search_screen.h"
#include "features/search/ui/share_to_chats_page.h"
#include "features/world_feed/world_feed_navigation.h"
#include "features/world_feed/ui/create_world_post_dialog.h"
#include "features/world_feed/world_feed_repository.h"
#include "features/world_feed/world_post_uploader.h"
#include "services/video_compression_service.h"
#include "utils/platform_file_providers.h"
#include "utils/platform_media_providers.h"
#include "utils/share_service_provider.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_theme.h"
#include "widgets/video_trimmer/video_trimmer_widget.h"

namespace {

// Reading the session throws when there is none, and any exception here becomes a null sender.
// Callers pass the null on instead of checking it, so "not signed in" is reported later, by the
// send step.
ChatSender *worldFeedSender(ProviderContainer &c)
{
    try {
        return &c.read(chatSessionProvider).sender();
    } catch (...) {
        return nullptr; // signed out: nothing can be sent
    }
}

// One text through the account's send road; a refusal comes back as the service's reason.
QCoro::Task<> worldFeedQuickSend(ProviderContainer &c, ChatRef chat, QString text)
{
    // A batch of one item, so that a quick send takes the same path as sharing to several chats.
    ChatSendBatch batch(c.read(clockProvider));
    QList<ChatSendBatch::Item> items;
    items.append({chat, TextDraft{std::move(text)}});
    const QList<ChatSendBatch::Outcome> outcomes = co_await batch.run(worldFeedSender(c), std::move(items));
    // No outcome for the one item that was queued means the batch had no sender to work with. This
    // test has to come before first(), which must not be called on an empty list.
    if (outcomes.isEmpty())
        throw CorvessaException(QStringLiteral("Failed to send message: not signed in"));
    // Only a refusal is turned into an exception; any other state of the outcome ends the task
    // normally.
    if (outcomes.first().state == ChatSendBatch::Outcome::State::refused)
        throw CorvessaException(QStringLiteral("Failed to send message: ") + outcomes.first().error);
}

// The creator's map as the profile page takes a user: the name defaults to "Unknown", the
// avatar is kept as sent, a last-seen time that does not parse counts as none.
User worldFeedCreator(const QVariantMap &creator)
{
    User user;
    // A missing or non-numeric id becomes 0, since toLongLong reports no error here.
    user.id = creator.value(QStringLiteral("id")).toLongLong();
    const QVariant name = creator.value(QStringLiteral("name"));
    // Only a missing or null name is replaced; an empty string that was really sent stays empty.
    user.name = name.isNull() || !name.isValid() ? QStringLiteral("Unknown") : name.toString();
    if (const QVariant phone = creator.value(QStringLiteral("phone")); phone.isValid() && !phone.isNull())
        user.phone = phone.toString();
    if (const QVariant avatar = creator.value(QStringLiteral("avatar_url")); avatar.isValid() && !avatar.isNull())
        user.avatarUrl = avatar.toString();
    // Only a real boolean is accepted. A text such as "true" or the number 1 leaves the field at
    // its default, where toBool would have converted it.
    if (const QVariant online = creator.value(QStringLiteral("online")); online.typeId() == QMetaType::Bool)
        user.isOnline = online.toBool();
    // A missing time reads as an empty string, which does not parse, so absent and malformed
    // values both leave the field untouched.
    if (const QDateTime seen = QDateTime::fromString(creator.value(QStringLiteral("last_seen_at")).toString(), Qt::ISODateWithMs); seen.isValid())
        user.lastSeenAt = seen;
    return user;
}

// The one background publisher: an upload outlives the composer that started it.
const Provider<WorldPostUploader> worldPostUploaderProvider("worldPostUploaderProvider", [](ProviderContainer &c) {
    // The createPost lambda below keeps this reference for as long as the publisher exists, so the
    // service must live at least that long.
    ApiService &api = c.read(apiServiceProvider);
    // The three addresses are the ones worldFeedScreenDeps hands to the feed. Replacing one of
    // them on one side only would cut the screen off from the upload's progress or from the
    // refresh after it.
    return std::make_unique<WorldPostUploader>(WorldPostUploader::Deps{
        .createPost = [&api](WorldFeedPostDraft draft, ProgressCallback onSent) -> QCoro::Task<> {
            co_await api.createWorldFeedPost(std::move(draft), std::move(onSent));
        },
        .pending = &c.read(worldPostPendingProvider),
        .refreshNonce = &c.read(worldFeedRefreshNonceProvider),
        .percent = &c.read(worldPostUploadPercentProvider)});
});

// Collects what one composer dialog needs. It runs each time the composer is opened, so the
// lambdas and pointers are fresh, but the objects behind them are the container's and are shared
// between dialogs.
CreateWorldPostDialog::Deps createWorldPostDeps(ProviderContainer &c)
{
    CreateWorldPostDialog::Deps deps;
    ApiService &api = c.read(apiServiceProvider);
    // Only the data part of the answer is passed on, so the dialog does not depend on the API's
    // response type.
    deps.uploadLimits = [&api]() -> QCoro::Task<QJsonValue> { co_return (co_await api.getUploadLimits()).data; };
    deps.files = &c.read(filePickerProvider);
    deps.videos = &c.read(videoPlaybackFactoryProvider);
    // The prober, the engine and the theme are looked up when the trimmer opens, so a theme
    // switched while the composer is open is respected.
    deps.trimVideo = [&c](QWidget *context, QString path, int maxSeconds) {
        return VideoTrimmerWidget::pick(context,
                                        {.prober = &c.read(mediaProberProvider), .engine = &c.read(trimEngineProvider), .videos = &c.read(videoPlaybackFactoryProvider)},
                                        std::move(path), maxSeconds, DesktopTheme::isDark());
    };
    deps.pickAudio = [&c](QWidget *context) {
        return AudioSearchScreen::pick(context, {.theme = c.read(desktopThemeProvider),
                                                 .repository = c.read(audioSearchRepositoryProvider),
                                                 .players = c.read(audioPreviewPlayerFactoryProvider),
                                                 .clock = c.read(clockProvider)});
    };
    deps.compressVideo = [&c](QString path, qint64 maxBytes) {
        // Two sizes go in: the limit comes from the caller with each call, the threshold is the
        // draft rules' fixed constant.
        return c.read(videoCompressionServiceProvider).compressVideo(std::move(path), maxBytes, WorldPostDraftRules::kCompressionThresholdBytes);
    };
    // The address of the container's publisher, not one made for this dialog, so closing the
    // dialog leaves a running upload alone.
    deps.uploader = &c.read(worldPostUploaderProvider);
    deps.images = &c.read(imageLoaderProvider);
    deps.clock = &c.read(clockProvider);
    return deps;
}

} // namespace

// Fills the screen's collaborators in three groups: the pager that loads and plays posts, the
// screen's own actions, and the actions on a single post. Nothing is opened or sent here; the
// lambdas do that when called.
WorldFeedScreen::Deps worldFeedScreenDeps(ProviderContainer &c)
{
    WorldFeedScreen::Deps deps;
    deps.pager.repository = &c.read(worldFeedRepositoryProvider);
    deps.pager.videos = &c.read(videoPlaybackFactoryProvider);
    deps.pager.baseUrl = c.read(apiServiceProvider).baseUrl();
    // The same value the publisher holds, which links a finished upload to the pager.
    deps.pager.refreshNonce = &c.read(worldFeedRefreshNonceProvider);
    deps.pager.navigateToPost = &c.read(worldFeedNavigateToPostProvider);
    deps.pager.navigateToPostSlug = &c.read(worldFeedNavigateToPostSlugProvider);
    deps.pager.initialPost = &c.read(worldFeedInitialPostProvider);
    deps.images = &c.read(imageLoaderProvider);
    deps.clock = &c.read(clockProvider);
    deps.uploading = &c.read(worldPostPendingProvider);
    deps.uploadPercent = &c.read(worldPostUploadPercentProvider);
    // Search is opened by route through the navigator, so the widget passed in is not needed.
    deps.openSearch = [&c](QWidget *) { c.read(notificationNavigatorProvider).go(QStringLiteral("/search")); };
    deps.openComposer = [&c](QWidget *context) {
        // The dialog and its collaborators are created on each click, with the theme of that
        // moment.
        showCreateWorldPostDialog(context, new CreateWorldPostDialog(createWorldPostDeps(c), DesktopTheme::isDark()));
    };
    // Over the comments dialog, which stays open under it.
    deps.searchFor = [&c](QWidget *context, const QString &query) {
        auto *page = new SearchScreen(searchScreenDeps(c), query, DesktopTheme::isDark());
        ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, page);
        // The page does not close itself; its request pops the route that carries it. With the
        // route as receiver, Qt drops the connection if the route is destroyed first.
        QObject::connect(page, &SearchScreen::closeRequested, route, &ConstrainedSlideRightRoute::pop);
    };

    WorldPostActions::Deps &actions = deps.actions;
    actions.share.conversations = [&c] { return c.read(chatRepositoryProvider).getConversations(); };
    actions.share.groups = [&c] { return c.read(chatRepositoryProvider).getGroups(); };
    actions.share.hiddenConversationIds = [&c] { return c.read(hiddenChatServiceProvider).hiddenConversationIds(); };
    // Returns the task itself, so the exceptions of worldFeedQuickSend reach whoever awaits it.
    actions.share.sendText = [&c](ChatRef chat, QString text) { return worldFeedQuickSend(c, chat, std::move(text)); };
    actions.shareToChats = [&c](QWidget *context, QString text) -> QCoro::Task<bool> {
        // The sender is given as a function, not a pointer: signing out while the picker is open
        // then yields null at send time instead of a stale address.
        ShareToChatsPage::Deps pickerDeps{.clock = c.read(clockProvider),
                                          .lists = {.conversations = [&c] { return c.read(chatRepositoryProvider).getConversations(); },
                                                    .groups = [&c] { return c.read(chatRepositoryProvider).getGroups(); },
                                                    .hiddenConversationIds = [&c] { return c.read(hiddenChatServiceProvider).hiddenConversationIds(); }},
                                          .sender = [&c] { return worldFeedSender(c); }};
        auto *page = new ShareTextToChatsScreen(std::move(pickerDeps), std::move(text), QStringLiteral("Share"), QStringLiteral("Shared successfully"),
                                                DesktopTheme::isDark());
        // The task stays suspended until the picker's own task completes, and passes its result on
        // as the answer.
        co_return co_await ShareToChatsPage::push(context, page);
    };
    actions.urls = &c.read(urlOpenerProvider);
    // No sharing on this desktop: the share sheet's "more" says sharing is unavailable.
    actions.shareSheet = installedShareService(c);
    // The strings are taken by value because a coroutine's reference parameters could dangle after
    // it suspends.
    actions.reportUser = [&c](qint64 userId, QString reason, std::optional<QString> details, bool block) -> QCoro::Task<> {
        co_await c.read(apiServiceProvider).reportUser(userId, std::move(reason), std::move(details), block);
    };
    actions.openProfile = [&c](QWidget *context, const QVariantMap &creator) {
        c.read(contactInfoScreensProvider).showPage(context, worldFeedCreator(creator));
    };
    return deps;
}
