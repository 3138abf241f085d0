/*
 * Runs an outgoing call as one coroutine, from the first checks to the in-call screen, and turns
 * exceptions into toasts. The steps depend on each other: the local call state is reconciled
 * before the busy test, and the placed call yields the session id that names the room to fetch a
 * token for. An inner try covers the time after the call is placed, so that the call can be ended
 * before the error reaches the outer handlers.
 */
#include "features/chats/ui/chat_view/chat_call_starter.h"

#include "core/async/exceptions.h"
#include "data/calls/chat_call_gateway.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "widgets/snackbar_helper.h"

ChatCallStarter::ChatCallStarter(const ChatViewDeps &deps, ChatView &view) : QObject(&view), _deps(deps), _view(&view) {}

QCoro::Task<> ChatCallStarter::startCall(QString type)
{
    QPointer<ChatCallStarter> self(this);
    if (!_view)
        co_return;
    if (_view->state().isBotPeer) {
        SnackbarHelper::showError(_view, QStringLiteral("Calls are not available for this contact"));
        co_return;
    }
    // The gateway getter may be unset or return null; either way the method ends without a toast.
    ChatCallGateway *gateway = _deps.calls ? _deps.calls() : nullptr;
    if (!gateway)
        co_return;
    ChatCallGateway &calls = *gateway;
    // A copy, so the call keeps the chat it was started from, even if the view changes or goes
    // away during the waits below.
    const ChatViewInputs in = _view->inputs();
    // `self` is tested first because _view is a member and cannot be read once this object is
    // gone.
    const auto shown = [&] { return self && _view && _view->isVisible(); };
    try {
        co_await calls.reconcileLocalCallStateWithServer();
        if (!self || !_view)
            co_return;
        if (calls.userIsBusyInCall()) {
            SnackbarHelper::showInfo(_view, QStringLiteral("You're already in a call. End it before starting another."));
            co_return;
        }
        // A group's call is placed with the group, a conversation's with the conversation.
        const std::optional<qint64> conversationId = in.chat.isGroup() ? std::nullopt : std::optional<qint64>(in.chat.id);
        // Exactly one of the two ids is set: for group 7, groupId is 7 and conversationId is
        // empty.
        const std::optional<qint64> groupId = in.chat.isGroup() ? std::optional<qint64>(in.chat.id) : std::nullopt;
        co_await calls.startCall(type, std::nullopt, conversationId, groupId);
        const std::optional<CallSession> session = calls.currentSession();
        if (!session)
            co_return;
        // The call rings at the other end from here: without the caller's screen nobody could end
        // it, so whatever stops the screen from opening ends the call too.
        bool screenOpened = false;
        // The error is kept for later because C++ does not allow co_await inside a catch handler,
        // and ending the call has to be awaited.
        std::exception_ptr failure;
        try {
            const QString room = QStringLiteral("call_") + QString::number(session->id);
            const LiveKitTokenResult credentials = co_await calls.fetchRoomToken(room);
            if (shown()) {
                const std::optional<User> peer = _view->effectiveOtherUser();
                OutgoingCallScreen screen;
                screen.sessionId = session->id;
                screen.peerAvatarUrl = peer && peer->avatarUrl && !peer->avatarUrl->isEmpty() ? peer->avatarUrl : in.avatarUrl;
                screen.peerName = in.title;
                screen.roomName = room;
                screen.token = credentials.token;
                screen.serverUrl = credentials.url;
                screen.isVideo = type == u"video";
                screen.conversationId = conversationId;
                screen.groupId = groupId;
                co_await calls.pushLiveKitCallScreenOnRoot(screen);
                // Reached only if the push did not throw; otherwise the flag stays false and the
                // call is ended below.
                screenOpened = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Also runs without any error, when the view was closed or hidden while the token was
        // being fetched.
        if (!screenOpened)
            co_await calls.endCurrentCall();
        // Thrown again only after the call was ended, so the outer handlers can choose the toast's
        // wording.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const CallStartException &failure) {
        if (shown())
            SnackbarHelper::showError(_view, failure.message());
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (shown())
            SnackbarHelper::showError(_view, QStringLiteral("Failed to start call: ") + failure);
    }
}
