#pragma once

#include "data/groups/group_info.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

// The group information beside the chat: the picture and name, the description, the member
// count and the members with their owner and admin marks. While the first answer is on its way
// it says so; after a failure with nothing to show it offers Retry. Shows what it is told.
class GroupInfoScreen : public QWidget {
    Q_OBJECT
public:
    explicit GroupInfoScreen(bool dark, QWidget *parent = nullptr);

    // `info` none: loading, or failed when `failed`.
    void setInfo(const std::optional<GroupInfo> &info, bool failed);
    [[nodiscard]] QListWidget *memberList() const { return _members; }
    [[nodiscard]] QString stateText() const;

Q_SIGNALS:
    void closeRequested();
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QLabel *_name;
    QLabel *_description;
    QLabel *_count;
    QLabel *_state;
    QPushButton *_retry;
    QListWidget *_members;
};
