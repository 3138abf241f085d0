#pragma once

#include "features/calls/call_log_days.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimeZone>

#include <functional>
#include <optional>

class ImageLoader;

// One line of the call history, prepared once when the list is set so that painting reads it
// as it stands: a day heading, or a call with its name, phone, direction and trailing text.
struct CallLogRow {
    bool heading = false;
    QString title;        // the day's label, or the person's or group's name
    QString phone;        // the other user's number in display form; empty when not shown
    QString direction;    // "Missed outgoing call", "Outgoing call", "Missed call", "Incoming call"
    bool outgoing = false;
    bool missed = false;
    bool video = false;
    QString avatarUrl;    // empty for none
    QString trailing;     // the call's time ("12:10 AM"), or its duration label beside the type symbol
    bool trailingIsDuration = false;
    CallLog log;
};

// The rows of the calls tab: each day's heading followed by its calls.
class CallLogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The name the user saved for a person, from a fallback name, a user id and a phone.
    using NameResolver = std::function<QString(const QString &fallback, qint64 userId, const std::optional<QString> &phone)>;

    using QAbstractListModel::QAbstractListModel;

    void setDays(const QList<CallLogDay> &days, const NameResolver &names, const QTimeZone &zone);
    // The row as painted; `row` must be in range.
    [[nodiscard]] const CallLogRow &rowAt(int row) const { return _rows.at(row); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The prepared row of one call: its name ("Unknown" without a group or person), the phone line
    // when the number says more than the name, the direction and, for a missed call or one
    // without a length, the time in `zone`, else the length.
    [[nodiscard]] static CallLogRow rowOf(const CallLog &log, const NameResolver &names, const QTimeZone &zone);

private:
    QList<CallLogRow> _rows;
};

// Sizes and colours of the call history.
struct CallLogRowStyle {
    int rowHeight = 76;
    int headingHeight = 36;
    double sidePadding = 16;
    double avatarRadius = 28;
    double avatarGap = 14;
    double initialPx = 20;
    double titlePx = 16;
    double subtitlePx = 13;
    double headingPx = 13;
    double directionIcon = 16;
    double buttonSize = 40;
    double buttonIcon = 22;
    double trailingIcon = 14;
    double trailingGap = 12;
    QColor title;
    QColor muted;
    QColor hover;
    QColor missed = QColor(0xFFE53935);
    QColor callBack = QColor(0xFF25A244);
    QColor callBackDisc;

    [[nodiscard]] static CallLogRowStyle forTheme(bool dark);
};

// Paints the call history's headings and rows (avatar picture or initial, name, phone, direction
// arrow and label, the "Call back" button, and the time or length) and reports a click on a
// row's button; a click elsewhere on a row does nothing.
class CallLogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CallLogRowDelegate(bool dark, ImageLoader *images, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

    // Where a call row's "Call back" button sits in `row`.
    [[nodiscard]] QRectF callBackButton(const QRect &row) const;
    // The letter of an avatar without a picture: the name's first character upper-cased, "?" for none.
    [[nodiscard]] static QString initial(const QString &name);

Q_SIGNALS:
    void callBackClicked(int row);

private:
    CallLogRowStyle _style;
    QPointer<ImageLoader> _images;
};
