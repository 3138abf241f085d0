/*
 * Adds steps that do part of the first chat open's work ahead of time, for the services, the group
 * header and the cross-fade picture.
 */
#include "shell/chat_view_warm_up_steps.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "features/chats/ui/chat_view/chat_open_warm_up.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/groups/ui/group_chat_header.h"
#include "shell/chat_main_pane.h"

#include <QDebug>
#include <QPointer>

void addChatViewWarmUpSteps(ChatOpenWarmUp &warmUp, ProviderContainer &container, bool dark)
{
    warmUp.addStep([&container] {
        // A failure here is the first open's to report, where the user sees it.
        try {
            (void)container.read(chatViewDepsProvider);
        } catch (...) {
            qCDebug(lcChats).noquote() << QStringLiteral("Chat view services not made ahead: ") + describeException(std::current_exception());
        }
    });
    warmUp.addStep([dark] {
        // The header lives only for this step; what remains useful is whatever drawing it left in
        // shared caches.
        GroupChatHeader header(dark);
        header.setGroup(QStringLiteral("Forty Weavers"), QString());
        // Each side is at least 720 by 64: a hint of 300 by 70 gives 720 by 70.
        ChatOpenWarmUp::renderOnce(header, header.sizeHint().expandedTo(QSize(720, 64)));
    });
}

void addChatPaneWarmUpSteps(ChatOpenWarmUp &warmUp, ChatMainPane &pane)
{
    // A destroyed pane answers true, which ends the banded step instead of repeating it.
    warmUp.addBandedStep([pane = QPointer<ChatMainPane>(&pane)] { return !pane || pane->prepareCrossFade(); });
}
