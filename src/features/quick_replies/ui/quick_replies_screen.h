#pragma once

#include "features/quick_replies/quick_reply.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The quick-reply manager of "/quick-replies" (also shown in a centred modal): a "Quick Replies"
// header with the add button over the user's quick replies as the service holds them, each card
// with its title, its message in at most two lines, its use count and edit and delete. It loads
// once when made, again from "Retry" and after every successful change; a reload shows only the
// progress ring, and an answer to an older load is dropped. `container` must outlive the screen.
// UI thread only.
class QuickRepliesScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, empty, list };
    static constexpr int kMaxContentWidth = 800;

    explicit QuickRepliesScreen(ProviderContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    [[nodiscard]] const QList<QuickReply> &quickReplies() const { return _replies; }
    [[nodiscard]] QToolButton *addButton() const { return _add; }
    // The failure shown by the failed state: "Error: " and the load's failure.
    [[nodiscard]] QString errorText() const;

    // Opens the add dialog (no reply) or the edit dialog for `reply`.
    void showAddEditDialog(std::optional<QuickReply> reply = std::nullopt);
    void deleteQuickReply(QuickReply reply);

private:
    void loadQuickReplies();
    QCoro::Task<> load();
    QCoro::Task<> addOrEdit(std::optional<QuickReply> reply);
    QCoro::Task<> remove(QuickReply reply);
    void show(View view);
    void rebuildList();

    ProviderContainer &_container;
    bool _dark;
    View _view = View::loading;
    quint64 _generation = 0;
    QList<QuickReply> _replies;
    QToolButton *_add;
    QStackedWidget *_stack;
    QWidget *_loading;
    QWidget *_failed;
    QLabel *_failure;
    QWidget *_empty;
    QWidget *_list;
    QVBoxLayout *_cards;
};
