/*
 * Wires the chat view to the rest of the program. Small adapters and providers supply the file
 * picker, camera, location, contact picker, media preview and message info, and the last provider
 * gathers them with the other services into one ChatViewDeps. Some entries are pointers read while
 * that struct is made; others are look-ups or closures that go back to the container at each use,
 * so that they find the services of the moment. The fill functions add the closures for the peer's
 * profile, calls, galleries and navigation. The closures hold the container by reference, so it
 * must outlive the struct.
 */
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "shell/group_chat_deps.h"

#include "app/composition/search_screens.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/database_providers.h"
#include "core/logging/log_categories.h"
#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "data/chat_session.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/incoming_call_handler.h"
#include "features/calls/ui/chat_joinable_call_banner.h"
#include "features/calls/ui/started_call_bar.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_repository.h"
#include "features/chats/conversation_clearing.h"
#include "features/chats/media/message_media_downloads.h"
#include "features/chats/pending_composer_draft.h"
#include "features/chats/reverse_geocoder.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "features/chats/ui/attach/chat_attachment_menu_sheet.h"
#include "features/chats/ui/media_preview/desktop_media_preview_dialog.h"
#include "features/chats/ui/chat_view/chat_share_controller.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/chats/ui/message_actions/forward_target_picker.h"
#include "features/chats/ui/message_actions/message_media_downloader.h"
#include "features/chats/ui/message_info/message_info_dialog.h"
#include "features/chats/ui/share_contact/share_contact_directory.h"
#include "features/chats/ui/share_contact/share_contact_picker.h"
#include "features/contacts/contact_display_service.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/ui/contact_info_screens.h"
#include "features/embedded_apps/embedded_app_launcher.h"
#include "data/navigation/group_navigation.h"
#include "features/media_gallery/ui/media_gallery_screen.h"
#include "features/media_gallery/ui/media_gallery_viewer.h"
#include "features/quick_replies/quick_replies_repository.h"
#include "data/navigation/status_navigation.h"
#include "features/status/status_story.h"
#include "features/status/ui/status_viewer_opener.h"
#include "features/wallet/ui/wallet_sheet_opener.h"
#include "platform/camera/qt_camera_capture.h"
#include "platform/files/xdg_file_chooser.h"
#include "platform/location/qt_location_service.h"
#include "platform/ui/qt_file_picker.h"
#include "realtime/pusher_service.h"
#include "services/bot_contact_registry.h"
#include "services/shell_providers.h"
#include "services/taskbar_badge_service.h"
#include "utils/desktop_file_actions.h"
#include "utils/emoji/emoji_recents.h"
#include "utils/platform_media_providers.h"
#include "utils/storage_url.h"
#include "widgets/desktop_microphone_permission.h"
#include "widgets/loader_chat_avatar_images.h"

#include <QDebug>

namespace {

// The send preview dialog, which works with the program's services.
class DialogMediaSendPreview final : public MediaSendPreview {
public:
    // Both references are kept for later dialogs, so the preferences and the image loader must
    // outlive this object.
    DialogMediaSendPreview(Preferences &prefs, ImageLoader &images) : _prefs(prefs), _images(images) {}

