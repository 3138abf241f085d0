/*
 * Builds and runs the screen of one chat: it lays out header, history and composer, loads
 * messages, follows live events and paints the result. The shared data sits in `_state`; messages
 * from the cache, the service and the session are merged into `_state.messages` and reach the list
 * through `_projection`, row by row where a change fits and through renderHistory() where it does
 * not. A load takes a number from `loadGeneration`, and a coroutine that resumes under a newer
 * number drops its result. buildLayout() has to run before setUp(), which uses the section, the
 * composer input and the helpers made there.
 */
#include "features/chats/ui/chat_view/chat_view.h"

#include "core/async/exceptions.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/connectivity/realtime_link.h"
#include "core/async/launch.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "data/chat_session.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_repository.h"
#include "data/chats/chat_live_channel.h"
#include "data/chats/conversation_message_list.h"
#include "features/chats/ui/chat_view/chat_attachment_controller.h"
#include "features/chats/ui/chat_view/chat_composer_input.h"
#include "features/chats/ui/chat_view/chat_composer_mentions.h"
#include "features/chats/ui/chat_view/chat_group_section.h"
#include "features/chats/ui/chat_view/chat_call_starter.h"
#include "features/chats/ui/chat_view/chat_info_panel.h"
#include "features/chats/ui/chat_view/chat_pending_files_strip.h"
#include "features/chats/ui/chat_view/chat_share_controller.h"
#include "features/chats/ui/chat_view/chat_voice_recorder.h"
#include "features/chats/ui/chat_view/desktop_voice_recording.h"
#include "features/chats/ui/chat_view/chat_list_placeholders.h"
#include "features/chats/ui/chat_view/chat_mention_list.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "features/chats/ui/chat_view/chat_peer_section.h"
#include "features/chats/ui/attach/chat_attachment_menu_sheet.h"
#include "features/chats/ui/chat_view/chat_outside_openers.h"
#include "features/chats/ui/chat_view/chat_pending_open_requests.h"
#include "features/chats/ui/chat_view/chat_peer_safety.h"
#include "features/chats/ui/chat_view/chat_quick_replies.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "features/chats/ui/chat_view/desktop_message_composer_pill.h"
#include "features/chats/ui/chat_view/peer_activity_row.h"
#include "features/chats/ui/chat_view/text_formatting_toolbar.h"
#include "widgets/chat_kind_layer.h"
#include "widgets/history/history_items_builder.h"
#include "features/chats/ui/side_panel/chat_side_panel_layout.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/history_projection.h"
#include "widgets/history/message_attachment_section.h"
#include "features/chats/message_actions/message_action_rules.h"
#include "features/chats/ui/history_actions/history_cards.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/history_projection.h"
#include "widgets/history/message_attachment_section.h"
#include "features/chats/ui/message_actions/chat_message_actions.h"
#include "features/chats/ui/message_actions/chat_pinned_bar.h"
#include "features/chats/ui/message_actions/chat_reply_bar.h"
#include "realtime/pusher_service.h"
#include "services/bot_contact_registry.h"
#include "utils/emoji/emoji_recents.h"
#include "utils/text_cap.h"
#include "utils/text_formatting.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/emoji/desktop_emoji_picker_popup.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QCoroTimer>
#include <QDebug>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

