#pragma once

#include "core/connectivity/realtime_link.h"
#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/models/quick_reply.h"
#include "core/models/user.h"
#include "core/providers/provider_container.h"
#include "features/chats/ui/history_actions/history_cards.h"
#include "widgets/history/message_attachment_section.h"
#include "widgets/history/message_bubble.h"
#include "utils/storage_url.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AudioPlayerFactory;
class AudioRecorderFactory;
class BotContactRegistry;
class CameraCapture;
class ChatCallGateway;
class ChatFeed;
class ChatKindLayer;
struct ChatKindLayerInputs;
class ChatRepository;
class ChatSession;
class Clock;
class ConnectivityNotifier;
class EmojiRecents;
class FilePicker;
class ForwardTargetPicker;
class ImageLoader;
class LocalStorageService;
class LocationService;
class MediaSendPreview;
class MessageInfoOpener;
class MessageMediaDownloader;
class MicrophonePermission;
class Preferences;
class PusherService;
class ReverseGeocoder;
class ShareContactPicker;
class QObject;
class QWidget;
struct ChatAttachmentMenuCallbacks;
struct DesktopPendingComposerDraft;
struct DesktopPendingGroupPrivateOpen;
struct DesktopPendingStatusChatOpen;

// The peer as the contacts feature knows them.
struct ChatPeerProfile {
    User user;
    bool isContact = false;
    std::optional<QString> username;
};

// What the contact information page of the chat's peer is opened with.
struct ChatPeerInfoPage {
    User user;
    bool isSavedMessages = false;
    qint64 conversationId = 0;
    std::function<void()> onClose;            // the page's close control was pressed
    std::function<QCoro::Task<>()> clearChat; // "Clear chat" on the page
    std::function<void()> onChatCleared;      // the page cleared the conversation
};

// The names the user saved for people (the contacts feature's display-name cache), shown in
// place of the names people gave themselves. Unset parts leave people their own names.
struct ChatContactNames {
    // The name saved for the user id or the phone, else `fallback` trimmed ("Unknown" when blank).
    ContactNameLookup resolve;
    // Every saved name by user id, as loaded now.
    std::function<QHash<qint64, QString>()> saved;
    // Runs `loaded` each time the saved names were loaded again, while `context` lives.
    std::function<void(QObject *context, std::function<void()> loaded)> onLoaded;

    [[nodiscard]] QString nameOf(const QString &fallback, qint64 userId, const std::optional<QString> &phone = std::nullopt) const
    {
        return resolve ? resolve(fallback, userId, phone) : fallback;
    }
};

// A widget of another feature placed in the chat column, fed with the shown messages.
struct ChatCallBannerSlot {
    QWidget *widget = nullptr;
    std::function<void(const QList<Message> &)> setMessages;
};

// Everything an open one-to-one chat works with, built once by the shell. Plain services are
// pointers the shell keeps alive longer than every view; the account's services (which change
// with the signed-in account) are looked up when used and may be null while nobody is signed
// in. The callbacks open what other features show; an empty one leaves its entry doing nothing.
struct ChatViewDeps {
    // Always there.
    Clock *clock = nullptr;
    Preferences *prefs = nullptr;
    // Read when the header is painted and a message is sent, never kept as a value.
    ConnectivityNotifier *connectivity = nullptr;
    StateCell<RealtimeLink> *realtimeLink = nullptr;
    StorageUrlResolver urls;
    EmojiRecents *emojiRecents = nullptr;
    ImageLoader *images = nullptr; // null: pictures stay placeholders
    BotContactRegistry *bots = nullptr; // null: no peer is a bot

    // Null while the program cannot make them.
    std::function<ChatRepository *()> repository;
    std::function<ChatSession *()> session;
    std::function<PusherService *()> pusher;
    std::function<LocalStorageService *()> storage;
    std::function<ChatFeed *()> feed;

