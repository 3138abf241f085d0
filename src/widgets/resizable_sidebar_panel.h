#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class SidebarDragHandle;

// The frame of the chat-list sidebar: its content on the sidebar's fill, a rounded top-left
// corner and a right border, and a 6 px drag strip centred on the right edge. Dragging changes
// the width at once, clamped to [minimum, maximum] at every step; the new width is reported
// once, when the drag ends.
class ResizableSidebarPanel : public QWidget {
    Q_OBJECT
public:
    ResizableSidebarPanel(int initialWidth, int minimumWidth, int maximumWidth, bool dark, QWidget *content, QWidget *parent = nullptr);
    ~ResizableSidebarPanel() override;

    // The drag width while a drag is under way, else the initial width.
    [[nodiscard]] int effectiveWidth() const { return _dragWidth.value_or(_initialWidth); }
    [[nodiscard]] bool isDragging() const { return _dragging; }
    [[nodiscard]] QWidget *dragHandle() const;
    // The parent's new width; ignored by the sidebar while a drag is under way.
    void setInitialWidth(int width);

    // One step of a drag: the width after moving the edge by `dx` from `width`.
    [[nodiscard]] static int draggedWidth(int width, int dx, int minimumWidth, int maximumWidth);

    void dragBy(int dx);
    void endDrag();

Q_SIGNALS:
    void widthChanged(int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyWidth();
    void placeHandle();

    int _initialWidth;
    int _minimumWidth;
    int _maximumWidth;
    bool _dark;
    std::optional<int> _dragWidth;
    bool _dragging = false;
    QWidget *_content;
    QPointer<SidebarDragHandle> _handle;
};
