#pragma once

#include "core/models/group_summary.h"
#include "core/models/user.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class ChatRepository;
class ImageLoader;
class QLabel;
class QListView;
class QStackedLayout;
class QToolButton;
class QAbstractButton;

// The groups of the sheet, painted by AddToGroupDelegate; while an add runs every row shows a
// small spinner instead of its chevron.
class AddToGroupModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MemberCountRole = Qt::UserRole + 1, AvatarUrlRole, AddingRole };
    using QAbstractListModel::QAbstractListModel;

    void setGroups(QList<GroupSummary> groups);
    void setAdding(bool adding);
    [[nodiscard]] const QList<GroupSummary> &groups() const { return _groups; }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<GroupSummary> _groups;
    bool _adding = false;
};

class AddToGroupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    AddToGroupDelegate(bool dark, ImageLoader *images, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool _dark;
    QPointer<ImageLoader> _images;
};

// What the sheet works with; the objects must outlive it.
struct AddToGroupDeps {
    ChatRepository *chats = nullptr;
    ImageLoader *images = nullptr; // may be null
    // Opens group creation with these members chosen (none for a person without an id).
    std::function<void(QWidget *context, QList<qint64> initialMemberIds)> createGroupWith;
};

// Adds one person to one of the user's groups (never a channel) by their phone number, or starts
// a new group with them. One add runs at a time; the sheet closes when it succeeds.
class AddToGroupSheet : public QWidget {
    Q_OBJECT
public:
    AddToGroupSheet(AddToGroupDeps deps, User user, bool dark, QWidget *parent = nullptr);

    // Opens the sheet for `user` at the bottom of the window of `context`; completes when it closes.
    static QCoro::Task<> show(QWidget *context, AddToGroupDeps deps, User user);
    using QWidget::show;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isAdding() const { return _adding; }
    [[nodiscard]] AddToGroupModel *model() const { return _model; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] QAbstractButton *createRow() const { return _create; }
    // The body's text instead of the list ("No groups yet", a failure), "" when the list shows.
    [[nodiscard]] QString bodyText() const;

    QCoro::Task<> load();
    QCoro::Task<> addToGroup(GroupSummary group);
    void createGroupWith();

Q_SIGNALS:
    void closeRequested();

private:
    void render();

    AddToGroupDeps _deps;
    User _user;
    bool _dark;
    bool _loading = true;
    bool _adding = false;
    std::optional<QString> _error;
    AddToGroupModel *_model;
    QAbstractButton *_create = nullptr;
    QStackedLayout *_faces = nullptr;
    QListView *_list = nullptr;
    QLabel *_message = nullptr;
};
