#pragma once

#include "widgets/desktop_chat_list_item_shell.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class InkRipple;
class QTimer;

// The marks a chat-list model gives each row, next to the data its delegate paints.
namespace ChatListRowRoles {
constexpr int selected = Qt::UserRole + 0x400;
constexpr int unread = Qt::UserRole + 0x401;
// The row offers a menu: its chevron shows while the pointer is over it.
constexpr int hasMenu = Qt::UserRole + 0x402;
} // namespace ChatListRowRoles

// Paints rows inside the shared row shell. Subclasses paint a row's content for the hovered flag
// and say where its menu chevron is.
class ChatRowTransitions;

class DesktopChatListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DesktopChatListItemDelegate(bool dark, QObject *parent = nullptr);

    [[nodiscard]] bool isDark() const { return _dark; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The menu chevron's box in a row of `row` (view coordinates) while it shows, else none.
    [[nodiscard]] virtual std::optional<QRect> menuChevronRect(const QRect &row, const QModelIndex &index, bool hovered) const;

protected:
    virtual void paintContent(QPainter &painter, const QRect &content, const QModelIndex &index, bool hovered) const = 0;
    [[nodiscard]] static ChatListRowLook lookOf(const QModelIndex &index, bool hovered, bool dark);
    // How selected the row being painted looks, 0 to 1 while its selection changes; `selected`
    // outside a list that eases its rows.
    [[nodiscard]] double selectedAmount(bool selected) const { return _paintingSelected.value_or(selected ? 1.0 : 0.0); }

private:
    bool _dark;
    mutable std::optional<double> _paintingSelected;
};

// A list of chat rows: tracks the hovered row, plays the press ripple, and turns a primary click
// into rowTapped, a long press into rowLongPressed, a secondary press into rowRightClicked (with
// the pointer's global position) and a click on a row's chevron into rowMenuRequested (with the
// chevron's bottom-right corner in window coordinates).
class DesktopChatListView : public QListView {
    Q_OBJECT
public:
    explicit DesktopChatListView(QWidget *parent = nullptr);

    void setRowDelegate(DesktopChatListItemDelegate *delegate);
    [[nodiscard]] QModelIndex hoveredIndex() const { return _hovered; }
    // The eases of the rows' fills and avatar rings, which the delegate paints from.
    [[nodiscard]] ChatRowTransitions &transitions() const { return *_transitions; }
    static constexpr int kLongPressMs = 500;

Q_SIGNALS:
    void rowTapped(const QModelIndex &index);
    void rowLongPressed(const QModelIndex &index);
    void rowRightClicked(const QModelIndex &index, QPoint globalPosition);
    void rowMenuRequested(const QModelIndex &index, QPoint windowPosition);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovered(const QModelIndex &index);
    [[nodiscard]] std::optional<QRect> chevronAt(const QModelIndex &index) const;

    DesktopChatListItemDelegate *_delegate = nullptr;
    QPersistentModelIndex _hovered;
    QPersistentModelIndex _pressed;
    QTimer *_longPress;
    bool _longPressFired = false;
    InkRipple *_ripple;
    ChatRowTransitions *_transitions;
};
