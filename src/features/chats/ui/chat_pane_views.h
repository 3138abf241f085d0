#pragma once

#include "core/models/user.h"
#include "core/providers/provider_container.h"

#include <QWidget>

#include <functional>
#include <optional>

class ChatView;
class QLabel;
struct ChatViewInputs;

// What a one-to-one chat view is opened with.
struct ConversationViewInputs {
    qint64 conversationId = 0;
    QString title;
    std::optional<QString> avatarUrl;
    std::optional<User> peer; // none where only the summary's id is known (the archived page)
    bool savedMessages = false;
    std::optional<qint64> scrollToMessageId;
    // Called once the view has scrolled to the message it was asked for.
    std::function<void()> onScrollTargetHandled;
    // Called when the conversation was deleted from its view.
    std::function<void()> onChatDeleted;
};

// What a group or channel view is opened with.
struct GroupViewInputs {
    qint64 groupId = 0;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<qint64> memberCount;
    std::optional<qint64> scrollToMessageId;
    std::function<void()> onScrollTargetHandled;
    bool isChannel = false; // the list row's type is "channel"
};

// Makes the chat views of the main pane and the archived page, each a child of the `parent` it
// will be laid out in: a view moved there afterwards would have its style sheets applied a second
// time. The pane owns each view it gets and deletes it when other content replaces it. UI thread
// only.
class ChatPaneViews {
public:
    virtual ~ChatPaneViews() = default;
    [[nodiscard]] virtual QWidget *conversationView(const ConversationViewInputs &chat, bool dark, QWidget *parent) = 0;
    [[nodiscard]] virtual QWidget *groupView(const GroupViewInputs &chat, bool dark, QWidget *parent) = 0;
    // Hands a conversation view made here new arguments for the same chat (a new scroll target).
    virtual void updateConversationView(QWidget *view, const ConversationViewInputs &chat) = 0;
};

// A titled placeholder over the chat doodle: what a pane shows for a view that is not built yet.
class PaneStandIn : public QWidget {
    Q_OBJECT
public:
    PaneStandIn(const QString &title, const QString &subtitle, bool dark, QWidget *parent = nullptr);
    [[nodiscard]] QString title() const;

private:
    QLabel *_title;
};

// Until the chat views exist: their title over the doodle.
class StandInChatPaneViews final : public ChatPaneViews {
public:
    QWidget *conversationView(const ConversationViewInputs &chat, bool dark, QWidget *parent) override;
    QWidget *groupView(const GroupViewInputs &chat, bool dark, QWidget *parent) override;
    void updateConversationView(QWidget *, const ConversationViewInputs &) override {}
};

// The ChatView of every conversation, group and channel. What `Deps` points to must outlive what
// it makes.
class LiveChatPaneViews final : public ChatPaneViews {
public:
    struct Deps {
        // Makes the chat view for its inputs, a child of the parent given.
        std::function<ChatView *(const ChatViewInputs &, QWidget *parent)> chatView = {};
    };

    explicit LiveChatPaneViews(Deps deps) : _deps(std::move(deps)) {}
    QWidget *conversationView(const ConversationViewInputs &chat, bool dark, QWidget *parent) override;
    QWidget *groupView(const GroupViewInputs &chat, bool dark, QWidget *parent) override;
    void updateConversationView(QWidget *view, const ConversationViewInputs &chat) override;

private:
    Deps _deps;
};

// The main pane's chat views, composed by the app.
extern const Provider<ChatPaneViews> chatPaneViewsProvider;