    // The file list is taken by value and moved on to the dialog, whose task is returned as it is;
    // an empty optional means there is no request to send.
    QCoro::Task<std::optional<MediaSendRequest>> review(QWidget *context, QStringList files) override
    {
        return DesktopMediaPreviewDialog::show(context, _prefs, &_images, std::move(files));
    }

private:
    Preferences &_prefs;
    ImageLoader &_images;
};

// The contact picker screen for a shared contact.
class DialogContactPicker final : public ShareContactPicker {
public:
    DialogContactPicker(ShareContactDirectory &directory, ImageLoader &images) : _directory(directory), _images(images) {}
    QCoro::Task<std::optional<qint64>> pickContact(QWidget *context) override { return showShareContactPicker(context, _directory, &_images); }

private:
    ShareContactDirectory &_directory;
    ImageLoader &_images;
};

// The account's services are read when a view uses them: they follow the signed-in account.
// None while the program cannot make one (no service configured yet, nobody signed in): the
// view then shows what it has and asks for nothing, as the chat works without them.
template <typename T>
std::function<T *()> chatViewLookup(ProviderContainer &c, const Provider<T> &provider)
{
    // The closure keeps references to the container and the provider, not a service. The provider
    // must therefore be an object that lives as long as the closure, as one at namespace scope
    // does, and never a temporary.
    return [&c, &provider]() -> T * {
        try {
            // Read anew at each call, so a caller should use the pointer at once and not store it:
            // a later call may give another service, or null.
            return &c.read(provider);
        } catch (...) {
            // Logged at debug level only, because having no service is an expected state here.
            // Every exception ends up as null, so each caller has to check the pointer before
            // using it.
            qCDebug(lcChats).noquote() << QString::fromLatin1(provider.name) + QStringLiteral(" not available to the chat view: ") +
                                              describeException(std::current_exception());
            return nullptr;
        }
    };
}

void fillChatViewPeerTools(ChatViewDeps &deps, ProviderContainer &c)
{
    // This lambda is itself the coroutine and uses its capture up to the first await, while the
    // user id is a parameter and so lives in the coroutine's frame.
    deps.loadPeerProfile = [&c](qint64 userId) -> QCoro::Task<ChatPeerProfile> {
        const UserProfileRecord record = co_await c.read(contactsRepositoryProvider).getUserProfile(userId);
        // The peer counts as a contact if either sign is there: with isContact false but a
        // vaskContact present, the profile still says true.
        co_return ChatPeerProfile{record.user, record.isContact || record.vaskContact.has_value(), record.username};
    };
    deps.loadCommonGroups = [&c](qint64 userId) -> QCoro::Task<QJsonValue> { co_return (co_await c.read(apiServiceProvider).getCommonGroups(userId)).data; };
    deps.addToContacts = [&c](User user) -> QCoro::Task<> {
        // A user without a phone number is saved with an empty string in its place, as the
        // repository call takes a plain string.
        co_await c.read(contactsRepositoryProvider).saveContact(user.name, user.phone.value_or(QString()), user.id);
    };
    deps.blockUser = [&c](qint64 userId) -> QCoro::Task<> { co_await c.read(apiServiceProvider).blockUser(userId); };
    // Copies the view's page request into the inputs of the contact info screen, so that the chat
    // view needs to know nothing of that screen's own types. The closing and clearing callbacks
    // pass through unchanged.
    deps.peerInfoPage = [&c](const ChatPeerInfoPage &page, bool dark) {
        ContactInfoScreenInputs inputs;
        inputs.user = page.user;
        // Set for every page made here, as the page is shown inside the chat view's own layout and
        // not opened by itself.
        inputs.embedded = true;
        inputs.isSavedMessages = page.isSavedMessages;
        inputs.conversationId = page.conversationId;
        inputs.onClose = page.onClose;
        inputs.clearChat = page.clearChat;
        inputs.onChatCleared = page.onChatCleared;
        return c.read(contactInfoScreensProvider).contactInfoScreen(inputs, dark);
    };
    deps.contactNames.resolve = [&c](const QString &fallback, qint64 userId, const std::optional<QString> &phone) {
        return c.read(contactDisplayServiceProvider).resolve(fallback, userId, phone);
    };
    deps.contactNames.saved = [&c] { return c.read(contactDisplayServiceProvider).exportCache(); };
    deps.contactNames.onLoaded = [&c](QObject *context, std::function<void()> loaded) {
        c.read(contactDisplayServiceProvider).onNamesLoaded(context, std::move(loaded));
    };
    // All three services are read before the clearing begins, so if one of them cannot be had the
    // exception comes out here and nothing has been cleared yet.
    deps.clearConversation = [&c](qint64 conversationId) {
        return clearConversationEverywhere(c.read(chatRepositoryProvider), c.read(localStorageServiceProvider), c.read(chatFeedProvider), conversationId);
    };
    deps.markRowRead = [&c](ChatRef chat) { SidebarInbox::clearUnread(c.read(chatFeedProvider), chat); };
    // The badge service is made on first use: a window without a tray logs the failure.
    deps.updateTaskbarBadge = [&c] {
        // The service is read inside the coroutine, not in the argument list, so a failure to make
        // it becomes the task's failure and reaches launchGuarded. The container is a parameter
        // because captures would not outlast this temporary lambda.
        launchGuarded([](ProviderContainer &c) -> QCoro::Task<> { co_await c.read(taskbarBadgeServiceProvider).updateBadge(); }(c),
                      QStringLiteral("Failed to update taskbar badge"));
    };
}

void fillChatViewOpeners(ChatViewDeps &deps, ProviderContainer &c)
{
    deps.calls = chatViewLookup(c, chatCallGatewayProvider);
    // The signal arrives by reference but is handled by a coroutine that may outlast the call. The
    // inner lambda takes it and the conversation id by value, which puts copies in the coroutine's
    // frame; a reference there could dangle after the first suspension.
    deps.onCallSignal = [&c](const QJsonObject &signal, qint64 conversationId) {
        launchGuarded(
            [](ProviderContainer &c, QJsonObject signal, qint64 conversationId) -> QCoro::Task<> {
                co_await c.read(incomingCallHandlerProvider).handleIncomingCallFromConversation(std::move(signal), conversationId);
            }(c, signal, conversationId),
            QStringLiteral("Error handling call signal in conversation"));
    };
    deps.makeCallBanner = [&c](bool dark) {
        // The slot pairs the banner widget with a function that feeds it messages. That function
        // holds a plain pointer, so it must not be called once the banner is destroyed.
        auto *banner = new ChatJoinableCallBanner(c, std::nullopt, dark);
        return ChatCallBannerSlot{banner, [banner](const QList<Message> &messages) { banner->setMessages(messages); }};
    };
    deps.makeStartedCallBar = [&c](bool dark) -> QWidget * { return new StartedCallBar(c, dark); };
    deps.openMediaGallery = [&c](QWidget *view, qint64 conversationId, const QString &title) {
        MediaGalleryScreen::push(view, c, conversationId, std::nullopt, title);
    };
    deps.openSearchInChat = [&c](QWidget *view, ChatRef chat, const QString &title) { SearchInChatScreen::push(view, searchInChatDeps(c), chat, title); };
    deps.openMediaViewer = [&c](QWidget *view, const QList<GalleryMediaItem> &items, int start, const MediaGalleryCallbacks &actions) {
        openMediaGalleryViewer(view, c, items, start, actions);
    };
    deps.openReferencedStatus = [&c](QWidget *view, const Message &message, const QString &title, const std::optional<QString> &avatarUrl) {
        // The story is worked out from the message against the clock's present time. When none
        // comes of it, nothing opens and the click has no further effect.
        if (const std::optional<StatusSummary> story = StatusStory::fromReferencingMessage(message, title, avatarUrl, c.read(clockProvider).now()))
            c.read(statusViewerOpenerProvider).showDesktopStatusViewer(view, *story, false);
    };
    // Nothing is opened directly: the target group and message are left in a shared provider for
    // the part of the program that watches it.
    deps.openGroupMessage = [&c](qint64 groupId, qint64 groupMessageId) {
        c.read(pendingDesktopGroupDeepLinkProvider).set(GroupMessageTarget{groupId, groupMessageId});
    };
    deps.openWallet = [&c](QWidget *view, std::optional<qint64> peerId, const QString &title) {
        c.read(walletSheetOpenerProvider).openVekoWallet(view, peerId, title);
    };
    deps.openTaskApp = [&c](QString title, std::optional<qint64> peerId) { return c.read(embeddedAppLauncherProvider).openTarnvik(std::move(title), peerId); };
    deps.showAttachmentMenu = [&c](QWidget *view, QWidget *anchor, ChatAttachmentMenuCallbacks callbacks) {
        // Both flag functions go back to the container when the menu calls them, so a refresh can
        // change what a later enabled check answers.
        ChatAttachmentMenuFlags flags{.refresh = [&c] { return refreshFeatureFlags(c); }, .enabled = [&c](const QString &key) { return featureEnabled(c, key); }};
        // The menu's task is launched and not awaited, so this closure returns while the menu may
        // still be open, and a failure goes to launchGuarded with the given text.
        launchGuarded(ChatAttachmentMenuSheet::show(view, std::move(flags), std::move(callbacks), anchor), QStringLiteral("chat_view: attachment menu"));
    };
    // From here on, the pointer entries are read once while the struct is being filled, unlike the
    // closures around them. The objects behind them must stay in place for as long as the struct
    // is used.
    deps.messageInfo = &c.read(messageInfoOpenerProvider);
    deps.pendingStatusReply = &c.read(pendingDesktopStatusChatOpenProvider);
    deps.pendingGroupReply = &c.read(pendingDesktopGroupPrivateOpenProvider);
    deps.showChatsSection = [&c] { c.read(currentSectionProvider).setSection(QStringLiteral("/chats")); };
    deps.pendingDraft = &c.read(pendingDesktopComposerDraftProvider);
}

} // namespace

