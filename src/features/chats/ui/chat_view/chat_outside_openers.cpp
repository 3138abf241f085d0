#include "features/chats/ui/chat_view/chat_outside_openers.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/providers/core_providers.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/embedded_apps/embedded_app_launcher.h"
#include "features/groups/group_navigation.h"
#include "features/status/ui/status_viewer_opener.h"
#include "features/wallet/ui/wallet_sheet_opener.h"
#include "widgets/snackbar_helper.h"

namespace {

std::optional<qint64> peerIdOf(const ChatViewInputs &in)
{
    return in.otherUser ? std::optional<qint64>(in.otherUser->id) : std::nullopt;
}

} // namespace

ChatOutsideOpeners::ChatOutsideOpeners(ProviderContainer &container, ChatView &view) : QObject(&view), _container(container), _view(&view) {}

void ChatOutsideOpeners::openReferencedStatus(const Message &message)
{
    if (!_view)
        return;
    const ChatViewInputs &in = _view->inputs();
    const std::optional<StatusSummary> story =
        StatusStory::fromReferencingMessage(message, in.title, in.avatarUrl, _container.read(clockProvider).now());
    if (story)
        _container.read(statusViewerOpenerProvider).showDesktopStatusViewer(_view, *story, false);
}

void ChatOutsideOpeners::openReferencedGroup(const Message &message)
{
    if (!message.referencedGroupId || !message.referencedGroupMessageId)
        return;
    _container.read(pendingDesktopGroupDeepLinkProvider).set(GroupMessageTarget{*message.referencedGroupId, *message.referencedGroupMessageId});
}

void ChatOutsideOpeners::openVekoWallet()
{
    if (!_view)
        return;
    _container.read(walletSheetOpenerProvider).openVekoWallet(_view, peerIdOf(_view->inputs()), _view->inputs().title);
}

QCoro::Task<> ChatOutsideOpeners::openTarnvik()
{
    QPointer<ChatOutsideOpeners> self(this);
    if (!_view)
        co_return;
    const ChatViewInputs in = _view->inputs();
    try {
        co_await _container.read(embeddedAppLauncherProvider).openTarnvik(in.title, peerIdOf(in));
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self && _view)
            SnackbarHelper::showError(_view, QStringLiteral("Could not open Tarnvik: ") + failure);
    }
}
