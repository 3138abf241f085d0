#pragma once

#include "data/navigation/group_navigation.h"
#include "data/navigation/status_navigation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

struct ChatViewDeps;

// Requests other screens leave for a conversation's composer: a status to reply to, a group
// message to answer privately, a draft to start from. The main screen opens the conversation;
// its view takes each request once, after the next frame and only while it is shown, and
// clears it. A request for another conversation stays for that conversation's view, and one
// left before the view opened is taken when it shows. `deps` outlives this; UI thread only.
class ChatPendingOpenRequests : public QObject {
    Q_OBJECT
public:
    ChatPendingOpenRequests(const ChatViewDeps &deps, QWidget &view, qint64 conversationId);

    // The view now shows another conversation: its requests are taken in turn.
    void setConversationId(qint64 conversationId);

Q_SIGNALS:
    // `draft` is the text to start the reply with, if any.
    void statusReplyTaken(const PendingStatusReply &reply, const std::optional<QString> &draft);
    void groupMessageReplyTaken(const PendingGroupMessageReply &reply);
    void draftTaken(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename Request, typename Take>
    void watch(StateCell<std::optional<Request>> *requests, Take take);
    void takeAllLater();

    const ChatViewDeps &_deps;
    QPointer<QWidget> _view;
    qint64 _conversationId;
    QList<std::function<void()>> _takers;
};
