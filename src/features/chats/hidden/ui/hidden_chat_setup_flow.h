#pragma once

#include <QCoroTask>
#include <QPointer>

#include <optional>

class ProviderContainer;
class QWidget;

// The one way into locked chats. start() creates the secret code when there is none (intro,
// then the code screen) and then hides the given conversation, or opens the vault when none is
// given; openVault() asks for the code and shows the vault. The code screen and the vault slide
// in over the window as pages of its navigator stack, so closing the pages over the main window
// closes them too. Every step after a wait checks that the calling screen is still shown; only
// hiding the conversation does not depend on it.
class HiddenChatSetupFlow {
public:
    static QCoro::Task<> start(QPointer<QWidget> context, ProviderContainer &container, std::optional<qint64> conversationIdToHide = std::nullopt);
    static QCoro::Task<> openVault(QPointer<QWidget> context, ProviderContainer &container);
};
