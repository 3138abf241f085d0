#pragma once

#include "features/chats/ui/chat_view/chat_message_sender.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "data/chat_change.h"
#include "features/chats/ui/chat_view/chat_view_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class ChatAttachmentController;
class ChatComposerInput;
class ChatPendingFilesStrip;
class ChatShareController;
class ChatVoiceRecorder;
class DesktopVoiceRecordingBar;
class ChatDropOverlay;
class ChatCallStarter;
class ChatInfoPanel;
class ChatKindLayer;
class ChatOutsideOpeners;
class ChatPendingOpenRequests;
class ChatReplyBar;
class ChatPeerSafety;
class ChatQuickReplies;
class ChatSidePanelLayout;
class ChatMessageActions;
class ChatEmptyState;
class ChatMentionList;
class ChatMessageField;
class ChatPeerHeader;
class ChatSection;
class ChatSession;
struct MessageEntry;
class ChatRepository;
class ChatSkeletonList;
class ChatLiveChannel;
class DesktopComposerTrailingAction;
class DesktopMessageComposerPill;
class HistoryItem;
class HistoryListWidget;
class HistoryProjection;
struct HistoryBuildOptions;
class MessageCardRegistry;
class PeerActivityRow;
class PusherService;
class LocalStorageService;
class QStackedLayout;
class QVBoxLayout;
class TextFormattingToolbar;

// The screen of an open chat: the header and the rows above the first message of its kind's
// section (for a one-to-one chat the peer header and the peer card, chosen when the chat opens),
// the painted message history over the chat background (a skeleton while an uncached chat loads,
// the empty text when there is nothing), the peer's typing row and the composer.
//
// Opening paints the newest cached window at once (the local store answers without waiting),
// then folds in the service's newest page; the rest of a long cached history is never read in
// one go. Older pages come in as the reader nears the top, from the cache while it has them,
// then from the service, and the row being read keeps its place; a page that failed keeps
// paging on, so the next scroll asks again. The history list is a projection of the messages
// shown: the whole list is made at opening and for a page, a message added or changed later
// touches its own row. While open it shows the chat as the chat session has it: the session
// parses and stores what the realtime link brings (new messages and echoes, receipts, edits,
// deletions) and hands back the messages it added or changed; the view writes nothing to the
// cache. It hears typing (3 s), recording (6 s) and call signals on the conversation's channel,
// and marks the conversation read 400 ms after the last message from the peer. Going away removes every realtime binding, stops its timers and takes
// back a "typing" it sent.
//
// Works with what `deps` holds (see ChatViewDeps). UI thread only.
class ChatView : public QWidget, private ChatSendHost {
    Q_OBJECT
public:
    static constexpr qint64 kTypingClearMs = 3000;
    static constexpr qint64 kRecordingClearMs = 6000;
    static constexpr qint64 kMarkReadDelayMs = 400;
    // A burst of a group's read events costs one quiet fetch, this long after the last.
    static constexpr qint64 kReadEventDelayMs = 800;
    static constexpr qint64 kPeerRefreshMs = 45000;
    static constexpr int kOlderPageThresholdPx = 200;
    // A full load of this many messages or more may have older pages.
    static constexpr int kFullPage = 100;
    // An older page read from the cache.
    static constexpr int kCachedOlderPage = 50;
    // Wheel travel past the top of the history (three notches) that reloads the chat.
    static constexpr int kPullToRefreshDelta = 360;

    ChatView(ChatViewDeps deps, ChatViewInputs inputs, QWidget *parent = nullptr);
    ~ChatView() override;

    // Another conversation loads it and binds its channel again; the same one with a new scroll
    // target only scrolls.
    void setInputs(ChatViewInputs inputs);

