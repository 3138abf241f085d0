#pragma once

#include "features/broadcast_lists/broadcast_contact_directory.h"
#include "features/broadcast_lists/broadcast_list.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

// One person the user can tick.
struct RecipientRow {
    qint64 userId = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> avatarUrl;
};

// The rows and the selection: user ids in the order they were ticked.
class RecipientRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void append(const QList<RecipientRow> &rows);
    [[nodiscard]] bool hasUser(qint64 userId) const;
    [[nodiscard]] const RecipientRow &row(int index) const { return _rows.at(index); }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    [[nodiscard]] const QList<qint64> &selected() const { return _selected; }
    void setSelected(QList<qint64> ids);
    // Ticks an unticked row (its id goes last) or unticks a ticked one.
    void toggle(int index);

Q_SIGNALS:
    void selectionChanged();

private:
    QList<RecipientRow> _rows;
    QList<qint64> _selected;
};

// The recipient area of the broadcast list forms: the list's own recipients first (each can be
// unticked), then the registered contacts of the directory, a page at a time ("Show more
// contacts" while more may follow). A contact without a user id gets no row. While the first page
// loads, a ring; when it fails, "Error loading contacts: <cause>"; with no row at all, "No contacts
// available". The rows take the height they need: the form around them scrolls. UI thread only.
class RecipientPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    RecipientPicker(BroadcastContactDirectory &directory, const QList<BroadcastRecipient> &current, QWidget *parent = nullptr);

    [[nodiscard]] RecipientRowsModel *rows() const { return _model; }
    [[nodiscard]] QListView *view() const { return _view; }
    [[nodiscard]] QPushButton *moreButton() const { return _more; }
    // What shows in place of the rows ("" while rows show).
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] bool isLoading() const { return _loading; }
    // Loads the next page of the directory.
    void loadMore();

Q_SIGNALS:
    void selectionChanged();

private:
    QCoro::Task<> loadPage(int page);
    void showState();

    BroadcastContactDirectory &_directory;
    RecipientRowsModel *_model;
    QListView *_view;
    QLabel *_state;
    QWidget *_ring;
    QPushButton *_more;
    int _nextPage = 1;
    bool _loading = false;
    bool _mayHaveMore = true;
    std::optional<QString> _error;
};
