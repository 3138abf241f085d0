#pragma once

#include <QWidget>

#include <optional>

class ChatAvatarImages;
class ChatListModel;
class ChatListSource;
class Clock;
class DesktopChatListView;
class QLabel;
class QStackedWidget;

// The sidebar of the channels section: the "Channels" header with its "New channel" button and
// the channels of the group list, newest first. Each visit (showEvent) asks for the groups once;
// painting never does.
class ChannelsSidebar : public QWidget {
    Q_OBJECT
public:
    ChannelsSidebar(ChatListSource &source, Clock &clock, ChatAvatarImages *avatars, bool dark, QWidget *parent = nullptr);

    void setSelectedGroup(std::optional<qint64> groupId);
    [[nodiscard]] ChatListModel *model() const { return _model; }
    [[nodiscard]] DesktopChatListView *listView() const { return _list; }
    [[nodiscard]] bool showsEmptyText() const;

Q_SIGNALS:
    void channelTapped(qint64 groupId);
    void newChannelRequested();
    void rowMenuRequested(qint64 groupId, QPoint globalPosition);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    ChatListSource &_source;
    ChatListModel *_model;
    DesktopChatListView *_list;
    QStackedWidget *_area;
    QWidget *_empty;
    QWidget *_skeleton;
};
