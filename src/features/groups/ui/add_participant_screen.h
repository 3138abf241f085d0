#pragma once

#include "core/async/clock.h"
#include "features/groups/ui/group_admin_deps.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class GroupPeoplePicker;
class QLineEdit;
class QPushButton;

// The page on which an owner or admin picks people from their one-to-one conversations and adds
// them to a group (the service is sent their phone numbers). The group's members are not offered;
// the search filters by name or phone once typing pauses for 300 ms. People without a phone
// number cannot be added: the others are, and the toast names who was left out. UI thread only.
class AddParticipantScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSearchDelayMs = 300;

    AddParticipantScreen(GroupAdminDeps deps, qint64 groupId, const QList<qint64> &memberIds, QWidget *parent = nullptr);
    ~AddParticipantScreen() override;

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] GroupPeoplePicker *picker() const { return _picker; }
    // "Add (<n>)", or hidden while adding.
    [[nodiscard]] QPushButton *addButton() const { return _add; }
    [[nodiscard]] bool isAdding() const { return _adding; }
    void addParticipants();

Q_SIGNALS:
    // `added`: people joined the group (the opener fetches it again).
    void closeRequested(bool added);

private:
    QCoro::Task<> run(QStringList phones, QStringList leftOut);
    void updateButton();
    void setAdding(bool adding);

    GroupAdminDeps _deps;
    qint64 _groupId;
    bool _adding = false;
    std::unique_ptr<Clock::Timer> _searchTimer;
    QLineEdit *_search;
    GroupPeoplePicker *_picker;
    QPushButton *_add;
    QWidget *_addBusy;
};
