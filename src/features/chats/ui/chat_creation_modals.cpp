/*
 * Opens a small card with a title, one sentence and a Close button, which tells the user that
 * creating a group or channel is not available yet. The provider at the end hands this
 * implementation to code that asks for ChatCreationModals.
 */
#include "features/chats/ui/chat_creation_modals.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"

#include <QPushButton>

namespace {

void openCard(QWidget *context, const QString &title, const QString &text)
{
    auto *card = new DesktopAlertCard(title);
    card->setObjectName(QStringLiteral("creationStandIn"));
    card->addText(text);
    QPushButton *close = card->addButton(QStringLiteral("Close"), false);
    // The modal is also the context of the connection below, so the lambda cannot run once the
    // modal is destroyed.
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
}

} // namespace

void StandInChatCreationModals::showCreateGroup(QWidget *context, const QString &groupType)
{
    // A groupType other than "channel" gets the group texts.
    const bool channel = groupType == QLatin1String("channel");
    openCard(context, channel ? QStringLiteral("New channel") : QStringLiteral("New group"),
             channel ? QStringLiteral("Creating channels is not available in this version yet.")
                     : QStringLiteral("Creating groups is not available in this version yet."));
}

const Provider<ChatCreationModals> chatCreationModalsProvider("chatCreationModalsProvider", [](ProviderContainer &) -> std::unique_ptr<ChatCreationModals> {
    return std::make_unique<StandInChatCreationModals>();
});
