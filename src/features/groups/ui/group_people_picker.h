#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/user.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

class ChatRepository;
class QLabel;
class QListView;
class QStackedWidget;

// Who a group form offers: the other users of the one-to-one conversations.
struct GroupCandidateRules {
    // The creation form never offers the saved-messages conversation's user.
    bool skipSavedMessages = true;
    // The add-participants page leaves out the group's current members.
    QSet<qint64> excludedIds;
    // The add-participants page shows a blank name as "Unknown".
    bool blankNameIsUnknown = false;
};

// One row per user id in the conversations' order (a later conversation with the same user
// replaces the record in the first one's place), sorted by lower-cased name, then filtered by
// `query` (already trimmed and lower-cased) against the lower-cased name or phone.
[[nodiscard]] QList<User> groupCandidates(const QList<ConversationSummary> &conversations, const GroupCandidateRules &rules,
                                          const QString &query);

// The candidate rows and the ticked ids in the order they were ticked. Ids ticked before the list
// loaded (pre-selected members) stay selected even when no row shows them.
class GroupCandidatesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PhoneRole = Qt::UserRole + 1, UserIdRole };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<User> rows);
    [[nodiscard]] const User &user(int row) const { return _rows.at(row); }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    [[nodiscard]] const QList<qint64> &selected() const { return _selected; }
    void select(const QList<qint64> &ids);
    void setTicked(qint64 userId, bool ticked);

Q_SIGNALS:
    void selectionChanged();

private:
    QList<User> _rows;
    QList<qint64> _selected;
};

// The member picker of the group forms: loads the one-to-one conversations once when built and
// shows a ring meanwhile, "Failed to load people: <cause>" when that fails, "No people found" when
// no candidate is left, else the rows (a tick box, the name, the phone under it, an initial
// circle). The query only filters what was loaded. Painted by a delegate. UI thread only.
class GroupPeoplePicker : public QWidget {
    Q_OBJECT
public:
    // `fullHeight`: the rows take the height they need (the form around them scrolls).
    GroupPeoplePicker(ChatRepository &chats, GroupCandidateRules rules, bool fullHeight, QWidget *parent = nullptr);

    [[nodiscard]] GroupCandidatesModel *model() const { return _model; }
    [[nodiscard]] QListView *view() const { return _view; }
    // What shows in place of the rows ("" while rows show).
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] bool isLoading() const { return !_conversations && !_error; }
    // `query` trimmed and lower-cased by the caller.
    void setQuery(const QString &query);
    // A candidate whether the query shows it or not; none before the list loaded or for anyone
    // else.
    [[nodiscard]] std::optional<User> candidate(qint64 userId) const;

private:
    QCoro::Task<> load();
    void rebuild();

    ChatRepository &_chats;
    GroupCandidateRules _rules;
    bool _fullHeight;
    QString _query;
    std::optional<QList<ConversationSummary>> _conversations;
    std::optional<QString> _error;
    GroupCandidatesModel *_model;
    QStackedWidget *_stack;
    QWidget *_ring;
    QLabel *_state;
    QListView *_view;
};
