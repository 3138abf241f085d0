#pragma once

#include "core/async/clock.h"
#include "data/chats/chat_repository.h"
#include "features/groups/ui/group_admin_deps.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class GroupPeoplePicker;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The form that creates a group or channel: an optional icon, the name (at least 2 characters
// once trimmed), an optional description of up to 500 characters, and the members ticked in the
// people picker, sent in the order they were ticked (pre-selected ids first, also when no row
// shows them). In the centred modal (`showModal`) it ends in a full-width create button; as the
// page of "/create-group" it has a title bar with a back arrow and a tick, and the type choice.
// After a success the group is cached, shown in the sidebar and opened, and the form closes;
// a failure keeps every field. UI thread only.
class CreateGroupScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSearchDelayMs = 300;
    static constexpr int kMinNameLength = 2;

    // `groupType` "group" or "channel"; none on the page (which starts on group).
    CreateGroupScreen(GroupAdminDeps deps, std::optional<QString> groupType, bool inModal, QList<qint64> initialMemberIds = {},
                      QWidget *parent = nullptr);
    ~CreateGroupScreen() override;

    // Opens the form in the centred modal over the window of `context`, titled "Create Group" or
    // "Create Channel"; completes with true after a creation, none when closed otherwise.
    static QCoro::Task<std::optional<bool>> showModal(QWidget *context, GroupAdminDeps deps, QString groupType = QStringLiteral("group"),
                                                      QList<qint64> initialMemberIds = {});

    // The page's route query: `type` = "channel" switches the form to channel.
    void applyRouteType(const QString &type);

    [[nodiscard]] QString groupType() const { return _type; }
    [[nodiscard]] bool isCreating() const { return _creating; }
    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QLabel *nameError() const { return _nameError; }
    [[nodiscard]] QPlainTextEdit *descriptionField() const { return _description; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] GroupPeoplePicker *picker() const { return _picker; }
    // The modal's button or the page's tick.
    [[nodiscard]] QAbstractButton *createButton() const;
    [[nodiscard]] QString avatarPath() const { return _avatarPath.value_or(QString()); }
    void createGroup();

Q_SIGNALS:
    // The page is done: after a creation (`created`) or when the user went back.
    void closeRequested(bool created);

private:
    QCoro::Task<> run(GroupDraft draft);
    QCoro::Task<> pickAvatar();
    void setType(const QString &type);
    void setCreating(bool creating);
    void updateDescriptionCount();
    void applySearch();
    void showAvatar();

    GroupAdminDeps _deps;
    bool _inModal;
    QString _type = QStringLiteral("group");
    bool _creating = false;
    std::optional<QString> _avatarPath;
    std::unique_ptr<Clock::Timer> _searchTimer;

    QToolButton *_avatar;
    QPushButton *_addIcon;
    QRadioButton *_groupChoice = nullptr;
    QRadioButton *_channelChoice = nullptr;
    QLabel *_title = nullptr;
    QLabel *_nameLabel;
    QLineEdit *_name;
    QLabel *_nameError;
    QLabel *_descriptionLabel;
    QPlainTextEdit *_description;
    QLabel *_descriptionCount;
    QLineEdit *_search;
    GroupPeoplePicker *_picker;
    QPushButton *_button = nullptr;
    QToolButton *_tick = nullptr;
    QWidget *_tickBusy = nullptr;
};
