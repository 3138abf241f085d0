#include "features/chats/ui/chat_pane_views.h"

#include "features/chats/ui/chat_view/chat_view.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

ChatViewInputs inputsOf(const ConversationViewSpec &spec)
{
    ChatViewInputs inputs;
    inputs.conversationId = spec.conversationId;
    inputs.title = spec.title;
    inputs.avatarUrl = spec.avatarUrl;
    // Saved messages have no peer to show.
    if (!spec.savedMessages)
        inputs.otherUser = spec.peer;
    inputs.isSavedMessages = spec.savedMessages;
    inputs.scrollToMessageId = spec.scrollToMessageId;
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

QWidget *StandInChatPaneViews::conversationView(const ConversationViewSpec &spec, bool dark)
{
    return new PaneStandIn(spec.title, QString(), dark);
}

QWidget *StandInChatPaneViews::groupView(const GroupViewSpec &spec, bool dark)
{
    return new PaneStandIn(spec.name, QString(), dark);
}

QWidget *LiveChatPaneViews::conversationView(const ConversationViewSpec &spec, bool)
{
    auto *view = new ChatView(_container, inputsOf(spec));
    if (spec.onScrollTargetHandled)
        QObject::connect(view, &ChatView::scrollTargetHandled, view, spec.onScrollTargetHandled);
    return view;
}

QWidget *LiveChatPaneViews::groupView(const GroupViewSpec &spec, bool dark)
{
    return _standIn.groupView(spec, dark);
}

void LiveChatPaneViews::updateConversationView(QWidget *view, const ConversationViewSpec &spec)
{
    auto *chat = qobject_cast<ChatView *>(view);
    if (chat && chat->inputs().scrollToMessageId != spec.scrollToMessageId)
        chat->setInputs(inputsOf(spec));
}

const Provider<ChatPaneViews> chatPaneViewsProvider("chatPaneViewsProvider", [](ProviderContainer &c) -> std::unique_ptr<ChatPaneViews> {
    return std::make_unique<LiveChatPaneViews>(c);
});