    [[nodiscard]] const ChatViewInputs &inputs() const { return _in; }
    [[nodiscard]] const ChatViewDeps &deps() const { return _deps; }
    [[nodiscard]] const ChatViewState &state() const { return _state; }
    [[nodiscard]] HistoryListWidget *historyList() const { return _history; }
    [[nodiscard]] ChatPeerHeader *header() const;
    // A group's or channel's own part of the screen; none for a conversation.
    [[nodiscard]] ChatKindLayer *groupLayer() const { return _groupLayer; }
    // Whether the composer stands at the foot (a group's membership may put something else there).
    [[nodiscard]] bool showsComposer() const;
    // A group's members typing or recording now ("3 people are typing…"); empty when nobody is.
    [[nodiscard]] QString groupActivityLine() const;
    [[nodiscard]] ChatMessageField *messageField() const { return _field; }
    [[nodiscard]] DesktopComposerTrailingAction *trailingAction() const { return _trailing; }
    [[nodiscard]] DesktopMessageComposerPill *composerPill() const { return _pill; }
    // Made the first time it shows (text selected in the field); null until then.
    [[nodiscard]] TextFormattingToolbar *formattingToolbar() const { return _toolbar; }
    // A group's member list for the "@" word being typed; none for a conversation.
    [[nodiscard]] ChatMentionList *mentionList() const { return _mentionList; }
    [[nodiscard]] PeerActivityRow *activityRow() const { return _activity; }
    [[nodiscard]] const ChatLiveChannel &liveChannel() const { return *_live; }
    [[nodiscard]] ChatMessageActions &messageActions() const { return *_actions; }
    // Which of the message area's faces shows: "skeleton", "history" or "empty".
    [[nodiscard]] QString messageAreaFace() const;
    [[nodiscard]] bool showsDropOverlay() const;
    [[nodiscard]] bool isPeerTyping() const { return _state.peerTyping; }
    // The peer as last learned, else as the caller gave it.
    [[nodiscard]] std::optional<User> effectiveOtherUser() const;
    // The peer's name as the user saved it, else the name the chat was opened with.
    [[nodiscard]] QString peerDisplayName() const;
    [[nodiscard]] ChatSidePanelLayout *sidePanelLayout() const { return _sidePanels; }
    [[nodiscard]] ChatInfoPanel *infoPanel() const { return _infoPanel; }
    [[nodiscard]] ChatPeerSafety *peerSafety() const { return _safety; }
    [[nodiscard]] ChatQuickReplies *quickReplies() const { return _quickReplies; }
    [[nodiscard]] ChatOutsideOpeners *outsideOpeners() const { return _openers; }
    [[nodiscard]] ChatCallStarter *callStarter() const { return _calls; }
    // The banner of a call the peer can be joined in.
    [[nodiscard]] QWidget *callBanner() const { return _callBanner.widget; }
    // The bar of a call started here, with its End button (hidden while there is none).
    [[nodiscard]] QWidget *startedCallBar() const { return _startedCallBar; }

    // A message new to this chat, or another copy of one it shows (an echo, the inbox copy, the
    // service's copy of a message being sent): it takes a row of its own or the row of the entry
    // it stands for; no other row is made again.
    void onMessagesAdded(const QList<Message> &messages);
    // A shown message changed (receipt, edit, deletion, reaction, send state): its row alone is
    // made again. A message outside the shown window is the store's business.
    void onMessageChanged(const Message &message);

