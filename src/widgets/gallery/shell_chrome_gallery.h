#pragma once

#include <QWidget>

class DesktopChatListView;
class ResizableSidebarPanel;
class QStandardItemModel;

// The shell chrome side by side in one brightness: the rail's entries in their states, the
// sidebar with chat rows in each state, and a pane with the doodle, the selection bars, the
// chevrons, the AI icon and a frosted panel. Tests render it in light and dark.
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
    QWidget *railPreview(bool dark);
    QWidget *paneSamples(bool dark);

    bool _dark;
    QStandardItemModel *_rows;
    DesktopChatListView *_chatList;
    ResizableSidebarPanel *_sidebar;
};
