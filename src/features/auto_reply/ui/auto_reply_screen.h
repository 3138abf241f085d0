#pragma once

#include "features/auto_reply/auto_reply_rule.h"
#include "widgets/management_list_screen.h"

#include <QCoroTask>

#include <optional>

class AutoReplyRepository;

// The auto-reply rules of "/auto-replies" (also shown in a centred modal): an "Auto-Reply Rules"
// header with the add button over the user's rules as the service holds them. Each card shows the
// robot (filled in the accent colour when the rule is active), the keyword with an "Inactive"
// badge when it is not, the reply text in at most two lines and the delay when above 0, then the
// on/off toggle, edit and delete. The service applies the rules; the screen only manages them.
// It loads once when made, again from "Retry" and after every successful change. `repository`
// must outlive the screen. UI thread only.
class AutoReplyScreen : public ManagementListScreen {
    Q_OBJECT
public:
    explicit AutoReplyScreen(AutoReplyRepository &repository, QWidget *parent = nullptr);

    [[nodiscard]] const QList<AutoReplyRule> &rules() const { return _rules; }

    // Turns `rule` on or off; only the flag is sent.
    void toggleActive(AutoReplyRule rule);
    // Opens the add dialog (no rule) or the edit dialog for `rule`.
    void showAddEditDialog(std::optional<AutoReplyRule> rule = std::nullopt);
    void deleteRule(AutoReplyRule rule);

protected:
    void reload() override;

private:
    QCoro::Task<> addOrEdit(std::optional<AutoReplyRule> rule);
    QCoro::Task<> remove(AutoReplyRule rule);
    void rebuildList();
    [[nodiscard]] QWidget *ruleTexts(const AutoReplyRule &rule) const;

    AutoReplyRepository &_repository;
    QList<AutoReplyRule> _rules;
};