    // Sends the field's text with the pending files.
    void sendMessage();
    [[nodiscard]] ChatMessageSender &sender() const { return *_sender; }
    [[nodiscard]] ChatComposerInput &composerInput() const { return *_input; }
    [[nodiscard]] ChatAttachmentController &attachments() const { return *_attachments; }
    [[nodiscard]] ChatPendingFilesStrip *pendingFilesStrip() const { return _strip; }
    [[nodiscard]] ChatVoiceRecorder &voiceRecorder() const { return *_voice; }
    [[nodiscard]] ChatShareController &shares() const { return *_shares; }
    // Made the first time a recording starts; null until then.
    [[nodiscard]] DesktopVoiceRecordingBar *recordingBar() const { return _recordingBar; }
    // Starts a drag of files over the message area (drag enter / leave) and drops them: local
    // regular files wait in the composer.
    void setDragging(bool dragging);
    void dropFiles(const QStringList &paths);

Q_SIGNALS:
    // The scroll target was brought into view, or dropped because the chat has no messages.
    void scrollTargetHandled();
    void callRequested(const QString &kind);
    void headerMenuChosen(const QString &entry);
    void infoPanelRequested();
    // A button of the peer card: "safety" (safety tools), "block" or "add" (to contacts).
    void peerCardActionRequested(const QString &action);
    // The conversation was deleted here: the host takes the view away.
    void chatDeleted(qint64 conversationId);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    [[nodiscard]] ChatSection *openSection();
    QWidget *buildComposer();
    // The formatting toolbar and the recording bar, made above the field on first use.
    TextFormattingToolbar &formattingToolbarMade();
    DesktopVoiceRecordingBar &recordingBarMade();
    void setUp();
    void tearDown();

    // The account's services, or null while nobody is signed in.
    [[nodiscard]] ChatRepository *repository() const;
    [[nodiscard]] PusherService *pusher() const;
    [[nodiscard]] LocalStorageService *storage() const;

    // ---- Loading and paging ----
    QCoro::Task<> loadMessages();
    QCoro::Task<> loadOlderMessages();
    QCoro::Task<> markReadAfterLoad(quint64 generation);
    void maybeLoadOlder();
    void onWheelAtTop(const QWheelEvent &wheel, bool atTop);
    void replaceMessages(QList<Message> messages);
    // Folds the service's newest page into the shown window.
    void foldNewestPage(QList<Message> page);
    // The cached messages just older than `oldest`; none when the cache has no more.
    QCoro::Task<QList<Message>> loadOlderCachedPage(ChatRef chat, Message oldest);
    // Puts an older page above the shown messages.
    void prependOlder(const QList<Message> &older);
    // Brings the pending scroll target into view, or the newest message when there is none.
    void scrollAfterLoad(bool loadEnded);
    void scrollToBottom();
    void updateTaskbarBadge();

    // ---- Realtime ----
    void setupRealtimeListener();
    // The peer started or stopped typing (or recording, when `recording`).
    void onPeerActivity(std::optional<qint64> userId, bool active, bool recording, const QString &name);
    // A group member started or stopped; each member's entry ends on its own timer.
    void onMemberActivity(qint64 userId, bool active, bool recording, const QString &name);
    void scheduleQuietRefresh();
    // Fetches the newest page again and folds it in (receipts, reactions, edits), with no loading
    // state; what is being sent stays.
    QCoro::Task<> refreshMessagesQuietly();
    // The call messages of a group call that ended show it ended.
    void patchCallSessionEnded(qint64 sessionId, std::optional<qint64> durationSeconds);
    // The calls whose outcome is among `arrived` are over in the messages that offered to join them.
    void settleCallsOver(const QList<Message> &arrived);
    // The names of the people in the chat (the saved names, the group's members or the peer, and
    // the senders of the shown messages over them), as the user saved them; true when they
    // changed. The caller repaints.
    bool refreshSenderNames();
    // The saved names were loaded again: the rows and the header show them.
    void onContactNamesLoaded();
    void scheduleActivityClear(qint64 ms, bool recording);
    // Places one copy of a message in the window and its row in the list.
    void placeMessage(const Message &message);
    // Follows the chat session's change feed: the messages it adds to this chat and the ones it
    // changes are shown from its copy.
    void followSession();
    void onSessionMessagesAdded(ChatRef chat, const QList<MessageKey> &keys);
    void onSessionMessageChanged(const MessageKey &key, MessageChange::Flags flags);
    [[nodiscard]] const MessageEntry *sessionEntry(const MessageKey &key) const;
    // The session's copy of a message shown here, in place of the shown one.
    void showSessionCopy(const Message &shown, const Message &copy);
    // A shown message the session changed in the cache alone is shown as the cache has it now.
    QCoro::Task<> showStoredCopy(MessageKey key);
    // The shown copy of the message with that server or client id; none when it is not shown.
    [[nodiscard]] const Message *shownMessage(qint64 id, const std::optional<QString> &clientId) const;
    void feedSession(const QList<Message> &newest);
    void onCallInvited(const QJsonObject &data);
    void scheduleMarkConversationAsRead();
    QCoro::Task<> markConversationAsReadQuiet();