namespace {

// A call still going on, which its message offers to join.
bool isOpenCall(const CallCard &call)
{
    // A missing status becomes an empty string and so counts as over. Case is ignored: "Ongoing"
    // is open, "ended" is not.
    const QString status = call.status.value_or(QString());
    return status.compare(u"calling", Qt::CaseInsensitive) == 0 || status.compare(u"ongoing", Qt::CaseInsensitive) == 0;
}

// Lets pending paints happen before the next step.
QCoro::Task<> nextFrame()
{
    // Even a wait of zero goes back to the event loop, so whatever the caller knew before it, such
    // as the view still existing or its load being the newest, has to be checked again afterwards.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

// The parameters are moved into `_deps` and `_in`, so the later initialisers read the members and
// not the emptied parameters. Members are initialised in the order of their declaration: `_deps`
// has to stay declared before `_clock`, `_live` and `_sender`.
ChatView::ChatView(ChatViewDeps deps, ChatViewInputs inputs, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _in(std::move(inputs)), _clock(*_deps.clock), _live(new ChatLiveChannel(_deps.urls, this)),
      _sender(new ChatMessageSender(_deps, *this, this)), _dark(DesktopTheme::isDark())
{
    setObjectName(QStringLiteral("ChatView"));
    setAcceptDrops(true);
    buildLayout();
    setUp();
}

// The child objects still exist here, because QObject deletes them in its own destructor, after
// this body. That is why tearDown() may still call `_input` and `_live`.
ChatView::~ChatView()
{
    tearDown();
}

// ---------------------------------------------------------------------------------------------
// Layout

// The part of the screen that depends on the kind of chat: the peer's for a conversation, the
// groups feature's layer for a group or channel.
ChatSection *ChatView::openSection()
{
    // Both conditions count: a group for which no layer factory is given gets the peer section and
    // leaves `_groupLayer` unassigned. Code that needs the layer therefore tests the pointer and
    // not the kind of chat.
    if (_in.chat.isGroup() && _deps.makeGroupLayer) {
        _groupLayer = _deps.makeGroupLayer({.groupId = _in.chat.id,
                                            .name = _in.title,
                                            .avatarUrl = _in.avatarUrl,
                                            .memberCount = _in.memberCount,
                                            .listSaysChannel = _in.isChannel,
                                            .dark = _dark});
        _groupLayer->setParent(this);
        return new ChatGroupSection(*_groupLayer, _state, this);
    }
    return new ChatPeerSection(_deps, *this, _state, _in, _dark);
}

// The order of construction matters. The section comes first because it decides whether
// `_groupLayer` exists, which the composer and the bottom bar depend on; `_actions` needs
// `_history`; the peer tools need the side panels, the field and the input.
void ChatView::buildLayout()
{
    auto *chatColumn = new QWidget;
    _sidePanels = new ChatSidePanelLayout(chatColumn);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_sidePanels);
    auto *column = new QVBoxLayout(chatColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _section = openSection();
    column->addWidget(_section->header());
    connect(_section, &ChatSection::headerChanged, this, &ChatView::renderHeader);
    connect(_section, &ChatSection::leadingRowsChanged, this, &ChatView::renderHistory);
    // The factories in `_deps` are optional. Without one its bar is left out, and
    // renderMessageExtras() tests the banner's function before it calls it.
    if (_deps.makeCallBanner) {
        _callBanner = _deps.makeCallBanner(_dark);
        column->addWidget(_callBanner.widget);
    }
    if (_deps.makeStartedCallBar) {
        _startedCallBar = _deps.makeStartedCallBar(_dark);
        column->addWidget(_startedCallBar);
    }
    // "Media" and "Search" are handled here for both kinds of chat; the entries that clear, export
    // or delete are connected in connectPeerTools(). Entries are matched by their exact text, so a
    // renamed entry has to change in both places that send and compare it.
    connect(this, &ChatView::headerMenuChosen, this, [this](const QString &entry) {
        if (entry == u"Media" && _deps.openMediaGallery)
            _deps.openMediaGallery(this, _in.chat.id, _in.title);
        else if (entry == u"Search" && _deps.openSearchInChat)
            _deps.openSearchInChat(this, _in.chat, _in.title);
    });

    auto *frame = new ChatMessageAreaFrame(_dark);
    _messageArea = frame;
    auto *areaColumn = new QVBoxLayout(frame);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    auto *facesHost = new QWidget;
    areaColumn->addWidget(facesHost, 1);
    _faces = new QStackedLayout(facesHost);
    // One face shows at a time. Which one is current also tells placeMessage(), prependOlder() and
    // onMessageChanged() whether the rows are on screen and can be changed one by one.
    _faces->setStackingMode(QStackedLayout::StackOne);
    _history = new HistoryListWidget(_deps.images);
    _history->setObjectName(QStringLiteral("ChatHistory"));
    _projection = std::make_unique<HistoryProjection>(*_history);
    // The cards' state lives with the list: rows rebuilt on every change find their polls loaded.
    if (_deps.cards.cardsForList)
        _listCards = _deps.cards.cardsForList(_history);
    _skeleton = new ChatSkeletonList(_dark);
    _empty = new ChatEmptyState(_dark);
    _faces->addWidget(_history);
    _actions = new ChatMessageActions(_deps, _state, _in, this, _history);
    // Index 1 is right below the header and above a call banner added earlier. renderHeader()
    // hides the header in selection mode, so this bar appears in its place.
    column->insertWidget(1, _actions->selectionBar());
    connect(_actions, &ChatMessageActions::messagesChanged, this, &ChatView::renderHistory);
    // A selection changes two things: whether the header shows, and the options with which the
    // rows are built.
    connect(_actions, &ChatMessageActions::selectionChanged, this, [this] {
        renderHeader();
        renderHistory();
    });
    // What the user types right after choosing Reply is the answer: the field takes the keys.
    connect(_actions, &ChatMessageActions::replyChanged, this, [this] {
        if (_state.replyingTo)
            _field->setFocus(Qt::OtherFocusReason);
    });
    // While the program is offline or reconnecting the peer's presence is old news.
    connect(_deps.connectivity, &StateCellBase::changed, this, &ChatView::renderHeader);
    connect(_deps.realtimeLink, &StateCellBase::changed, this, &ChatView::renderHeader);
    _faces->addWidget(_skeleton);
    _faces->addWidget(_empty);
    // The overlay is a child of the frame but has no place in its layout, so it does not resize
    // with it. eventFilter() and renderState() set its geometry by hand.
    _dropOverlay = new ChatDropOverlay(_dark, frame);
    _dropOverlay->hide();
    frame->installEventFilter(this);
    // Wheel events of a scroll area arrive at its viewport, so the filter has to sit there and not
    // on the list itself.
    _history->viewport()->installEventFilter(this);
    _empty->installEventFilter(this);
    column->addWidget(_actions->pinnedBar());
    column->addWidget(frame, 1);
    // This signal and the scroll bar below may both ask for the same page; maybeLoadOlder() drops
    // the second request while `isLoadingMore` is set.
    connect(_history, &HistoryListWidget::moreHistoryWanted, this, &ChatView::maybeLoadOlder);
    connect(_history->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value <= kOlderPageThresholdPx)
            maybeLoadOlder();
    });

    _activity = new PeerActivityRow(_dark);
    _activity->hide();
    areaColumn->addWidget(_activity);
    _statusReplyBar = new ChatReplyBar(_dark, ChatReplyBar::Kind::status);
    _statusReplyBar->setObjectName(QStringLiteral("ChatStatusReplyBar"));
    _groupReplyBar = new ChatReplyBar(_dark, ChatReplyBar::Kind::groupMessage);
    _groupReplyBar->setObjectName(QStringLiteral("ChatGroupReplyBar"));
    column->addWidget(_statusReplyBar);
    column->addWidget(_groupReplyBar);
    column->addWidget(_actions->replyBar());
    _composerArea = buildComposer();
    column->addWidget(_composerArea);
    if (_groupLayer) {
        column->addWidget(_groupLayer->bottomBar());
        // Names come first, because renderState() builds the rows from the names held in `_state`.
        connect(_groupLayer, &ChatKindLayer::changed, this, [this] {
            refreshSenderNames();
            renderState();
        });
        connect(_groupLayer, &ChatKindLayer::callRequested, this, &ChatView::callRequested);
        connect(_groupLayer, &ChatKindLayer::menuChosen, this, [this](const QString &value) {
            if (value == u"search" && _deps.openSearchInChat)
                _deps.openSearchInChat(this, _in.chat, _in.title);
        });
        connect(_groupLayer, &ChatKindLayer::infoPanelRequested, this, [this] {
            _sidePanels->setSidePanel(_groupLayer->makeInfoPanel());
            _sidePanels->setShowSidePanel(true);
        });
        connect(_groupLayer, &ChatKindLayer::infoPanelCloseRequested, this, [this] { _sidePanels->setShowSidePanel(false); });
        connect(_groupLayer, &ChatKindLayer::infoPanelReplaced, this, [this](QWidget *content) {
            _sidePanels->setSidePanel(content);
            _sidePanels->setShowSidePanel(true);
        });
        connect(_sidePanels, &ChatSidePanelLayout::closeRequested, this, [this] { _sidePanels->setShowSidePanel(false); });
    }
    connectPeerTools();
    // Status replies, private replies and drafts other screens leave are for conversations.
    if (!_in.chat.isGroup())
        connectPendingRequests();
}

// The attach button's tiles: the pickers, the shares and the outside openers of this view. A
// one-to-one chat makes no polls, so only a group has the "Poll" tile.
void ChatView::showAttachmentMenu(QWidget *anchor)
{
    // The menu's callbacks are stored and run after this method has returned, perhaps when the
    // view is gone. `run` wraps each action with a guarded pointer and passes the live view in, so
    // the actions themselves need no check.
    const QPointer<ChatView> self(this);
    const auto run = [self](auto action) {
        return [self, action] {
            if (self)
                action(*self);
        };
    };
    ChatAttachmentMenuCallbacks callbacks;
    callbacks.onGallery = run([](ChatView &v) { v._attachments->pickPhotoOrVideo(); });
    callbacks.onCamera = run([](ChatView &v) { v._attachments->pickFromCamera(); });
    callbacks.onDocument = run([](ChatView &v) { v._attachments->pickFiles(); });
    callbacks.onAudio = run([](ChatView &v) { v._attachments->pickAudio(); });
    callbacks.onLocation = run([](ChatView &v) { v._shares->shareLocation(); });
    callbacks.onContact = run([](ChatView &v) { v._shares->shareContact(); });
    callbacks.onTaskApp = run([](ChatView &v) { launchGuarded(v._openers->openTarnvik(), QStringLiteral("chat_view: task app")); });
    callbacks.onWallet = run([](ChatView &v) { v._openers->openVekoWallet(); });
    // A group also needs `composePoll`; without it the callback stays empty.
    if (_in.chat.isGroup() && _deps.composePoll)
        callbacks.onPoll = run([](ChatView &v) { v._attachments->createPoll(); });
    if (_deps.showAttachmentMenu)
        _deps.showAttachmentMenu(this, anchor, std::move(callbacks));
}

// A status reply, a private reply to a group message or a draft left for this conversation by
// another screen lands in the composer; the bars show what the next message answers.
void ChatView::connectPendingRequests()
{
    _requests = new ChatPendingOpenRequests(_deps, *this, _in.chat.id);
    // A reply that brings no draft leaves the text already in the field alone; one with a draft
    // replaces it. The bar appears through renderComposer(), which reads the reply stored here.
    connect(_requests, &ChatPendingOpenRequests::statusReplyTaken, this, [this](const PendingStatusReply &reply, const std::optional<QString> &draft) {
        _state.referencedStatus = reply;
        if (draft)
            _input->replaceText(*draft, draft->size());
        renderComposer();
    });
    connect(_requests, &ChatPendingOpenRequests::groupMessageReplyTaken, this, [this](const PendingGroupMessageReply &reply) {
        _state.referencedGroupMessage = reply;
        renderComposer();
    });
    connect(_requests, &ChatPendingOpenRequests::draftTaken, this, [this](const QString &text) { _input->replaceText(text, text.size()); });
    connect(_statusReplyBar, &ChatReplyBar::closeRequested, this, [this] {
        _state.referencedStatus.reset();
        renderComposer();
    });
    connect(_groupReplyBar, &ChatReplyBar::closeRequested, this, [this] {
        _state.referencedGroupMessage.reset();
        renderComposer();
    });
}

// The card's buttons, the header's peer area and its chat entries reach the info panel and the
// safety tools; what they change comes back into the view's state.
void ChatView::connectPeerTools()
{
    _openers = new ChatOutsideOpeners(_deps, *this);
    _calls = new ChatCallStarter(_deps, *this);
    // Connected before the return for groups below, because calls start from either kind of chat.
    // The helper is the connection's context, so the connection ends with it.
    connect(this, &ChatView::callRequested, _calls,
            [this](const QString &type) { launchGuarded(_calls->startCall(type), QStringLiteral("chat_view: start call")); });
    // The peer's card, safety tools, quick replies and contact panel have no place in a group.
    if (_in.chat.isGroup())
        return;
    _infoPanel = new ChatInfoPanel(_deps, *this, *_sidePanels);
    _safety = new ChatPeerSafety(_deps, *this);
    _quickReplies = new ChatQuickReplies(_deps, *this, *_field, *_input, _dark);
    connect(this, &ChatView::infoPanelRequested, _infoPanel,
            [this] { launchGuarded(_infoPanel->openInfoPanel(), QStringLiteral("chat_view: open info panel")); });
    // Actions are compared by their exact text, and an unknown one does nothing.
    connect(this, &ChatView::peerCardActionRequested, _safety, [this](const QString &action) {
        if (action == u"safety")
            launchGuarded(_safety->showPeerSafetyTools(), QStringLiteral("chat_view: safety tools"));
        else if (action == u"block")
            launchGuarded(_safety->confirmBlockPeer(), QStringLiteral("chat_view: block"));
        else if (action == u"add")
            launchGuarded(_safety->addPeerToContacts(), QStringLiteral("chat_view: add to contacts"));
    });
    connect(this, &ChatView::headerMenuChosen, _safety, [this](const QString &entry) {
        if (entry == u"Clear chat")
            launchGuarded(_safety->clearChat(), QStringLiteral("chat_view: clear chat"));
        else if (entry == u"Export chat")
            launchGuarded(_safety->exportChat(), QStringLiteral("chat_view: export chat"));
        else if (entry == u"Delete chat")
            launchGuarded(_safety->deleteChat(), QStringLiteral("chat_view: delete chat"));
    });
    // The peer found gives the title and the sender names their source through
    // effectiveOtherUser(), so the whole state is painted and not the header alone.
    connect(_infoPanel, &ChatInfoPanel::peerFound, this, [this](const User &peer) {
        _state.otherUser = peer;
        renderState();
    });
    // Empties what is on screen, whichever tool cleared the chat. With no messages left
    // renderHistory() shows the leading rows if there are some, otherwise the empty face.
    const auto emptyHistory = [this] {
        _state.messages.clear();
        renderState();
    };
    connect(_infoPanel, &ChatInfoPanel::chatCleared, this, emptyHistory);
    connect(_safety, &ChatPeerSafety::chatCleared, this, emptyHistory);
    // The card is one of the section's leading rows. Making the rows again asks the section for
    // them anew, which is how the flag takes effect.
    connect(_safety, &ChatPeerSafety::peerCardHideRequested, this, [this] {
        _state.peerCardHidden = true;
        renderHistory();
    });
    connect(_safety, &ChatPeerSafety::peerAddedToContacts, this, [this] {
        _state.peerIsContact = true;
        renderHistory();
    });
    connect(_safety, &ChatPeerSafety::chatDeleted, this, [this] { Q_EMIT chatDeleted(_in.chat.id); });
}

// Puts the composer's parts together from top to bottom: the mention list (with a group layer),
// the waiting files and the pill. The input has to exist before the helpers connected to it, and
// `_sender` is already there from the constructor.
QWidget *ChatView::buildComposer()
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("ChatComposerArea"));
    // A plain widget paints the palette's window colour set below because of this flag; without it
    // the ground would not be drawn.
    area->setAutoFillBackground(true);
    QPalette palette = area->palette();
    QColor ground = _dark ? QColor(0x11, 0x1B, 0x21) : DesktopShellColors::chatThreadBackground(this, false);
    ground.setAlphaF(_dark ? 0.92F : 0.98F);
    palette.setColor(QPalette::Window, ground);
    area->setPalette(palette);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(16, 10, 16, 14);
    column->setSpacing(6);
    // Kept because the toolbar and the recording bar are inserted into this column later, when
    // they are first needed.
    _composerColumn = column;

    if (_groupLayer) {
        _mentionList = new ChatMentionList(_dark);
        column->addWidget(_mentionList);
    }

    _strip = new ChatPendingFilesStrip(_dark, _deps.images);
    _strip->hide();
    column->addWidget(_strip);


    _field = new ChatMessageField(_dark);
    _trailing = new DesktopComposerTrailingAction(_dark);
    _pill = new DesktopMessageComposerPill(_dark, _field, _trailing);
    column->addWidget(_pill);
    _input = new ChatComposerInput(_deps, *this, *_field, this);
    // The mention list exists just when the layer does, so the layer can be dereferenced here.
    if (_mentionList)
        new ChatComposerMentions(*_groupLayer, _state, *_field, *_input, *_mentionList, this);
    _attachments = new ChatAttachmentController(_deps, *this, *_sender, this);
    connect(_input, &ChatComposerInput::mediaPasted, _attachments, &ChatAttachmentController::previewAndSendMedia);
    connect(_strip, &ChatPendingFilesStrip::removeRequested, _attachments, &ChatAttachmentController::removePendingFile);
    _shares = new ChatShareController(_deps, *this, *_sender, this);
    _voice = new ChatVoiceRecorder(_deps, *this, *_sender, this);
    connect(_trailing, &DesktopComposerTrailingAction::recordPressed, _voice, &ChatVoiceRecorder::recordAudio);
    // The field may ask to send while it holds nothing but spaces, which is stopped here. The
    // button below goes straight to sendMessage(), since it shows as a send button according to
    // `_state.canSend`.
    connect(_field, &ChatMessageField::sendRequested, this, [this] {
        if (!_field->trimmedText().isEmpty())
            sendMessage();
    });
    connect(_trailing, &DesktopComposerTrailingAction::sendPressed, this, &ChatView::sendMessage);
    connect(_pill, &DesktopMessageComposerPill::attachPressed, this, &ChatView::showAttachmentMenu);
    connect(_pill, &DesktopMessageComposerPill::emojiPressed, this, [this](QWidget *anchor) {
        // The popup's callbacks may run after the view has gone, so they hold a guarded pointer to
        // the input instead of `this`.
        QPointer<ChatComposerInput> input(_input);
        DesktopEmojiPickerPopup::open(
            this, anchor, *_deps.emojiRecents,
            [input] {
                if (input)
                    input->removeLastCharacter();
            },
            [input](const QString &emoji) {
                if (input)
                    input->appendEmoji(emoji);
            });
    });
    return area;
}

