#pragma once

#include "core/providers/provider_container.h"
#include "features/chats/hidden/ui/hidden_chats_vault_screen.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QWidget;

// The one way into locked chats. start() creates the secret code when there is none (intro,
// then the code screen) and then hides the given conversation, or opens the vault when none is
// given; openVault() asks for the code and shows the vault. The code screen and the vault slide
// in over the window as pages of its navigator stack, so closing the pages over the main window
// closes them too. Every step after a wait checks that the calling screen is still shown; only
// hiding the conversation does not depend on it. The flow must outlive the tasks it starts.
class HiddenChatSetupFlow {
public:
    explicit HiddenChatSetupFlow(HiddenChatsDeps deps) : _deps(std::move(deps)) {}

    [[nodiscard]] QCoro::Task<> start(QPointer<QWidget> context, std::optional<qint64> conversationIdToHide = std::nullopt);
    [[nodiscard]] QCoro::Task<> openVault(QPointer<QWidget> context);
    [[nodiscard]] HiddenChatService &service() const { return _deps.service; }

private:
    HiddenChatsDeps _deps;
};

// The flow over the signed-in account's locked chats, composed by the app.
extern const Provider<HiddenChatSetupFlow> hiddenChatSetupFlowProvider;
