#pragma once

#include "features/labels/label.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The label manager: a "Labels" header with the add button over the user's labels as the service
// holds them, each with rename and delete. It loads once when made, again from "Retry" and after
// every successful change; a reload shows only the progress ring until its answer arrives, and an
// answer to an older load is dropped. `container` must outlive the screen. UI thread only.
class LabelsScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, empty, list };

    explicit LabelsScreen(ProviderContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    [[nodiscard]] const QList<Label> &labels() const { return _labels; }
    [[nodiscard]] QToolButton *addButton() const { return _add; }

    // Opens the create dialog (no label) or the rename dialog for `label`.
    void showAddEditDialog(std::optional<Label> label = std::nullopt);
    void deleteLabel(Label label);

private:
    void loadLabels();
    QCoro::Task<> load();
    QCoro::Task<> addOrEdit(std::optional<Label> label);
    QCoro::Task<> remove(Label label);
    void show(View view);
    void rebuildList();

    ProviderContainer &_container;
    bool _dark;
    View _view = View::loading;
    quint64 _generation = 0;
    QList<Label> _labels;
    QToolButton *_add;
    QStackedWidget *_stack;
    QWidget *_loading;
    QWidget *_failed;
    QWidget *_empty;
    QWidget *_list;
    QVBoxLayout *_cards;
};
