/*
 * Builds what the chat-list row menus work with and adapts the labels feature to the interface
 * those menus expect. The factory at the end reads its services from the container straight away,
 * except for the taskbar badge, and among them is the labels adapter that a provider here makes.
 * Through that adapter the menus see a label as an id and a name, while the repository and the
 * dialogs keep their own label type.
 */
#include "shell/chat_row_menus_deps.h"

#include "core/async/launch.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_repository.h"
#include "features/chats/conversation_exporter.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/labels/labels_repository.h"
#include "features/labels/ui/label_dialogs.h"
#include "services/shell_providers.h"
#include "services/taskbar_badge_service.h"

namespace {

ChatLabel chatLabelOf(const Label &label)
{
    return {label.id, label.name};
}

const Provider<LabelsForChatRows> labelsForChatRowsProvider("labelsForChatRowsProvider", [](ProviderContainer &c) {
    return std::make_unique<LabelsForChatRows>(c.read(labelsRepositoryProvider));
});

} // namespace

QCoro::Task<QList<ChatLabel>> LabelsForChatRows::labels()
{
    const QList<Label> labels = co_await _repository.getLabels();
    QList<ChatLabel> shown;
    shown.reserve(labels.size());
    for (const Label &label : labels)
        shown.append(chatLabelOf(label));
    co_return shown;
}

QCoro::Task<std::optional<ChatLabel>> LabelsForChatRows::choose(QWidget *context, QList<ChatLabel> labels)
{
    // A ChatLabel carries an id and a name, so the labels handed to the dialog are rebuilt from
    // those two values alone.
    QList<Label> offered;
    offered.reserve(labels.size());
    for (const ChatLabel &label : labels)
        offered.append(Label{label.id, label.name});
    const std::optional<Label> chosen = co_await LabelDialogs::chooseLabel(context, offered);
    // No choice travels on as an empty optional, which keeps it apart from a chosen label.
    if (!chosen)
        co_return std::nullopt;
    co_return chatLabelOf(*chosen);
}

QCoro::Task<std::optional<QString>> LabelsForChatRows::askNewName(QWidget *context)
{
    return LabelDialogs::askName(context, QStringLiteral("Create Label"), QStringLiteral("Create"));
}

QCoro::Task<> LabelsForChatRows::attach(qint64 labelId, qint64 conversationId)
{
    return _repository.attachLabelToConversation(labelId, conversationId);
}

// The repository's result is dropped, but a failure still reaches whoever awaits the task.
QCoro::Task<> LabelsForChatRows::create(QString name)
{
    (void)co_await _repository.createLabel(std::move(name));
}

ChatRowMenus::Deps chatRowMenusDeps(ProviderContainer &container)
{
    return {
        .repository = container.read(chatRepositoryProvider),
        .unreadMarkers = container.read(manualUnreadMarkerStoreProvider),
        .lists = container.read(chatListSourceProvider),
        .exporter = container.read(conversationExporterProvider),
        .api = container.read(apiServiceProvider),
        .labels = container.read(labelsForChatRowsProvider),
        .hiddenChats = container.read(hiddenChatSetupFlowProvider),
        // The badge service is made on the first change: it needs the tray and the taskbar, which
        // a window without them never reaches.
        .updateBadge =
            [&container] {
                // The service goes in as a parameter because a coroutine keeps its parameters in
                // its frame, while captures would die with this temporary lambda at the end of the
                // statement.
                launchGuarded([](TaskbarBadgeService &badge) -> QCoro::Task<> { co_await badge.updateBadge(); }(container.read(taskbarBadgeServiceProvider)),
                              QStringLiteral("Failed to update taskbar badge"));
            },
    };
}
