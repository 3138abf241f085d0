#pragma once

#include "data/groups/group_info.h"
#include "features/groups/ui/group_info_actions.h"

#include <QAbstractListModel>
#include <QSet>
#include <QWidget>

#include <optional>

class DesktopSwitch;
class GroupInfoProvider;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The member rows of the information panel: display name, role chip, formatted phone, and
// whether the viewer may act on the member (the trailing menu).
class GroupMembersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PhoneRole = Qt::UserRole + 1, ChipRole, HasMenuRole, UserIdRole };
    struct Row {
        User user; // its name is the display name
        QString chip; // "Owner", "Admin" or ""
        bool isAdmin = false;
        bool hasMenu = false;
    };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows);
    [[nodiscard]] const Row &row(int index) const { return _rows.at(index); }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Row> _rows;
};

// The information of one group or channel beside its chat: picture, name and description; the
// member count and the members with their Owner and Admin chips (a channel shows its followers
// to owners and admins only); for owners and admins the message lock (groups) and a menu per
// member; and "Exit group" or "Unfollow channel" for members. It keeps nothing of its own: it
// shows what `info` holds for the group and asks it again after each change made here. Removing
// a member and leaving are confirmed first, and a member with a request on its way takes no
// second one. UI thread only; `info` outlives the screen.
class GroupInfoScreen : public QWidget {
    Q_OBJECT
public:
    GroupInfoScreen(GroupInfoProvider &info, GroupInfoActions actions, qint64 groupId, QWidget *parent = nullptr);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] QString countText() const;
    [[nodiscard]] GroupMembersModel *members() const { return _members; }
    [[nodiscard]] QListView *memberList() const { return _memberList; }
    // The switch of the message lock; hidden unless an owner or admin views a group.
    [[nodiscard]] DesktopSwitch *lockSwitch() const { return _lock; }
    [[nodiscard]] QPushButton *exitTile() const { return _exit; }
    // For owners and admins of a group.
    [[nodiscard]] QPushButton *addParticipantTile() const { return _addParticipant; }
    // "Edit group" or "Edit channel", for owners and admins.
    [[nodiscard]] QPushButton *editTile() const { return _edit; }
    [[nodiscard]] QPushButton *searchTile() const { return _search; }
    [[nodiscard]] QPushButton *mediaTile() const { return _media; }
    // "Share group link" or "Copy channel link".
    [[nodiscard]] QPushButton *linkTile() const { return _link; }
    // The entries of a member's menu ("Make admin" or "Remove admin", then "Remove"), empty when
    // the row has none.
    [[nodiscard]] QStringList menuOf(qint64 userId) const;
    // Runs a menu entry: "promote", "demote" or "remove" (the last after a confirmation).
    void chooseMemberAction(qint64 userId, const QString &action);
    void toggleMessageLock();
    void leave();
    // The link tile: a group's link offered in the share dialog, a channel's copied.
    void handOutLink();

Q_SIGNALS:
    void closeRequested();
    // A member row was tapped: the member with the display name.
    void memberTapped(const User &member);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void refresh();
    QCoro::Task<> runMemberAction(qint64 userId, QString action);
    QCoro::Task<> runLock(bool enabled);
    QCoro::Task<> runLeave();
    QCoro::Task<> shareInviteLink();
    QCoro::Task<> copyChannelLink();
    void showMenu(const QModelIndex &index, const QPoint &at);

    GroupInfoProvider &_provider;
    GroupInfoActions _actions;
    qint64 _groupId;
    std::optional<GroupInfo> _info;
    QSet<qint64> _busyMembers;
    QLabel *_title;
    QStackedWidget *_faces;
    QWidget *_loading;
    QWidget *_failure;
    QLabel *_error;
    QLabel *_avatarInitial;
    QLabel *_name;
    QLabel *_description;
    QWidget *_toolCard;
    QPushButton *_search;
    QPushButton *_media;
    QPushButton *_link;
    QLabel *_count;
    QPushButton *_addParticipant;
    GroupMembersModel *_members;
    QListView *_memberList;
    QWidget *_adminCard;
    QPushButton *_edit;
    DesktopSwitch *_lock;
    QLabel *_lockTitle;
    QLabel *_lockSubtitle;
    QPushButton *_exit;
};
