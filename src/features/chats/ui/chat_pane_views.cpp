#include "features/chats/ui/chat_pane_views.h"

#include "core/async/launch.h"
#include "features/chats/chat_feed.h"
#include "features/chats/group_live_channel.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/optional_service.h"
#include "utils/storage_url.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

ChatViewInputs inputsOf(const ConversationViewInputs &chat)
{
    ChatViewInputs inputs;
    inputs.conversationId = chat.conversationId;
    inputs.title = chat.title;
    inputs.avatarUrl = chat.avatarUrl;
    // Saved messages have no peer to show.
    if (!chat.savedMessages)
        inputs.otherUser = chat.peer;
    inputs.isSavedMessages = chat.savedMessages;
    inputs.scrollToMessageId = chat.scrollToMessageId;
    return inputs;
}

QLabel *centredLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

PaneStandIn::PaneStandIn(const QString &title, const QString &subtitle, bool dark, QWidget *parent)
    : QWidget(parent), _title(centredLabel(title, DesktopTypography::sectionTitle(dark)))
{
    setObjectName(QStringLiteral("PaneStandIn"));
    new CorvessaDoodleBackground(dark, this);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(_title);
    if (!subtitle.isEmpty())
        column->addWidget(centredLabel(subtitle, DesktopTypography::listSubtitle(false, dark)));
    column->addStretch(1);
}

QString PaneStandIn::title() const
{
    return _title->text();
}

QWidget *StandInChatPaneViews::conversationView(const ConversationViewInputs &chat, bool dark)
{
    return new PaneStandIn(chat.title, QString(), dark);
}

QWidget *StandInChatPaneViews::groupView(const GroupViewInputs &chat, bool dark)
{
    return new PaneStandIn(chat.name, QString(), dark);
}

QWidget *LiveChatPaneViews::conversationView(const ConversationViewInputs &chat, bool)
{
    auto *view = new ChatView(_container.read(chatViewDepsProvider), inputsOf(chat));
    if (chat.onScrollTargetHandled)
        QObject::connect(view, &ChatView::scrollTargetHandled, view, chat.onScrollTargetHandled);
    if (chat.onChatDeleted)
        QObject::connect(view, &ChatView::chatDeleted, view, chat.onChatDeleted);
    return view;
}

QWidget *LiveChatPaneViews::groupView(const GroupViewInputs &chat, bool dark)
{
    QWidget *view = _standIn.groupView(chat, dark);
    // While the group is open its channel hands edits, deletions and receipts to the chat session
    // (its typing reaches the row through the activity holders); the view's going unbinds it.
    if (PusherService *pusher = tryRead(_container, pusherServiceProvider)) {
        auto *live = new GroupLiveChannel(_container.read(storageUrlResolverProvider), view);
        launchGuarded(pusher->connect(), QStringLiteral("group view: realtime connect"));
        live->bind(pusher, chat.groupId);
        live->feedTo(tryRead(_container, chatFeedProvider));
    }
    return view;
}

void LiveChatPaneViews::updateConversationView(QWidget *view, const ConversationViewInputs &wanted)
{
    auto *chat = qobject_cast<ChatView *>(view);
    if (chat && chat->inputs().scrollToMessageId != wanted.scrollToMessageId)
        chat->setInputs(inputsOf(wanted));
}

const Provider<ChatPaneViews> chatPaneViewsProvider("chatPaneViewsProvider", [](ProviderContainer &c) -> std::unique_ptr<ChatPaneViews> {
    return std::make_unique<LiveChatPaneViews>(c);
});
