#pragma once

#include "features/chats/ui/chat_row_menus.h"

class LabelsRepository;
class ProviderContainer;

// The labels feature as the chat-list row menus use it: its repository and its dialogs.
// `repository` must outlive it.
class LabelsForChatRows final : public ChatRowLabels {
public:
    explicit LabelsForChatRows(LabelsRepository &repository) : _repository(repository) {}

    QCoro::Task<QList<ChatLabel>> labels() override;
    QCoro::Task<std::optional<ChatLabel>> choose(QWidget *context, QList<ChatLabel> labels) override;
    QCoro::Task<std::optional<QString>> askNewName(QWidget *context) override;
    QCoro::Task<> attach(qint64 labelId, qint64 conversationId) override;
    QCoro::Task<> create(QString name) override;

private:
    LabelsRepository &_repository;
};

// What the row menus of the main window work with, from the signed-in account's services in
// `container` (which must outlive the menus).
[[nodiscard]] ChatRowMenus::Deps chatRowMenusDeps(ProviderContainer &container);
