#pragma once

#include "features/contacts/vask_contact.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

class ImageLoader;

// The rows of the contacts screen: the contacts shown, then one progress row while more pages
// may come.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PhoneRole = Qt::UserRole + 1, AvatarUrlRole, IsRegisteredRole, IsProgressRole };

    using QAbstractListModel::QAbstractListModel;

    void setContacts(QList<VaskContact> contacts, bool progressRow);
    [[nodiscard]] const QList<VaskContact> &contacts() const { return _contacts; }
    [[nodiscard]] bool showsProgressRow() const { return _progressRow; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<VaskContact> _contacts;
    bool _progressRow = false;
};

// Sizes and colours of a contact row.
struct ContactRowStyle {
    int rowHeight = 72;
    int progressRowHeight = 48; // a 16 px spinner with 16 px around it
    double avatarRadius = 20;
    double sidePadding = 16;
    double avatarGap = 16;
    double trailingSize = 40; // the icon button's touch area
    double iconSize = 22;
    double titlePx = 16;
    double subtitlePx = 14;
    double statusPx = 12;
    double statusGap = 4;
    QColor title;
    QColor muted;
    QColor hover;
    QColor accent = QColor(0xFF00A884);
    QColor registered = QColor(0xFF25A244);
    QColor unregistered = QColor(0xFFE8830C);

    [[nodiscard]] static ContactRowStyle forTheme(bool dark);
};

// Paints a contact row: the avatar (picture or initial), the name, the phone, whether the person
// is on Corvessa, and the trailing action (message or invite), elided to the row's width; or the
// progress row. The trailing action's tooltip is told on hover.
class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ContactRowDelegate(bool dark, ImageLoader *images, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

    // "Start conversation" for a registered contact, else "Invite to Corvessa".
    [[nodiscard]] static QString actionTip(bool registered);
    // The letter of an avatar without a picture: the name's first character upper-cased, "?" for none.
    [[nodiscard]] static QString initial(const QString &name);

private:
    ContactRowStyle _style;
    QPointer<ImageLoader> _images;
};
