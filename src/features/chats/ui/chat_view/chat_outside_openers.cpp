/*
 * Opens the things a one-to-one chat leads to outside itself, each through a callback in `_deps`
 * that may be unset. Every method first checks that its callback is set and that what it needs is
 * there, and otherwise quietly does nothing.
 */
#include "features/chats/ui/chat_view/chat_outside_openers.h"

#include "core/async/exceptions.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "widgets/snackbar_helper.h"

namespace {

// Empty when the inputs carry no other user.
std::optional<qint64> peerIdOf(const ChatViewInputs &in)
{
    return in.otherUser ? std::optional<qint64>(in.otherUser->id) : std::nullopt;
}

} // namespace

ChatOutsideOpeners::ChatOutsideOpeners(const ChatViewDeps &deps, ChatView &view) : QObject(&view), _deps(deps), _view(&view) {}

void ChatOutsideOpeners::openReferencedStatus(const Message &message)
{
    if (!_view)
        return;
    const ChatViewInputs &in = _view->inputs();
    if (message.referencedStatusId && _deps.openReferencedStatus)
        _deps.openReferencedStatus(_view, message, in.title, in.avatarUrl);
}

void ChatOutsideOpeners::openReferencedGroup(const Message &message)
{
    // Both ids are optionals, dereferenced below only because this check has passed.
    if (!message.referencedGroupId || !message.referencedGroupMessageId || !_deps.openGroupMessage)
        return;
    _deps.openGroupMessage(*message.referencedGroupId, *message.referencedGroupMessageId);
}

void ChatOutsideOpeners::openVekoWallet()
{
    if (!_view || !_deps.openWallet)
        return;
    _deps.openWallet(_view, peerIdOf(_view->inputs()), _view->inputs().title);
}

QCoro::Task<> ChatOutsideOpeners::openTarnvik()
{
    // The opener can be destroyed while the coroutine is suspended, so this guard is tested before
    // any member is touched again.
    QPointer<ChatOutsideOpeners> self(this);
    if (!_view || !_deps.openTaskApp)
        co_return;
    // A copy, not a reference: it lives in the coroutine's frame, so the title stays valid across
    // the wait.
    const ChatViewInputs in = _view->inputs();
    try {
        co_await _deps.openTaskApp(in.title, peerIdOf(in));
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self && _view)
            SnackbarHelper::showError(_view, QStringLiteral("Could not open Tarnvik: ") + failure);
    }
}
