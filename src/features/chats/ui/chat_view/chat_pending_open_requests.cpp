/*
 * Watches three state cells for requests addressed to the current conversation and passes each on
 * as a signal. A cell's change, the view being shown and a new conversation id all lead to the
 * same step, which queues a look at the cell for the next turn of the event loop. Only that later
 * look takes the request, so several triggers for one request still deliver it once.
 */
#include "features/chats/ui/chat_view/chat_pending_open_requests.h"

#include "features/chats/pending_composer_draft.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"

#include <QEvent>
#include <QTimer>

ChatPendingOpenRequests::ChatPendingOpenRequests(const ChatViewDeps &deps, QWidget &view, qint64 conversationId)
    : QObject(&view), _deps(deps), _view(&view), _conversationId(conversationId)
{
    watch(_deps.pendingStatusReply, [this](const DesktopPendingStatusChatOpen &request) {
        Q_EMIT statusReplyTaken(request.reply, request.draftText);
    });
    watch(_deps.pendingGroupReply,
          [this](const DesktopPendingGroupPrivateOpen &request) { Q_EMIT groupMessageReplyTaken(request.toPendingReply()); });
    watch(_deps.pendingDraft, [this](const DesktopPendingComposerDraft &request) { Q_EMIT draftTaken(request.text); });
    view.installEventFilter(this);
    takeAllLater();
}

void ChatPendingOpenRequests::setConversationId(qint64 conversationId)
{
    _conversationId = conversationId;
    takeAllLater();
}

bool ChatPendingOpenRequests::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _view && event->type() == QEvent::Show)
        takeAllLater();
    // The show event is only observed, so it goes on to the view.
    return false;
}

void ChatPendingOpenRequests::takeAllLater()
{
    for (const std::function<void()> &take : std::as_const(_takers))
        take();
}

template <typename Request, typename Take>
void ChatPendingOpenRequests::watch(StateCell<std::optional<Request>> *requests, Take take)
{
    if (!requests)
        return;
    StateCell<std::optional<Request>> &cell = *requests;
    // Reads the conversation id at the time of the call, so a queued look follows a change made by
    // setConversationId().
    const auto ours = [this, &cell] { return cell.value() && cell.value()->conversationId == _conversationId; };
    const auto takeLater = [this, &cell, ours, take] {
        if (!ours())
            return;
        // With this object as its context, the timer does not fire after the object is gone.
        QTimer::singleShot(0, this, [this, &cell, ours, take] {
            // Looked at again: the request may have been taken or replaced meanwhile.
            if (!ours() || !_view || !_view->isVisible())
                return;
            // Copied before the cell is cleared, and cleared before it is handed on, so a handler
            // that triggers another look finds nothing left to take.
            const Request request = *cell.value();
            cell.set(std::nullopt);
            take(request);
        });
    };
    connect(&cell, &StateCellBase::changed, this, takeLater);
    _takers.append(takeLater);
}
