/*
 * Leads the user through the locked-chat dialogs in coroutines, where each step waits for one
 * modal or page to close. The two helpers copy the answer from a signal into a shared QVariant,
 * which stays invalid when the user closes without answering. start() goes on to openVault() when
 * there is no conversation to hide, and openVault() turns back to start() when no code is set. A
 * refusal, or a calling screen that has gone, ends the flow without a message.
 */
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"

#include "core/session/next_emission.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/ui/hidden_chat_code_screen.h"
#include "features/chats/hidden/ui/hidden_chat_intro_sheet.h"
#include "features/chats/hidden/ui/hidden_chats_vault_screen.h"
#include "widgets/centred_modal.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/snackbar_helper.h"

namespace {

// QPointer becomes null when the widget is destroyed, so this covers a deleted caller as well as a
// hidden one.
bool shown(const QPointer<QWidget> &context)
{
    return context && context->isVisible();
}

// The intro's answer: true, false, or none when dismissed otherwise.
QCoro::Task<std::optional<bool>> askIntro(QWidget *context)
{
    auto *sheet = new HiddenChatIntroSheet;
    CentredModal *modal = CentredModal::open(context, sheet);
    QObject::connect(sheet, &HiddenChatIntroSheet::answered, modal, [modal](bool accepted) { modal->finishWith(accepted); });
    auto answer = std::make_shared<QVariant>();
    // Connected before the wait below is set up on the same signal: Qt calls slots in connection
    // order, so the answer is stored before the coroutine goes on.
    QObject::connect(modal, &CentredModal::answered, modal, [answer](const QVariant &result) { *answer = result; });
    co_await NextEmission(modal, &CentredModal::answered);
    co_return answer->isValid() ? std::optional<bool>(answer->toBool()) : std::nullopt;
}

// Shows the code screen as a page and completes with its answer (invalid when closed).
QCoro::Task<QVariant> askCode(QWidget *context, HiddenChatCodeMode mode, HiddenChatService &service)
{
    auto *screen = new HiddenChatCodeScreen(mode, service);
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, screen);
    auto answer = std::make_shared<QVariant>();
    // The answer is stored before pop(), because the wait below ends when the route closes and the
    // answer is read right after it.
    QObject::connect(screen, &HiddenChatCodeScreen::finished, route, [route, answer](const QVariant &result) {
        *answer = result;
        route->pop();
    });
    screen->setFocus();
    co_await NextEmission(route, &NavigatorSurface::closed);
    co_return *answer;
}

} // namespace

QCoro::Task<> HiddenChatSetupFlow::start(QPointer<QWidget> context, std::optional<qint64> conversationIdToHide)
{
    HiddenChatService &service = _deps.service;
    const bool hasCode = co_await service.hasSecretCode();
    if (!shown(context))
        co_return;
    if (!hasCode) {
        const std::optional<bool> accepted = co_await askIntro(context);
        // An empty optional also differs from true, so dismissing the sheet stops here just as a
        // false does.
        if (accepted != true || !shown(context))
            co_return;
        const QVariant code = co_await askCode(context, HiddenChatCodeMode::create, service);
        // A closed code screen leaves an invalid variant, whose text is empty.
        if (!shown(context) || code.toString().isEmpty())
            co_return;
        try {
            co_await service.setSecretCode(code.toString());
        } catch (...) {
            if (shown(context))
                SnackbarHelper::showError(context, describeException(std::current_exception()));
            // Leaving here keeps a chat from being hidden when no code could be stored.
            co_return;
        }
    }
    // An id of 0 or below counts as none given and leads to the vault.
    if (conversationIdToHide && *conversationIdToHide > 0) {
        co_await service.hideConversation(*conversationIdToHide);
        if (shown(context))
            SnackbarHelper::showInfo(context, QStringLiteral("Chat locked and hidden on this device"));
        co_return;
    }
    // A code created a moment ago is asked for again, since openVault() goes through the unlock
    // screen.
    if (shown(context))
        co_await openVault(context);
}

QCoro::Task<> HiddenChatSetupFlow::openVault(QPointer<QWidget> context)
{
    HiddenChatService &service = _deps.service;
    const bool hasCode = co_await service.hasSecretCode();
    if (!shown(context))
        co_return;
    if (!hasCode) {
        // Without an id, start() comes back to openVault() once the code is set.
        co_await start(context);
        co_return;
    }
    const QVariant unlocked = co_await askCode(context, HiddenChatCodeMode::unlock, service);
    if (unlocked != QVariant(true) || !shown(context))
        co_return;
    auto *vault = new HiddenChatsVaultScreen(_deps);
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, vault);
    QObject::connect(vault, &HiddenChatsVaultScreen::closeRequested, route, &ConstrainedSlideRightRoute::pop);
    // Keeps the task pending until the vault page has closed.
    co_await NextEmission(route, &NavigatorSurface::closed);
}