    // The composer's pickers and recorders; all there but the quick replies (null: none offered).
    FilePicker *filePicker = nullptr;
    CameraCapture *camera = nullptr;
    MediaSendPreview *mediaPreview = nullptr;
    LocationService *location = nullptr;
    ReverseGeocoder *geocoder = nullptr;
    ShareContactPicker *contactPicker = nullptr;
    AudioRecorderFactory *audioRecorders = nullptr;
    AudioPlayerFactory *audioPlayers = nullptr;
    MicrophonePermission *microphone = nullptr;
    // The user's quick replies, loaded once per view, and one use counted on the service.
    struct QuickReplySource {
        std::function<QCoro::Task<QList<QuickReply>>()> load;
        std::function<QCoro::Task<>(qint64 id)> recordUsage;
    };
    QuickReplySource quickReplies;
    // The poll composer over `view`: the poll's body ({"question", "options", "allow_multiple",
    // "is_anonymous"}), none when it was dismissed. Unset: no "Poll" tile.
    std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget *view)> composePoll;
    // Opens the attach button's sheet over `anchor` with the tiles' actions.
    std::function<void(QWidget *view, QWidget *anchor, ChatAttachmentMenuCallbacks callbacks)> showAttachmentMenu;

    // The message menu's downloads and receipts; null leaves the rows out.
    MessageMediaDownloader *downloader = nullptr;
    MessageInfoOpener *messageInfo = nullptr;
    // Null until the program has a forward picker: forwarding then does nothing.
    ForwardTargetPicker *forwardPicker = nullptr;
    // The bubbles' media tiles and the cards other features register (polls keep theirs per list).
    HistoryCards cards;

    // The peer: the contacts feature's profile and directory, blocking.
    std::function<QCoro::Task<ChatPeerProfile>(qint64 userId)> loadPeerProfile;
    std::function<QCoro::Task<QJsonValue>(qint64 userId)> loadCommonGroups;
    std::function<QCoro::Task<>(User user)> addToContacts;
    std::function<QCoro::Task<>(qint64 userId)> blockUser;
    std::function<QWidget *(const ChatPeerInfoPage &page, bool dark)> peerInfoPage;
    // Names of the peer, the members and the senders, as the user saved them.
    ChatContactNames contactNames;

    // The conversation, everywhere the program keeps it.
    std::function<QCoro::Task<>(qint64 conversationId)> clearConversation;
    std::function<void(ChatRef chat)> markRowRead; // the chat list's row shows it read
    std::function<void()> updateTaskbarBadge;

    // A group's or channel's own part of the screen (header, membership, information panel),
    // made by the groups feature; a group opens only where it is set.
    std::function<ChatKindLayer *(const ChatKindLayerInputs &inputs)> makeGroupLayer;

    // Calls. The gateway is looked up when a call starts: making it brings up the call services
    // and their media devices, which opening a chat does not need. None: no calls.
    std::function<ChatCallGateway *()> calls;
    std::function<void(const QJsonObject &signal, qint64 conversationId)> onCallSignal;
    std::function<ChatCallBannerSlot(bool dark)> makeCallBanner;
    std::function<QWidget *(bool dark)> makeStartedCallBar;

    // What the chat opens of other features.
    std::function<void(QWidget *view, qint64 conversationId, const QString &title)> openMediaGallery;
    // The page that searches the chat's messages on the service, titled `title`.
    std::function<void(QWidget *view, ChatRef chat, const QString &title)> openSearchInChat;
    std::function<void(QWidget *view, const QList<GalleryMediaItem> &items, int start, const MediaGalleryCallbacks &actions)> openMediaViewer;
    std::function<void(QWidget *view, const Message &message, const QString &title, const std::optional<QString> &avatarUrl)> openReferencedStatus;
    std::function<void(qint64 groupId, qint64 groupMessageId)> openGroupMessage;
    std::function<void(QWidget *view, std::optional<qint64> peerId, const QString &title)> openWallet;
    std::function<QCoro::Task<>(QString title, std::optional<qint64> peerId)> openTaskApp;

    // Requests other screens leave for a conversation's composer.
    StateCell<std::optional<DesktopPendingStatusChatOpen>> *pendingStatusReply = nullptr;
    StateCell<std::optional<DesktopPendingGroupPrivateOpen>> *pendingGroupReply = nullptr;
    // The main window shows its chats section (a private reply opens there).
    std::function<void()> showChatsSection;
    StateCell<std::optional<DesktopPendingComposerDraft>> *pendingDraft = nullptr;
};

// The program's, built by the shell from its services.
extern const Provider<ChatViewDeps> chatViewDepsProvider;