// Most chats never show the formatting toolbar or the recording bar: a chat opens without making
// them. Each takes its place above the field the first time it shows.
TextFormattingToolbar &ChatView::formattingToolbarMade()
{
    if (!_toolbar) {
        _toolbar = new TextFormattingToolbar(_dark);
        // The place is worked out from the strip, because other rows shift it. Without a mention
        // list the strip is at 0 and the pill at 1: the toolbar goes in at 1 and the pill moves to
        // 2. With a mention list each of these is one higher.
        _composerColumn->insertWidget(_composerColumn->indexOf(_strip) + 1, _toolbar, 0, Qt::AlignLeft);
        connect(_toolbar, &TextFormattingToolbar::formatRequested, _input, &ChatComposerInput::applyFormatting);
        connect(_toolbar, &TextFormattingToolbar::closeRequested, _input, &ChatComposerInput::closeFormattingToolbar);
    }
    return *_toolbar;
}

DesktopVoiceRecordingBar &ChatView::recordingBarMade()
{
    if (!_recordingBar) {
        _recordingBar = new DesktopVoiceRecordingBar(_dark);
        // Goes in right above the pill. Since the toolbar is placed right below the strip, the
        // order is strip, toolbar, recording bar, pill, whichever of the two was made first.
        _composerColumn->insertWidget(_composerColumn->indexOf(_pill), _recordingBar);
        // The bar is made when a recording is already running, so it takes the present count here;
        // the signal connected below brings the later ones.
        _recordingBar->setElapsedSeconds(_voice->elapsedSeconds());
        connect(_recordingBar, &DesktopVoiceRecordingBar::discardRequested, _voice, &ChatVoiceRecorder::cancelRecording);
        connect(_recordingBar, &DesktopVoiceRecordingBar::finishRequested, _voice, &ChatVoiceRecorder::stopRecording);
        connect(_voice, &ChatVoiceRecorder::elapsedChanged, _recordingBar, &DesktopVoiceRecordingBar::setElapsedSeconds);
    }
    return *_recordingBar;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void ChatView::setUp()
{
    _state.otherUser = _in.otherUser;
    _input->setAnnouncesTyping(!_in.isSavedMessages);
    // The coroutine lambda captures nothing and gets the view and the registry as parameters.
    // Parameters live in the coroutine's frame, while captures would die with the temporary lambda
    // at the first wait. The section is synced again once the bots are known.
    if (BotContactRegistry *bots = _deps.bots) {
        launchGuarded(
            [](QPointer<ChatView> self, BotContactRegistry *registry) -> QCoro::Task<> {
                co_await registry->ensureLoaded();
                if (self)
                    self->_section->syncFromInputs();
            }(this, bots),
            QStringLiteral("chat_view: bot contacts"));
    }
    _section->syncFromInputs();
    // Read before anything loads: without it the view cannot tell the user's own messages from the
    // other side's, which decides about following the end and marking as read.
    _state.currentUserId = _deps.prefs->getInt(SessionKeys::userId);
    // Has to come before loadMessages(), which hands its pages to the session through
    // feedSession().
    followSession();
    if (_deps.contactNames.onLoaded)
        _deps.contactNames.onLoaded(this, [this] { onContactNamesLoaded(); });
    refreshSenderNames();
    // Started first so that the peer card shows it is loading from the first paint.
    _section->refresh();
    // Renders the whole view before its first wait (the cache's window when it has one): a
    // render before it would build the history once more for nothing.
    launchGuarded(loadMessages(), QStringLiteral("chat_view: load messages"));
    setupRealtimeListener();
    // Quick replies are made in connectPeerTools() for conversations alone, so `_quickReplies`
    // must not be used past this point in a group.
    if (_in.chat.isGroup())
        return;
    launchGuarded(_quickReplies->loadQuickReplies(), QStringLiteral("chat_view: quick replies"));
    // The timer keeps running while the view is hidden, but asks the service for nothing until it
    // shows again.
    _state.peerRefreshTimer = _clock.repeating(kPeerRefreshMs, this, [this] {
        if (isVisible())
            _section->refresh();
    });
}

// Drops the timers before anything else, so that none of them starts new work in a view that is
// closing. The two member lists hold a timer for each member, which goes with its entry.
void ChatView::tearDown()
{
    _state.markReadTimer.reset();
    _state.peerRefreshTimer.reset();
    _state.readEventTimer.reset();
    _state.activityClears.clear();
    _state.typingMembers.clear();
    _state.recordingMembers.clear();
    _input->takeBackTyping();
    _live->unbind();
}

// Takes new inputs and compares them with the former ones to do as little as needed: another chat
// resets the state and loads, a new scroll target in the same chat scrolls, and a changed peer
// syncs the section. The view is painted in each case.
void ChatView::setInputs(ChatViewInputs inputs)
{
    const ChatViewInputs previous = std::exchange(_in, std::move(inputs));
    _input->setAnnouncesTyping(!_in.isSavedMessages);
    // Everything that belongs to the former chat goes: messages, paging flags, activity and the
    // pending timers. loadMessages() raises `loadGeneration`, so pages still on their way for the
    // former chat are dropped when they arrive.
    if (previous.chat != _in.chat) {
        _state.messages.clear();
        // Assumed until a page says otherwise; with false here the new chat would not page back at
        // all.
        _state.hasMoreMessages = true;
        _state.cacheHasOlder = false;
        _state.isLoadingMore = false;
        _state.peerTyping = false;
        _state.peerRecording = false;
        _state.activityClears.clear();
        _state.typingMembers.clear();
        _state.recordingMembers.clear();
        _state.markReadTimer.reset();
        _state.readEventTimer.reset();
        _state.otherUser = _in.otherUser;
        launchGuarded(loadMessages(), QStringLiteral("chat_view: load messages"));
        setupRealtimeListener();
        if (_requests)
            _requests->setConversationId(_in.chat.id);
        _section->syncFromInputs();
        _section->refresh();
    } else if (_in.scrollToMessageId && _in.scrollToMessageId != previous.scrollToMessageId) {
        // The target is compared with the one in the previous inputs. The same id given twice in a
        // row does not scroll again, while clearing it and then setting it does.
        _state.scrollTarget = _in.scrollToMessageId;
        // During a load a row that is not there yet keeps its target for the end of that load.
        // With no load running, a missing row means that the target is given up.
        scrollAfterLoad(!_state.isLoading);
    }
    // Only the id and the phone count as another peer. A new name or picture alone does not sync
    // the section, though the painting below still runs.
    const auto idOf = [](const std::optional<User> &u) { return u ? std::optional<qint64>(u->id) : std::nullopt; };
    const auto phoneOf = [](const std::optional<User> &u) { return u ? u->phone : std::nullopt; };
    if (idOf(previous.otherUser) != idOf(_in.otherUser) || phoneOf(previous.otherUser) != phoneOf(_in.otherUser))
        _section->syncFromInputs();
    renderState();
}

// Null when the section's header is of another class, as the cast then fails; callers have to
// expect that.
ChatPeerHeader *ChatView::header() const
{
    return qobject_cast<ChatPeerHeader *>(_section->header());
}

// Asked for on each use and not kept, because it can change or go away. The coroutines here fetch
// it again after a wait and handle null.
ChatRepository *ChatView::repository() const
{
    return _deps.repository ? _deps.repository() : nullptr;
}

PusherService *ChatView::pusher() const
{
    return _deps.pusher ? _deps.pusher() : nullptr;
}

LocalStorageService *ChatView::storage() const
{
    return _deps.storage ? _deps.storage() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading and paging

void ChatView::replaceMessages(QList<Message> messages)
{
    // The list runs from oldest to newest. Paging takes its first sent entry as the oldest and
    // foldNewestPage() its last as the newest, so a list stored in another order would page from
    // the wrong message.
    ConversationMessageList::sortByTime(messages);
    ConversationMessageList::dedupe(messages);
    _state.messages = std::move(messages);
}

QCoro::Task<> ChatView::loadMessages()
{
    QPointer<ChatView> self(this);
    // Each load takes the next number. If load 1 waits while a second call makes the number 2,
    // load 1 finds 1 against 2 when it resumes and leaves without touching the state.
    const quint64 generation = ++_state.loadGeneration;
    // The pointer is tested first, because `_state` lives in the view and cannot be read once that
    // is gone.
    const auto current = [&] { return self && _state.loadGeneration == generation; };
    const ChatRef chat = _in.chat;
    _state.isLoading = true;
    _state.scrollTarget = _in.scrollToMessageId;
    // A chat without messages shows the skeleton now; one that is being loaded again keeps its
    // rows while it waits.
    renderState();
    ChatRepository *repo = repository();
    if (!repo) {
        _state.isLoading = false;
        renderState();
        co_return;
    }
    try {
        // The newest cached window first: the local store answers at once, so a cached chat
        // paints in the frame of the click. The rest of the cache stays where it is until the
        // reader scrolls up to it.
        QList<Message> latest = co_await repo->loadLatestMessages(chat);
        if (!current())
            co_return;
        // A full window suggests that the cache holds more behind it; a shorter one means that the
        // cache has been read to its end.
        _state.cacheHasOlder = latest.size() >= ChatRepository::kFirstWindow;
        if (!latest.isEmpty()) {
            // Has to run before the next line moves the list away.
            feedSession(latest);
            replaceMessages(std::move(latest));
            refreshSenderNames();
            renderState();
            // The load is not over, so a target row that is missing from the cache stays wanted
            // and is looked for again after the service's page.
            scrollAfterLoad(false);
        }
        // Lets the cached rows reach the screen before the request to the service begins.
        co_await nextFrame();
        if (!current())
            co_return;
        repo = repository();
        if (!repo)
            throw CorvessaException(QStringLiteral("no chat repository"));
        QList<Message> page;
        try {
            page = co_await repo->getNewestMessagesPage(chat);
        } catch (...) {
            // With something cached to show, a failed page is no error for the reader.
            if (!current() || _state.messages.isEmpty())
                throw;
            qCDebug(lcChats).noquote() << QStringLiteral("%1#%2 messages API failed, using cache: ").arg(chat.isGroup() ? u"Group" : u"DM").arg(chat.id)
                                              + describeException(std::current_exception());
        }
        if (!current())
            co_return;
        // An empty page, whether it came from the service or from the failure caught above, leaves
        // the cached rows and the paging flags as they are.
        if (!page.isEmpty()) {
            feedSession(page);
            foldNewestPage(std::move(page));
            refreshSenderNames();
        }
        // Cleared before painting: with no messages and the flag still set, renderHistory() would
        // keep the skeleton instead of the empty face.
        _state.isLoading = false;
        renderState();
        scrollAfterLoad(true);
    } catch (...) {
        const QString text = describeException(std::current_exception());
        // If a newer load has started, `isLoading` and the rows belong to it, so the older failure
        // neither resets them nor shows a toast.
        if (!current())
            co_return;
        _state.isLoading = false;
        renderState();
        SnackbarHelper::showError(this, QStringLiteral("Failed to load messages: ") + text);
        co_return;
    }
    // Outside the try block, so that a failure to mark as read is not reported as a failure to
    // load.
    co_await markReadAfterLoad(generation);
}

void ChatView::feedSession(const QList<Message> &newest)
{
    // The session keeps the newest messages of the chat, so that what arrives for them (receipts,
    // edits, deletions) is applied there once and handed back here. Older pages stay the cache's.
    if (_session)
        _session->applyPage(_in.chat, newest);
}

void ChatView::foldNewestPage(QList<Message> page)
{
    const bool full = page.size() >= kFullPage;
    // Sorted first so that `page.first()` is the page's oldest message, which the test for a hole
    // below relies on.
    ConversationMessageList::sortByTime(page);
    // The list is in order of time, so the last sent entry the loop meets is the newest one.
    // Entries still being sent are passed over: their time says nothing about how far the cache
    // reaches.
    std::optional<ChatDateTime> newestShown;
    for (const Message &m : std::as_const(_state.messages))
        if (!ConversationMessageList::isUnsent(m))
            newestShown = m.createdAt;
    // Say the newest message shown is from 10:00. A full page that starts at 12:00 leaves a gap
    // between the two, while one that starts at 9:50 overlaps and is merged below. A page that is
    // not full reaches back to the start of the chat, so it leaves no gap.
    if (full && newestShown && *newestShown < page.first().createdAt) {
        // More came while the chat was away than a page holds: the cache has a hole between its
        // newest messages and the page. The page alone (with what is still being sent) is shown,
        // and older pages come from the service, which fills the hole.
        QList<Message> unsent;
        for (const Message &m : std::as_const(_state.messages))
            if (ConversationMessageList::isUnsent(m))
                unsent.append(m);
        replaceMessages(ChatRepository::mergeMessageHistory(unsent, page));
        _state.cacheHasOlder = false;
    } else {
        // What arrived over the realtime link while the page was on its way stays.
        replaceMessages(ChatRepository::mergeMessageHistory(_state.messages, page));
    }
    // A short page does not end the paging while the cache still has older messages to give.
    _state.hasMoreMessages = full || _state.cacheHasOlder;
}

// Marks the chat read in the local store first, so that the badge drops without waiting for the
// service. When the service then fails, the failure is logged, the chat's row is not told, and the
// local mark stays.
QCoro::Task<> ChatView::markReadAfterLoad(quint64 generation)
{
    QPointer<ChatView> self(this);
    ChatRepository *repo = repository();
    if (!repo)
        co_return;
    const ChatRef chat = _in.chat;
    co_await repo->markAsReadLocally(chat);
    // Another load has started, for this chat or a different one, and does its own marking.
    if (!self || _state.loadGeneration != generation)
        co_return;
    updateTaskbarBadge();
    try {
        co_await repo->markRead(chat);
    } catch (...) {
        qCDebug(lcChats).noquote() << (chat.isGroup() ? QStringLiteral("Failed to mark group as read (server): ")
                                                       : QStringLiteral("Failed to mark conversation as read (server): "))
                                              + describeException(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // The chat's row shows it read.
    if (_deps.markRowRead)
        _deps.markRowRead(_in.chat);
    updateTaskbarBadge();
}

// Pulling past the top of the history (or of an empty chat) loads it again, as a pull to
// refresh does on a touch screen.
void ChatView::onWheelAtTop(const QWheelEvent &wheel, bool atTop)
{
    // Positive when the wheel turns towards older messages.
    const int towardsTop = wheel.angleDelta().y();
    // A turn the other way, or any turn away from the top, starts the count over, so separate
    // small scrolls do not add up to a reload.
    if (!atTop || towardsTop <= 0) {
        _state.overscroll = 0;
        return;
    }
    _state.overscroll += towardsTop;
    // A usual wheel notch is 120, so three in a row add up to 360, which is what is compared with
    // the threshold. While a load runs the sum may grow, but no second load starts.
    if (_state.overscroll < kPullToRefreshDelta || _state.isLoading)
        return;
    _state.overscroll = 0;
    launchGuarded(loadMessages(), QStringLiteral("chat_view: pull to refresh"));
}

// Called for any scroll near the top, so its tests have to be cheap and turn away repeats. An
// empty chat is refused because there is no message to page back from.
void ChatView::maybeLoadOlder()
{
    // While the newest page is on its way the reader pages through the cache; the service is
    // asked for older pages once that load is over.
    if ((_state.isLoading && !_state.cacheHasOlder) || _state.isLoadingMore || !_state.hasMoreMessages || _state.messages.isEmpty())
        return;
    launchGuarded(loadOlderMessages(), QStringLiteral("chat_view: older messages"));
}

// Gets one older page: from the cache while `cacheHasOlder` holds, otherwise from the service. A
// cached page ends the call; an empty answer from the cache goes on to the service in the same
// call, unless the newest page is still loading.
QCoro::Task<> ChatView::loadOlderMessages()
{
    QPointer<ChatView> self(this);
    if (_state.isLoadingMore || !_state.hasMoreMessages || _state.messages.isEmpty())
        co_return;
    std::optional<Message> oldest;
    // The first sent entry is the oldest, as the list is in order of time. Entries being sent are
    // skipped, because the service pages by an id and a time it knows.
    for (const Message &m : std::as_const(_state.messages)) {
        if (!ConversationMessageList::isUnsent(m)) {
            oldest = m;
            break;
        }
    }
    ChatRepository *repo = repository();
    if (!oldest || !repo)
        co_return;
    const quint64 generation = _state.loadGeneration;
    const auto current = [&] { return self && _state.loadGeneration == generation; };
    // Set before the first wait, so that further scrolling cannot ask for the same page again.
    _state.isLoadingMore = true;
    if (_state.cacheHasOlder) {
        const QList<Message> cached = co_await loadOlderCachedPage(_in.chat, *oldest);
        if (!current())
            co_return;
        // A page shorter than asked for was the cache's last, so the next call goes to the
        // service.
        _state.cacheHasOlder = cached.size() >= kCachedOlderPage;
        if (!cached.isEmpty()) {
            // Released before the rows change, so that a scroll they cause can already ask for the
            // next page.
            _state.isLoadingMore = false;
            prependOlder(cached);
            co_return;
        }
        // The repository may have changed during the wait. While the newest page is loading the
        // service is not asked for older ones; the next scroll after that load does it.
        repo = repository();
        if (!repo || _state.isLoading) {
            _state.isLoadingMore = false;
            co_return;
        }
    }
    // A conversation pages by message id, a group by time.
    const OlderMessagesPage page = co_await repo->getOlderMessages(_in.chat, {.beforeId = oldest->id, .before = oldest->createdAt});
    if (!current())
        co_return;
    _state.isLoadingMore = false;
    if (page.failed) {
        // A blip is not the end of the history: the next scroll asks again.
        qCDebug(lcChats).noquote() << (_in.chat.isGroup() ? QStringLiteral("Load older group messages failed: page not loaded")
                                                           : QStringLiteral("Load older DM messages failed: page not loaded"));
        co_return;
    }
    // An empty page that did not fail marks the start of the chat, and maybeLoadOlder() asks no
    // more.
    if (page.messages.isEmpty()) {
        _state.hasMoreMessages = false;
        co_return;
    }
    _state.hasMoreMessages = page.hasMore;
    prependOlder(page.messages);
    refreshSenderNames();
}

// Answers with an empty list when there is no store, no stored copy of the message or an error,
// and the caller then turns to the service. Both parameters are copies, because the list the
// message came from may change while this waits.
QCoro::Task<QList<Message>> ChatView::loadOlderCachedPage(ChatRef chat, Message oldest)
{
    QPointer<ChatView> self(this);
    LocalStorageService *storage = this->storage();
    if (!storage)
        co_return QList<Message>{};
    try {
        // The cache pages by its own row key, which the stored copy carries as its client id.
        QString rowKey = oldest.clientId.value_or(QString());
        if (oldest.id >= 1) {
            // Named: g++ 12 cannot take a braced list inside a co_await.
            const QList<qint64> ids{oldest.id};
            const QList<Message> stored = co_await storage->loadMessagesByIds(chat, ids);
            if (!self)
                co_return QList<Message>{};
            // A message that is shown but not stored has no row to page from; the empty key ends
            // the search just below.
            rowKey = stored.isEmpty() ? QString() : stored.first().clientId.value_or(QString());
        }
        if (rowKey.isEmpty())
            co_return QList<Message>{};
        // Awaited here instead of being handed on, so that an error while reading lands in the
        // catch below.
        co_return co_await storage->loadMessagesBefore(chat, rowKey, kCachedOlderPage);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("chat_view: older cached messages: ") + describeException(std::current_exception());
    }
    co_return QList<Message>{};
}

void ChatView::prependOlder(const QList<Message> &older)
{
    // Pages may overlap what is shown. With 50 and 51 on screen and a page of 48, 49 and 50, only
    // 48 and 49 are added.
    QSet<qint64> known;
    for (const Message &m : std::as_const(_state.messages))
        known.insert(m.id);
    QList<Message> combined;
    for (const Message &m : older)
        if (!known.contains(m.id))
            combined.append(m);
    if (combined.isEmpty())
        return;
    // Both are read before the list changes and serve to check afterwards where the old first
    // message went.
    const QString topKey = MessageBubble::anchorKeyFor(_state.messages.first());
    const qsizetype before = _state.messages.size();
    ConversationMessageList::putOlderInFront(_state.messages, std::move(combined));
    // Counted from the sizes and not from the page. With 30 messages shown and 20 added, the
    // former first one has to be at index 20 now; if another message is there, the page has mixed
    // with the shown ones.
    const qsizetype added = _state.messages.size() - before;
    // A page entirely older than what is shown goes in above it; anything else (a page reaching
    // in between shown messages) makes the rows again.
    if (added > 0 && added < _state.messages.size() && MessageBubble::anchorKeyFor(_state.messages[added]) == topKey
        && _faces->currentWidget() == _history) {
        _projection->prepended(_state.messages, added, historyOptions());
        // This path does not go through renderHistory(), which would have updated the banner and
        // the pinned bar.
        renderMessageExtras();
    } else {
        renderHistory();
    }
}

// Moves to the wanted message, or to the end when none is wanted. `loadEnded` tells whether more
// messages may still come from the load: while they may, a missing target is kept.
void ChatView::scrollAfterLoad(bool loadEnded)
{
    const std::optional<qint64> target = _state.scrollTarget;
    if (!target) {
        // The service's page lands below what the cache showed: a reader who scrolled up into
        // older messages meanwhile stays where they are.
        if (!loadEnded || _history->isAtBottom())
            _history->scrollToBottom();
        return;
    }
    // Message rows are found by "m:" and the id, so message 42 is looked up as "m:42".
    const int row = _history->indexOfKey(QStringLiteral("m:") + QString::number(*target));
    // Not loaded yet: the end of the load tries again; after it, a target that never came is
    // dropped.
    if (row < 0 && !loadEnded)
        return;
    _state.scrollTarget.reset();
    if (row >= 0) {
        // The offset is a third of the visible height with a minus sign: -200 for a viewport of
        // 600 pixels.
        _history->scrollToKey(_history->itemAt(row)->anchorKey(), -_history->viewport()->height() / 3);
        _actions->scrollToMessageId(*target, true);
    }
    // Sent for a target that was dropped too, so that the owner of the inputs can clear it either
    // way.
    Q_EMIT scrollTargetHandled();
}

void ChatView::scrollToBottom()
{
    _history->scrollToBottom();
}

void ChatView::updateTaskbarBadge()
{
    if (_deps.updateTaskbarBadge)
        _deps.updateTaskbarBadge();
}

// ---------------------------------------------------------------------------------------------
// Realtime

void ChatView::setupRealtimeListener()
{
    // This runs again when another chat is opened. Without dropping the old connections each
    // typing or call event would be handled once more for every chat opened so far.
    _live->unbind();
    _live->disconnect(this);
    _pusher = pusher();
    // Without a pusher the chat still loads and pages; it just gets no live events through this
    // channel.
    if (!_pusher)
        return;
    launchGuarded(_pusher->connect(), QStringLiteral("chat_view: realtime connect"));
    _live->bind(_pusher, _in.chat);
    // Receipts, edits and deletions go to the chat session, which hands back the changed
    // messages; new messages reach it (and are reported delivered) through the user's inbox.
    _live->feedTo(_deps.feed ? _deps.feed() : nullptr);
    // Typing and recording share one handler, and the flag passed along tells them apart.
    connect(_live, &ChatLiveChannel::typing, this,
            [this](std::optional<qint64> userId, bool active, const QString &name) { onPeerActivity(userId, active, false, name); });
    connect(_live, &ChatLiveChannel::recording, this,
            [this](std::optional<qint64> userId, bool active, const QString &name) { onPeerActivity(userId, active, true, name); });
    connect(_live, &ChatLiveChannel::callInvited, this, &ChatView::onCallInvited);
    // A read event in a group leads to a fresh page from the service, delayed so that a burst of
    // them costs one request.
    connect(_live, &ChatLiveChannel::groupRead, this, &ChatView::scheduleQuietRefresh);
    connect(_live, &ChatLiveChannel::groupCallEnded, this,
            [this](const ChatLiveEvents::CallEnd &end) { patchCallSessionEnded(end.sessionId, end.durationSeconds); });
}

void ChatView::followSession()
{
    // Lets go of the session followed before, so that a second call does not handle its signals
    // twice.
    if (_session)
        _session->changes().disconnect(this);
    _session = _deps.session ? _deps.session() : nullptr;
    if (!_session)
        return;
    connect(&_session->changes(), &ChatChanges::messagesAdded, this, &ChatView::onSessionMessagesAdded);
    connect(&_session->changes(), &ChatChanges::messageChanged, this, &ChatView::onSessionMessageChanged);
}

// Finds a message by its server id, or by its client id while it may not have a server id yet. Ids
// of zero or less and empty client ids match nothing, otherwise unrelated entries being sent would
// be taken for one another. The pointer leads into `_state.messages` and is good until that list
// changes.
const Message *ChatView::shownMessage(qint64 id, const std::optional<QString> &clientId) const
{
    for (const Message &m : _state.messages)
        if ((id > 0 && m.id == id) || (clientId && !clientId->isEmpty() && m.clientId == clientId))
            return &m;
    return nullptr;
}

// Splits what the session reports into copies of messages already shown, which are updated in
// place, and new ones, which are collected and added together. Only the new ones can scroll the
// list, change the badge or mark the chat as read.
void ChatView::onSessionMessagesAdded(ChatRef chat, const QList<MessageKey> &keys)
{
    if (!_session || chat != _in.chat)
        return;
    QList<Message> fresh;
    bool fromPeer = false;
    bool own = false;
    for (const MessageKey &key : keys) {
        // The session may no longer hold the message a key names, and such a key is skipped.
        const MessageEntry *entry = sessionEntry(key);
        if (!entry)
            continue;
        const Message &m = entry->message;
        // The pages this view loaded come back from the session too: a message shown already
        // only takes the session's copy, in its own row, and moves nothing.
        if (const Message *shown = shownMessage(m.id, m.clientId)) {
            showSessionCopy(*shown, m);
            continue;
        }
        if (_state.currentUserId && m.senderId == *_state.currentUserId)
            own = true;
        // Counts as the other side's only with a server id and a known user: while the user's id
        // is unknown, nothing is marked as read on the strength of a guess. The message's own time
        // is passed on, so an old message does not pass for activity now.
        if (m.id > 0 && _state.currentUserId && m.senderId != *_state.currentUserId) {
            fromPeer = true;
            _section->otherSideActive(m.createdAt.dateTime);
        }
        fresh.append(m);
    }
    if (fresh.isEmpty())
        return;
    // Someone else's message does not pull a reader out of older history; the user's own does.
    const bool follow = own || _history->isAtBottom();
    onMessagesAdded(fresh);
    refreshSenderNames();
    if (follow)
        scrollToBottom();
    updateTaskbarBadge();
    if (fromPeer)
        scheduleMarkConversationAsRead();
}

// Handles three cases: an entry that was removed, a message the session holds, and one it does not
// hold, which is read from the store if it is shown here.
void ChatView::onSessionMessageChanged(const MessageKey &key, MessageChange::Flags flags)
{
    if (!_session || key.chat != _in.chat)
        return;
    if (flags.testFlag(MessageChange::Removed)) {
        // Only entries without a server id are taken out, found by client id. A message that has
        // since got its server id stays, even under the same client id.
        if (_state.messages.removeIf([&key](const Message &m) { return m.id <= 0 && m.clientId == key.clientId; }) > 0)
            renderHistory();
        return;
    }
    if (const MessageEntry *entry = sessionEntry(key)) {
        if (const Message *shown = shownMessage(entry->message.id, entry->message.clientId))
            showSessionCopy(*shown, entry->message);
        return;
    }
    // Outside the session's window only the cached copy changed: a page loaded here may show it.
    if (key.id > 0 && shownMessage(key.id, std::nullopt))
        launchGuarded(showStoredCopy(key), QStringLiteral("chat_view: changed cached message"));
}

void ChatView::showSessionCopy(const Message &shown, const Message &copy)
{
    // Pages loaded here go to the session and come back as copies. Stopping equal ones here saves
    // making their rows again.
    if (shown == copy)
        return;
    // A copy that brings the server id of an entry being sent settles that entry (placement
    // knows how); any other takes its own row.
    if (shown.id == copy.id)
        onMessageChanged(copy);
    else
        onMessagesAdded({copy});
}

// Needs a session, which both callers test first. The server id is tried before the client id, so
// an entry still being sent is found by the second lookup.
const MessageEntry *ChatView::sessionEntry(const MessageKey &key) const
{
    const Messages &window = _session->messages();
    if (const MessageEntry *entry = window.find(key.chat, key.id))
        return entry;
    return key.clientId.isEmpty() ? nullptr : window.findByClientId(key.chat, key.clientId);
}

QCoro::Task<> ChatView::showStoredCopy(MessageKey key)
{
    QPointer<ChatView> self(this);
    LocalStorageService *storage = this->storage();
    if (!storage)
        co_return;
    try {
        const QList<qint64> ids{key.id};
        const QList<Message> stored = co_await storage->loadMessagesByIds(key.chat, ids);
        // Another chat may have been opened during the wait, and then the copy has no place in
        // this list.
        if (!self || stored.isEmpty() || key.chat != _in.chat)
            co_return;
        Message copy = stored.first();
        // The cache's row key is no client id of the shown copy.
        if (const Message *shown = shownMessage(copy.id, std::nullopt))
            copy.clientId = shown->clientId;
        onMessageChanged(copy);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("chat_view: cached message not read: ") + describeException(std::current_exception());
    }
}

std::optional<User> ChatView::effectiveOtherUser() const
{
    // What the view has learned, such as the peer found by the info panel, goes before what it was
    // opened with.
    return _state.otherUser ? _state.otherUser : _in.otherUser;
}

void ChatView::scheduleActivityClear(qint64 ms, bool recording)
{
    // Timers that have fired are removed here, at the next event, and not in their own callback,
    // where they would be destroyed while running. This also keeps the list from growing with each
    // event.
    std::erase_if(_state.activityClears, [](const std::unique_ptr<Clock::Timer> &t) { return !t->isActive(); });
    _state.activityClears.push_back(_clock.singleShot(ms, this, [this, recording] {
        (recording ? _state.peerRecording : _state.peerTyping) = false;
        renderHeader();
    }));
}

void ChatView::onPeerActivity(std::optional<qint64> userId, bool active, bool recording, const QString &name)
{
    // Drops events that the section does not take for the other side's, before they touch any
    // state.
    if (!_section->isOtherSide(userId))
        return;
    if (_in.chat.isGroup()) {
        // Reads the id without a test, so a group's section has to refuse an event that names no
        // user.
        onMemberActivity(*userId, active, recording, name);
        return;
    }
    (recording ? _state.peerRecording : _state.peerTyping) = active;
    // Activity also means that the peer is online. The timer takes the line away again even if no
    // event for the end of the activity arrives.
    if (active) {
        _section->otherSideActive(std::nullopt);
        scrollToBottom();
        scheduleActivityClear(recording ? kRecordingClearMs : kTypingClearMs, recording);
    }
    renderHeader();
}

// Keeps one entry for each member and activity. A stop event removes the entry at once; a start
// event adds or renews it and removes the member from the other list.
void ChatView::onMemberActivity(qint64 userId, bool active, bool recording, const QString &name)
{
    std::erase_if(_state.activityClears, [](const std::unique_ptr<Clock::Timer> &t) { return !t->isActive(); });
    // The same steps serve both activities: `started` is the list the event is about, `other` the
    // one the member leaves.
    std::vector<MemberActivity> &started = recording ? _state.recordingMembers : _state.typingMembers;
    std::vector<MemberActivity> &other = recording ? _state.typingMembers : _state.recordingMembers;
    const auto isMember = [userId](const MemberActivity &m) { return m.userId == userId; };
    if (!active) {
        std::erase_if(started, isMember);
        renderHeader();
        return;
    }
    // Starting one activity ends the other.
    std::erase_if(other, isMember);
    const QString shown = _deps.contactNames.nameOf(name, userId);
    // A member already listed keeps their place; the name and the timer are renewed, so repeated
    // events put off the end.
    auto entry = std::find_if(started.begin(), started.end(), isMember);
    if (entry == started.end())
        entry = started.insert(started.end(), MemberActivity{.userId = userId, .name = shown, .expiry = {}});
    entry->name = shown;
    // Each member's own timer: a second member's event never keeps the first one listed.
    entry->expiry = _clock.singleShot(recording ? kRecordingClearMs : kTypingClearMs, this, [this, userId, recording] {
        // Looks the member up again by id: the list may have grown or shrunk since the timer was
        // set, and an iterator kept from then could point anywhere.
        std::vector<MemberActivity> &members = recording ? _state.recordingMembers : _state.typingMembers;
        const auto fired = std::find_if(members.begin(), members.end(), [userId](const MemberActivity &m) { return m.userId == userId; });
        if (fired != members.end()) {
            // The running timer is kept until the next event: it must not die in its own call.
            _state.activityClears.push_back(std::move(fired->expiry));
            members.erase(fired);
        }
        renderHeader();
    });
    renderHeader();
}

QString ChatView::groupActivityLine() const
{
    // Empty when the section is not the group's, which renderHeader() takes as nothing to show.
    const auto *section = qobject_cast<const ChatGroupSection *>(_section);
    return section ? section->activityLine() : QString();
}

void ChatView::scheduleQuietRefresh()
{
    // Each event starts the wait over. Three events 100 ms apart therefore cause one refresh, a
    // full delay after the last. The timer object is kept after it fires and used again.
    if (_state.readEventTimer) {
        _state.readEventTimer->restart();
        return;
    }
    _state.readEventTimer = _clock.singleShot(kReadEventDelayMs, this, [this] {
        launchGuarded(refreshMessagesQuietly(), QStringLiteral("chat_view: quiet refresh"));
    });
}

// Fetches the newest page without the skeleton, a toast or a new generation number, so it does not
// disturb a running load. If a load starts meanwhile, or the page is empty, the result is dropped.
QCoro::Task<> ChatView::refreshMessagesQuietly()
{
    QPointer<ChatView> self(this);
    ChatRepository *repo = repository();
    if (!repo)
        co_return;
    const quint64 generation = _state.loadGeneration;
    const ChatRef chat = _in.chat;
    try {
        QList<Message> page = co_await repo->getNewestMessagesPage(chat);
        if (!self || _state.loadGeneration != generation || page.isEmpty())
            co_return;
        feedSession(page);
        // Merged by id; entries still being sent (or failed) keep their rows by client id.
        const bool atBottom = _history->isAtBottom();
        foldNewestPage(std::move(page));
        refreshSenderNames();
        renderHistory();
        // Uses the position read before the rows were made again: a reader who was further up is
        // not moved to the end.
        if (atBottom)
            scrollToBottom();
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Group quiet refresh failed: ") + describeException(std::current_exception());
    }
}

void ChatView::patchCallSessionEnded(qint64 sessionId, std::optional<qint64> durationSeconds)
{
    // Copies first: each change replaces its message in the list being read.
    QList<Message> ended;
    for (const Message &m : std::as_const(_state.messages)) {
        const CallCard *call = m.parts.find<CallCard>();
        if (!call || call->sessionId != sessionId)
            continue;
        CallCard card = *call;
        card.status = QStringLiteral("ended");
        // A missing or zero duration keeps the one on the card; 95, for example, replaces it.
        if (durationSeconds && *durationSeconds > 0)
            card.durationSeconds = durationSeconds;
        Message copy = m;
        copy.parts.set(card);
        ended.append(std::move(copy));
    }
    for (const Message &m : std::as_const(ended))
        onMessageChanged(m);
}

// Builds the names in layers, each over the one before: saved contacts, then the group's members
// or the peer, then the senders named in the messages. If the member list says "Ann" and a message
// "Anna", "Anna" is what goes through the contacts' own naming. Returns whether the map changed,
// so that callers can skip painting.
bool ChatView::refreshSenderNames()
{
    const ChatContactNames &contacts = _deps.contactNames;
    QHash<qint64, QString> names = contacts.saved ? contacts.saved() : QHash<qint64, QString>{};
    if (_groupLayer) {
        for (const User &member : _groupLayer->members())
            if (member.id >= 1)
                names.insert(member.id, contacts.nameOf(member.name, member.id, member.phone));
    } else if (const std::optional<User> peer = effectiveOtherUser(); peer && peer->id > 0) {
        names.insert(peer->id, peerDisplayName());
    }
    // What a message says of its sender is newer than the member list.
    for (const Message &m : std::as_const(_state.messages)) {
        if (m.senderId <= 0)
            continue;
        // Cut to a line first: trimming a name of megabytes would copy it for every message.
        QString given = m.sender ? capLineText(m.sender->name.value_or(QString())).trimmed() : QString();
        // A message that names no sender keeps the name collected so far for that id; "Unknown" is
        // left for an id that no layer has named.
        if (given.isEmpty())
            given = names.value(m.senderId, QStringLiteral("Unknown"));
        names.insert(m.senderId, contacts.nameOf(given, m.senderId, m.sender ? m.sender->phone : std::nullopt));
    }
    if (names == _state.senderNames)
        return false;
    _state.senderNames = std::move(names);
    return true;
}

QString ChatView::peerDisplayName() const
{
    // The title is used as it stands for saved messages and for a peer whose id is not known,
    // since there is no contact to look up.
    const std::optional<User> peer = effectiveOtherUser();
    if (_in.isSavedMessages || !peer || peer->id <= 0)
        return _in.title;
    return _deps.contactNames.nameOf(_in.title, peer->id, peer->phone);
}

void ChatView::onContactNamesLoaded()
{
    // Rows are built with the names map, so they are made again only if it changed; otherwise
    // painting the header is enough.
    if (refreshSenderNames())
        renderState();
    else
        renderHeader();
}

void ChatView::onMessagesAdded(const QList<Message> &messages)
{
    if (messages.isEmpty())
        return;
    // All messages are placed before calls are settled, so an outcome that arrives together with
    // the message that started its call finds it in the list.
    for (const Message &m : messages)
        placeMessage(m);
    settleCallsOver(messages);
    renderMessageExtras();
}

// The service leaves a call's outcome (ended, missed, declined) as a message of its own and
// makes the message that started the call final; a chat on screen hears only of the new one. The
// started message shown here takes the outcome's status too, so it no longer offers to join a
// call that is over.
void ChatView::settleCallsOver(const QList<Message> &arrived)
{
    // Collected first, because each change writes to the list that is being read.
    QList<Message> over;
    for (const Message &outcome : arrived) {
        const CallCard *ended = outcome.parts.find<CallCard>();
        // An outcome counts only if it names a session and is over. Cards without a session id
        // would otherwise match each other.
        if (!ended || !ended->sessionId || isOpenCall(*ended))
            continue;
        for (const Message &shown : std::as_const(_state.messages)) {
            const CallCard *call = shown.parts.find<CallCard>();
            // Takes only open cards of the same session. If session 7 is shown as "ongoing" and
            // "missed" arrives for it, the shown card becomes "missed"; a card already over keeps
            // its own outcome.
            if (!call || call->sessionId != ended->sessionId || !isOpenCall(*call))
                continue;
            CallCard card = *call;
            // A card without a status counts as over too, and "ended" stands in for the missing
            // word.
            card.status = ended->status.value_or(QStringLiteral("ended"));
            Message copy = shown;
            copy.parts.set(card);
            over.append(std::move(copy));
        }
    }
    for (const Message &m : std::as_const(over))
        onMessageChanged(m);
}

// Puts one message into the list and then makes the smallest change to the rows that gives the
// same result.
void ChatView::placeMessage(const Message &message)
{
    const qsizetype before = _state.messages.size();
    const ConversationMessageList::Placement placed = ConversationMessageList::applyIncoming(_state.messages, message, QString(), _state.currentUserId);
    // The list already holds the message, so making the rows brings it on screen together with the
    // change of face.
    if (_faces->currentWidget() != _history) {
        // The skeleton or the empty text gives way to the list.
        renderHistory();
        return;
    }
    const qsizetype after = _state.messages.size();
    // The counts and positions tell the cases apart. Ten messages before and after with entry 4
    // replaced at 4 change one row; ten growing to eleven with nothing replaced insert one. Ten
    // shrinking to nine, or a replaced entry that moved, make the rows again, as does a projection
    // that answers false.
    bool projected = false;
    if (placed.replaced && after == before && placed.index == placed.replacedIndex)
        projected = _projection->replaced(_state.messages, placed.index, MessageBubble::anchorKeyFor(*placed.replaced), historyOptions());
    else if (!placed.replaced && after == before + 1 && placed.index >= 0)
        projected = _projection->inserted(_state.messages, placed.index, historyOptions());
    // A copy that moved in time or settled another entry makes the rows again.
    if (!projected)
        renderHistory();
}

// Replaces one shown message in place and ignores a message that is not shown. The list is not
// sorted again, so the message keeps its position.
void ChatView::onMessageChanged(const Message &message)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < _state.messages.size() && index < 0; ++i) {
        const Message &m = _state.messages[i];
        // The client id is used only for a message without a server id, so a sent message is not
        // mixed up with an entry that shares its client id.
        if ((message.id > 0 && m.id == message.id) || (message.id <= 0 && message.clientId && m.clientId == message.clientId))
            index = i;
    }
    if (index < 0)
        return;
    // Taken before the replacement, because the new copy may have another key while the row is
    // still known under this one.
    const QString shownKey = MessageBubble::anchorKeyFor(_state.messages[index]);
    _state.messages[index] = message;
    if (_faces->currentWidget() != _history || !_projection->replaced(_state.messages, index, shownKey, historyOptions()))
        renderHistory();
    renderMessageExtras();
}

void ChatView::onCallInvited(const QJsonObject &data)
{
    if (_deps.onCallSignal)
        _deps.onCallSignal(data, _in.chat.id);
}

void ChatView::scheduleMarkConversationAsRead()
{
    // Each new message puts the request off, so a quick run of them is marked as read once, after
    // the last.
    if (_state.markReadTimer) {
        _state.markReadTimer->restart();
        return;
    }
    _state.markReadTimer = _clock.singleShot(kMarkReadDelayMs, this, [this] {
        launchGuarded(markConversationAsReadQuiet(), QStringLiteral("Conversation mark-read while open"));
    });
}

// Marks the chat as read while it is open. Both steps share one try block: if the local step
// fails, the service is not asked. The row and the badge are updated after both have succeeded,
// and a failure is just logged.
QCoro::Task<> ChatView::markConversationAsReadQuiet()
{
    QPointer<ChatView> self(this);
    ChatRepository *repo = repository();
    if (!repo)
        co_return;
    const ChatRef chat = _in.chat;
    try {
        co_await repo->markAsReadLocally(chat);
        co_await repo->markRead(chat);
    } catch (...) {
        qCDebug(lcChats).noquote() << (chat.isGroup() ? QStringLiteral("Group mark-read while open: ") : QStringLiteral("Conversation mark-read while open: "))
                                              + describeException(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // The chat's row shows it read.
    if (_deps.markRowRead)
        _deps.markRowRead(_in.chat);
    updateTaskbarBadge();
}

// ---------------------------------------------------------------------------------------------
// Header and composer

void ChatView::sendMessage()
{
    _sender->sendMessage();
}

QString ChatView::composerText() const
{
    return _field->toPlainText();
}

void ChatView::clearComposer()
{
    _input->clear();
}

void ChatView::setDragging(bool dragging)
{
    // Painting makes all rows again, so a repeated state stops here.
    if (dragging == _state.isDragging)
        return;
    _state.isDragging = dragging;
    renderState();
}

void ChatView::dropFiles(const QStringList &paths)
{
    // Only local regular files: a folder or a vanished file could never be uploaded. Files wait
    // in the composer, so where the user may not write (a lock or a role that came while they
    // were dragged) they would stick unseen: none are taken.
    QStringList files;
    if (showsComposer())
        for (const QString &path : paths)
            if (QFileInfo(path).isFile())
                files.append(path);
    // After a drop Qt sends no leave event, so the drag has to be ended here.
    _state.isDragging = false;
    if (files.isEmpty())
        renderState();
    else
        _attachments->addPendingFiles(files);
}

bool ChatView::showsComposer() const
{
    // A chat without a layer shows the composer in any case; with one, the layer decides.
    return !_groupLayer || _groupLayer->showsComposer();
}

void ChatView::dragEnterEvent(QDragEnterEvent *event)
{
    // Files wait in the composer: where the user may not write, a drop has nowhere to go.
    if (!event->mimeData()->hasUrls() || !showsComposer())
        return;
    // Qt delivers the drop only if the enter event was accepted. A refused drag sets no flag
    // either, so the overlay stays away.
    event->acceptProposedAction();
    setDragging(true);
}

void ChatView::dragLeaveEvent(QDragLeaveEvent *)
{
    setDragging(false);
}

void ChatView::dropEvent(QDropEvent *event)
{
    // Links to something other than a local file are left out. Even with no paths left dropFiles()
    // is called, because it also ends the drag.
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    event->acceptProposedAction();
    dropFiles(paths);
}

bool ChatView::eventFilter(QObject *watched, QEvent *event)
{
    // The empty face has nothing to scroll and so counts as being at the top, which lets an empty
    // chat be loaded again with the wheel.
    if (event->type() == QEvent::Wheel && (watched == _history->viewport() || watched == _empty))
        onWheelAtTop(*static_cast<QWheelEvent *>(event), watched == _empty || _history->verticalScrollBar()->value() == 0);
    if (watched == _messageArea && event->type() == QEvent::Resize)
        _dropOverlay->setGeometry(_messageArea->rect());
    // The filter just watches: the event goes on to its widget, so the list still scrolls as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Painting the state

QString ChatView::messageAreaFace() const
{
    if (_faces->currentWidget() == _skeleton)
        return QStringLiteral("skeleton");
    if (_faces->currentWidget() == _empty)
        return QStringLiteral("empty");
    return QStringLiteral("history");
}

bool ChatView::showsDropOverlay() const
{
    // Asks relative to this view, so the answer is right even while the window itself is not
    // shown.
    return _dropOverlay->isVisibleTo(this);
}

// Paints everything from `_state`. It is the costly way, since the rows are made again; code that
// changes one part calls that part's own method.
void ChatView::renderState()
{
    renderHeader();
    renderHistory();
    renderComposer();
    // The cast holds because buildLayout() stores a ChatMessageAreaFrame in this member.
    static_cast<ChatMessageAreaFrame *>(_messageArea)->setDragging(_state.isDragging);
    _empty->setDragging(_state.isDragging);
    _dropOverlay->setGeometry(_messageArea->rect());
    _dropOverlay->setVisible(_state.isDragging);
    // Brought above the faces, which share the same parent and could otherwise cover it.
    _dropOverlay->raise();
}

void ChatView::renderMessageExtras()
{
    if (_callBanner.setMessages)
        _callBanner.setMessages(_state.messages);
    _actions->renderPinnedBar();
}

// Gathers what the rows need for being built. It is called again for each change to the rows, so
// that selection, names and date are those of the moment.
HistoryBuildOptions ChatView::historyOptions()
{
    HistoryBuildOptions options;
    options.currentUserId = _state.currentUserId.value_or(0);
    if (_groupLayer) {
        options.isGroupChat = true;
        _groupLayer->fillHistoryOptions(options);
    } else {
        options.peerName = peerDisplayName();
    }
    // A copy of the names as they are now: a later change in `_state` does not reach rows already
    // built, which need to be made again to show it.
    options.contactNames = std::make_shared<const QHash<qint64, QString>>(_state.senderNames);
    options.today = _clock.now().toLocalTime().date();
    if (_deps.cards.services)
        options.media = _deps.cards.services();
    // Has to follow the services above, whose assignment would overwrite the card kinds filled in
    // here.
    if (_listCards)
        _listCards(options.media.cardKinds);
    options.selectionMode = _actions->isSelectionMode();
    options.selectedIds = _actions->selectedIdSet();
    options.showsSelectionChrome = [](const Message &m, const QSet<qint64> &selected) {
        return MessageActionRules::showsSelectionChrome(m, selected, true);
    };
    options.callbacksFor = [self = QPointer<ChatView>(this)](const Message &m) {
        ChatMessageActions &actions = *self->_actions;
        MessageBubbleCallbacks callbacks = actions.callbacksFor(m);
        // Extra actions are set only on messages that call for them: a referenced status, a
        // reference with both its group and its message id, or a failed send.
        if (m.referencedStatusId)
            callbacks.onOpenReferencedStatus = actions.onShownMessage(m, [self](const Message &shown) {
                if (self)
                    self->_openers->openReferencedStatus(shown);
            });
        if (m.referencedGroupId && m.referencedGroupMessageId)
            callbacks.onOpenReferencedGroup = actions.onShownMessage(m, [self](const Message &shown) {
                if (self)
                    self->_openers->openReferencedGroup(shown);
            });
        if (m.sendState == SendState::Failed)
            callbacks.onRetry = actions.onShownMessage(m, [self](const Message &shown) {
                if (self)
                    self->_sender->retryFailedMessage(shown);
            });
        callbacks.onOpenMediaGallery = [self](const QList<GalleryMediaItem> &items, int start, const MediaGalleryCallbacks &actions) {
            if (self && self->_deps.openMediaViewer)
                self->_deps.openMediaViewer(self, items, start, actions);
        };
        return callbacks;
    };
    return options;
}

// Chooses the face and fills the list. The extras come first because the banner and the pinned bar
// depend on the messages whichever face shows.
void ChatView::renderHistory()
{
    renderMessageExtras();
    // The skeleton is for a first load; with messages at hand a running load changes nothing here.
    if (_state.isLoading && _state.messages.isEmpty()) {
        _faces->setCurrentWidget(_skeleton);
        return;
    }
    std::vector<std::unique_ptr<HistoryItem>> leading = _section->leadingRows();
    // Leading rows alone are enough for the history face: the peer's card shows in a chat without
    // messages.
    if (_state.messages.isEmpty() && leading.empty()) {
        // Clears the rows behind the empty face, so that none of the former messages remain in the
        // hidden list.
        _projection->reset({}, {}, {});
        _faces->setCurrentWidget(_empty);
        return;
    }
    _projection->reset(_state.messages, std::move(leading), historyOptions());
    _faces->setCurrentWidget(_history);
}

void ChatView::renderHeader()
{
    // In selection mode the selection bar stands in the header's place.
    _section->header()->setVisible(!_actions->isSelectionMode());
    _section->renderHeader();
    // A group's line names members and shows while there is text; recording decides the look as
    // soon as one member records. A conversation uses the two peer flags below.
    if (_in.chat.isGroup()) {
        const QString line = groupActivityLine();
        _activity->setRecording(!_state.recordingMembers.empty());
        _activity->setText(line);
        _activity->setVisible(!line.isEmpty());
        return;
    }
    _activity->setRecording(_state.peerRecording);
    _activity->setVisible(_state.peerTyping || _state.peerRecording);
}

void ChatView::renderComposer()
{
    _composerArea->setVisible(showsComposer());
    _trailing->setShowSend(_state.canSend);
    _trailing->setRecording(_state.isRecording);
    // Asking for the toolbar makes it on first use. When it is not wanted, only one that already
    // exists is hidden, so a chat that never shows it never makes it; the recording bar follows
    // the same rule.
    if (_state.showFormattingToolbar)
        formattingToolbarMade().show();
    else if (_toolbar)
        _toolbar->hide();
    if (_state.isRecording)
        recordingBarMade().show();
    else if (_recordingBar)
        _recordingBar->hide();
    _strip->setFiles(_state.pendingFiles);
    _strip->setVisible(!_state.pendingFiles.isEmpty());
    _statusReplyBar->setTarget(QStringLiteral("Replying to status"), {});
    _statusReplyBar->setVisible(_state.referencedStatus.has_value());
    if (_state.referencedGroupMessage)
        _groupReplyBar->setTarget(_state.referencedGroupMessage->groupName, _state.referencedGroupMessage->bodyPreview.value_or(QString()));
    // The target above is set only when there is one; without it the bar is hidden, so the text it
    // still holds does not matter.
    _groupReplyBar->setVisible(_state.referencedGroupMessage.has_value());
    _actions->renderReplyBar();
}