    // ---- Peer tools ----
    void connectPeerTools();
    void connectPendingRequests();
    void showAttachmentMenu(QWidget *anchor);

    // ---- What the sender reads and changes ----
    ChatViewState &sendState() override { return _state; }
    ChatRef sendChat() const override { return _in.chat; }
    QString composerText() const override;
    void clearComposer() override;
    void sendStateChanged() override { renderState(); }
    void composerChanged() override { renderComposer(); }
    void scrollSendToBottom() override { scrollToBottom(); }
    QWidget *sendToastContext() override { return this; }

    // ---- Painting the state ----
    void renderState();
    void renderHistory();
    // What the rows are built with now (selection, today, the bubbles' actions).
    [[nodiscard]] HistoryBuildOptions historyOptions();
    // The call banner and the pinned bar, which read the shown messages.
    void renderMessageExtras();
    void renderHeader();
    void renderComposer();

    const ChatViewDeps _deps;
    ChatViewInputs _in;
    ChatViewState _state;
    Clock &_clock;
    QPointer<PusherService> _pusher;
    // The signed-in account's chat session; it ends at a change of account.
    QPointer<ChatSession> _session;
    ChatLiveChannel *_live;
    ChatMessageSender *_sender;
    ChatComposerInput *_input = nullptr;
    ChatAttachmentController *_attachments = nullptr;
    ChatPendingFilesStrip *_strip = nullptr;
    ChatVoiceRecorder *_voice = nullptr;
    ChatShareController *_shares = nullptr;
    DesktopVoiceRecordingBar *_recordingBar = nullptr;
    QVBoxLayout *_composerColumn = nullptr; // above the field: the bars made on first use go here

    ChatSidePanelLayout *_sidePanels = nullptr;
    ChatInfoPanel *_infoPanel = nullptr;
    ChatPeerSafety *_safety = nullptr;
    ChatQuickReplies *_quickReplies = nullptr;
    ChatOutsideOpeners *_openers = nullptr;
    ChatPendingOpenRequests *_requests = nullptr;
    ChatReplyBar *_statusReplyBar = nullptr;
    ChatReplyBar *_groupReplyBar = nullptr;
    ChatCallStarter *_calls = nullptr;
    ChatCallBannerSlot _callBanner;
    QWidget *_startedCallBar = nullptr;
    ChatSection *_section = nullptr; // a child of the view
    ChatKindLayer *_groupLayer = nullptr; // a child of the view, for a group
    QWidget *_composerArea = nullptr;
    QWidget *_messageArea = nullptr;
    QStackedLayout *_faces = nullptr;
    HistoryListWidget *_history = nullptr;
    std::unique_ptr<HistoryProjection> _projection;
    std::function<void(MessageCardRegistry &)> _listCards; // registers the cards kept with the history list
    ChatSkeletonList *_skeleton = nullptr;
    ChatEmptyState *_empty = nullptr;
    ChatDropOverlay *_dropOverlay = nullptr;
    PeerActivityRow *_activity = nullptr;
    ChatMessageField *_field = nullptr;
    DesktopComposerTrailingAction *_trailing = nullptr;
    DesktopMessageComposerPill *_pill = nullptr;
    TextFormattingToolbar *_toolbar = nullptr;
    ChatMentionList *_mentionList = nullptr;
    ChatMessageActions *_actions = nullptr;
    bool _dark = false;
    bool _scrollPending = false;
};