// The chooser owns the Qt picker it is given, so whoever reads this provider sees a single
// FilePicker and need not know which of the two answered.
const Provider<FilePicker> filePickerProvider("filePickerProvider", [](ProviderContainer &) -> std::unique_ptr<FilePicker> {
    // The desktop's own chooser where its portal answers, Qt's dialog otherwise.
    return std::make_unique<XdgFileChooser>(std::make_unique<QtFilePicker>());
});

const Provider<MessageInfoOpener> messageInfoOpenerProvider("messageInfoOpenerProvider", [](ProviderContainer &c) -> std::unique_ptr<MessageInfoOpener> {
    // Recipients' pictures are kept for every dialog the program opens.
    auto pictures = std::make_shared<LoaderChatAvatarImages>(c.read(imageLoaderProvider), c.read(storageUrlResolverProvider));
    // The closure shares ownership of the pictures, while the dialog's deps get only a plain
    // pointer to them. Holding the shared pointer in the opener's closure is what keeps that
    // pointer valid after this provider function returns.
    return std::make_unique<MessageInfoDialogOpener>([&c, pictures] {
        return MessageInfoDeps{.load = [&c](qint64 messageId, bool isGroup) -> QCoro::Task<QJsonValue> {
                                   // Group messages have an endpoint of their own: id 42 gives
                                   // "/group-messages/42/info" for a group and "/messages/42/info"
                                   // otherwise.
                                   const QString path = (isGroup ? QStringLiteral("/group-messages/%1/info") : QStringLiteral("/messages/%1/info")).arg(messageId);
                                   co_return (co_await c.read(apiServiceProvider).get(path)).data;
                               },
                               .clock = c.read(clockProvider),
                               .pictures = pictures.get()};
    });
});

