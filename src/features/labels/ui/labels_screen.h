#pragma once

#include "features/labels/label.h"
#include "widgets/management_list_screen.h"

#include <QCoroTask>

#include <optional>

class LabelsRepository;

// The label manager: a "Labels" header with the add button over the user's labels as the service
// holds them, each with rename and delete. It loads once when made, again from "Retry" and after
// every successful change. `repository` must outlive the screen. UI thread only.
class LabelsScreen : public ManagementListScreen {
    Q_OBJECT
public:
    explicit LabelsScreen(LabelsRepository &repository, QWidget *parent = nullptr);

    [[nodiscard]] const QList<Label> &labels() const { return _labels; }

    // Opens the create dialog (no label) or the rename dialog for `label`.
    void showAddEditDialog(std::optional<Label> label = std::nullopt);
    void deleteLabel(Label label);

protected:
    void reload() override;
    // The screen says only that the load failed; the cause is the repository's text.
    [[nodiscard]] QString failureText(const QString &cause) const override;

private:
    QCoro::Task<> addOrEdit(std::optional<Label> label);
    QCoro::Task<> remove(Label label);
    void rebuildList();

    LabelsRepository &_repository;
    QList<Label> _labels;
};
