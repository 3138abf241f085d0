#pragma once

#include "features/broadcast_lists/broadcast_list.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

// The user's broadcast lists as rows, in the service's order.
class BroadcastListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ListRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setLists(QList<BroadcastList> lists);
    [[nodiscard]] const QList<BroadcastList> &lists() const { return _lists; }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    // "1 recipient", else "<count> recipients".
    [[nodiscard]] static QString countText(qint64 count);

private:
    QList<BroadcastList> _lists;
};

// One painted card a list: the megaphone avatar on the accent green, the name, the description on
// one line when there is one, the recipient count, and the menu button at the end.
class BroadcastListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the menu button of a card in `rowRect` lies.
    [[nodiscard]] static QRect menuButtonRect(const QRect &rowRect);
};

// The cards in a list view: a click on a card asks to send, a click on its menu button asks for
// the menu at that point.
class BroadcastListView : public QListView {
    Q_OBJECT
public:
    explicit BroadcastListView(QWidget *parent = nullptr);
    [[nodiscard]] BroadcastListModel *listModel() const { return _model; }
    // The card of list `row` and the centre of its menu button, in view coordinates.
    [[nodiscard]] QPoint menuButtonCentre(int row) const;

Q_SIGNALS:
    void cardClicked(const BroadcastList &list);
    void menuRequested(const BroadcastList &list, QPoint globalPosition);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BroadcastListModel *_model;
};