const Provider<CameraCapture> cameraCaptureProvider("cameraCaptureProvider", [](ProviderContainer &) -> std::unique_ptr<CameraCapture> {
    return std::make_unique<QtCameraCapture>();
});

const Provider<MediaSendPreview> mediaSendPreviewProvider("mediaSendPreviewProvider", [](ProviderContainer &c) -> std::unique_ptr<MediaSendPreview> {
    // The preferences and the loader are read once and kept by reference for each later review.
    return std::make_unique<DialogMediaSendPreview>(c.read(preferencesProvider), c.read(imageLoaderProvider));
});

const Provider<ShareContactPicker> shareContactPickerProvider("shareContactPickerProvider", [](ProviderContainer &c) -> std::unique_ptr<ShareContactPicker> {
    return std::make_unique<DialogContactPicker>(c.read(shareContactDirectoryProvider), c.read(imageLoaderProvider));
});

const Provider<LocationService> locationServiceProvider("locationServiceProvider", [](ProviderContainer &) -> std::unique_ptr<LocationService> {
    return std::make_unique<QtLocationService>();
});

const Provider<MessageMediaDownloader> messageMediaDownloaderProvider("messageMediaDownloaderProvider", [](ProviderContainer &c) {
    // The downloader is put together from two services read here, so both must be available before
    // it can be made.
    return makeMessageMediaDownloader(c.read(messageMediaDownloadsProvider), c.read(desktopFileActionsProvider));
});

const Provider<ChatViewDeps> chatViewDepsProvider("chatViewDepsProvider", [](ProviderContainer &c) {
    // Held by a unique pointer while it is filled, so if one of the reads below throws, the
    // half-filled struct is freed and the exception goes on to the reader.
    auto deps = std::make_unique<ChatViewDeps>();
    deps->clock = &c.read(clockProvider);
    deps->prefs = &c.read(preferencesProvider);
    deps->connectivity = &c.read(connectivityProvider);
    deps->realtimeLink = &c.read(realtimeLinkProvider);
    deps->urls = c.read(storageUrlResolverProvider);
    deps->emojiRecents = &c.read(emojiRecentsProvider);
    deps->images = &c.read(imageLoaderProvider);
    deps->bots = &c.read(botContactRegistryProvider);
    // A look-up and not a pointer, like the session, the pusher, the storage and the feed below:
    // these may be missing or change with the account, and a plain read would make the whole
    // struct fail for want of one.
    deps->repository = chatViewLookup(c, chatRepositoryProvider);
    deps->forwardPicker = &c.read(forwardMessageScreenProvider);
    deps->session = chatViewLookup(c, chatSessionProvider);
    deps->pusher = chatViewLookup(c, pusherServiceProvider);
    deps->storage = chatViewLookup(c, localStorageServiceProvider);
    deps->feed = chatViewLookup(c, chatFeedProvider);
    deps->filePicker = &c.read(filePickerProvider);
    deps->camera = &c.read(cameraCaptureProvider);
    deps->mediaPreview = &c.read(mediaSendPreviewProvider);
    deps->location = &c.read(locationServiceProvider);
    deps->geocoder = &c.read(reverseGeocoderProvider);
    deps->contactPicker = &c.read(shareContactPickerProvider);
    deps->audioRecorders = &c.read(audioRecorderFactoryProvider);
    deps->audioPlayers = &c.read(audioPlayerFactoryProvider);
    deps->microphone = &c.read(microphonePermissionProvider);
    // Read once here and shared by both closures through a plain pointer, so they do not follow a
    // repository made later, and a failed read stops the making of the struct.
    QuickRepliesRepository *replies = &c.read(quickRepliesRepositoryProvider);
    deps->quickReplies = {.load = [replies] { return replies->getQuickReplies(); }, .recordUsage = [replies](qint64 id) { return replies->recordUsage(id); }};
    deps->downloader = &c.read(messageMediaDownloaderProvider);
    deps->cards = c.read(historyCardsProvider);
    // The fill functions write into the same struct and take the container by reference for their
    // closures. Some of them also read services right away, so they can throw like the reads
    // above.
    fillChatViewPeerTools(*deps, c);
    fillChatViewOpeners(*deps, c);
    fillChatViewGroupLayer(*deps, c);
    return deps;
});
