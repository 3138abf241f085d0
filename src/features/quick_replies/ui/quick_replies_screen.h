#pragma once

#include "core/models/quick_reply.h"
#include "widgets/management_list_screen.h"

#include <QCoroTask>

#include <optional>

class QuickRepliesRepository;

// The quick-reply manager of "/quick-replies" (also shown in a centred modal): a "Quick Replies"
// header with the add button over the user's quick replies as the service holds them, each card
// with its title, its message in at most two lines, its use count and edit and delete. It loads
// once when made, again from "Retry" and after every successful change. `repository` must
// outlive the screen. UI thread only.
class QuickRepliesScreen : public ManagementListScreen {
    Q_OBJECT
public:
    explicit QuickRepliesScreen(QuickRepliesRepository &repository, QWidget *parent = nullptr);

    [[nodiscard]] const QList<QuickReply> &quickReplies() const { return _replies; }

    // Opens the add dialog (no reply) or the edit dialog for `reply`.
    void showAddEditDialog(std::optional<QuickReply> reply = std::nullopt);
    void deleteQuickReply(QuickReply reply);

protected:
    void reload() override;

private:
    QCoro::Task<> addOrEdit(std::optional<QuickReply> reply);
    QCoro::Task<> remove(QuickReply reply);
    void rebuildList();

    QuickRepliesRepository &_repository;
    QList<QuickReply> _replies;
};
