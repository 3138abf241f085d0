/*
 * Supplies the widgets that stand for a chat, in two interchangeable forms: a plain title over the
 * doodle, or a ChatView made by the factory in `_deps`. The live form translates the opening
 * arguments into ChatViewInputs, asks the factory for the view and ties the caller's callbacks to
 * its signals. Later changes to a conversation come in through updateConversationView, which
 * reuses the same translation.
 */
#include "features/chats/ui/chat_pane_views.h"

#include "features/chats/ui/chat_view/chat_view.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_typography.h"
#include "widgets/styled_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Shared by the first opening and by later updates, so both fill the inputs alike. The two
// callbacks are not part of the inputs; they are connected once, when the view is made.
ChatViewInputs inputsOf(const ConversationViewInputs &chat)
{
    ChatViewInputs inputs;
    inputs.chat = ChatRef::conversation(chat.conversationId);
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
    QLabel *label = styledLabel(text, style);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Both labels are made without a parent and become children of this widget through the column. An
// empty subtitle adds no label, so the title alone sits in the centre.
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

QWidget *StandInChatPaneViews::conversationView(const ConversationViewInputs &chat, bool dark, QWidget *parent)
{
    return new PaneStandIn(chat.title, QString(), dark, parent);
}

QWidget *StandInChatPaneViews::groupView(const GroupViewInputs &chat, bool dark, QWidget *parent)
{
    return new PaneStandIn(chat.name, QString(), dark, parent);
}

// Each callback is tested first because calling an empty std::function throws. The view is also
// the context object, so the connections end with it.
QWidget *LiveChatPaneViews::conversationView(const ConversationViewInputs &chat, bool, QWidget *parent)
{
    ChatView *view = _deps.chatView(inputsOf(chat), parent);
    if (chat.onScrollTargetHandled)
        QObject::connect(view, &ChatView::scrollTargetHandled, view, chat.onScrollTargetHandled);
    if (chat.onChatDeleted)
        QObject::connect(view, &ChatView::chatDeleted, view, chat.onChatDeleted);
    return view;
}

QWidget *LiveChatPaneViews::groupView(const GroupViewInputs &chat, bool, QWidget *parent)
{
    ChatViewInputs inputs;
    inputs.chat = ChatRef::group(chat.groupId);
    inputs.title = chat.name;
    inputs.avatarUrl = chat.avatarUrl;
    inputs.memberCount = chat.memberCount;
    inputs.isChannel = chat.isChannel;
    inputs.scrollToMessageId = chat.scrollToMessageId;
    ChatView *view = _deps.chatView(inputs, parent);
    if (chat.onScrollTargetHandled)
        QObject::connect(view, &ChatView::scrollTargetHandled, view, chat.onScrollTargetHandled);
    return view;
}

// Compares the scroll target alone: going from message 40 to 55, or to none, sets new inputs,
// while 40 again leaves the view untouched even if the title differs. A widget that is not a
// ChatView is ignored.
void LiveChatPaneViews::updateConversationView(QWidget *view, const ConversationViewInputs &wanted)
{
    auto *chat = qobject_cast<ChatView *>(view);
    if (chat && chat->inputs().scrollToMessageId != wanted.scrollToMessageId)
        chat->setInputs(inputsOf(wanted));
}
