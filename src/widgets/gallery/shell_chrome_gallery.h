#pragma once

#include <QWidget>

class DesktopChatListView;
class ResizableSidebarPanel;
class QStandardItemModel;

// The shell chrome side by side in one brightness: the sidebar with chat rows in each state, and
// the other shell pieces as they are added. Tests render it in light and dark.
class ShellChromeGallery : public QWidget {
    Q_OBJECT
public:
    explicit ShellChromeGallery(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] ResizableSidebarPanel *sidebar() const { return _sidebar; }
    [[nodiscard]] DesktopChatListView *chatList() const { return _chatList; }

    // Sample rows: title, preview, time, selected, unread, has a menu.
    static constexpr int kTitleRole = Qt::UserRole + 1;
    static constexpr int kPreviewRole = Qt::UserRole + 2;
    static constexpr int kTimeRole = Qt::UserRole + 3;

private:
    bool _dark;
    QStandardItemModel *_rows;
    DesktopChatListView *_chatList;
    ResizableSidebarPanel *_sidebar;
};
