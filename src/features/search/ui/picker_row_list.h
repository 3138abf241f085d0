#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

class ChatAvatarImages;

// One row of a search or picker list: a small section header, or an entry with its avatar (the
// picture when `avatarUrl` has loaded, else `initial` on the name's colours), title, optional
// second line and, in pickers, a check box at its end.
struct PickerRow {
    enum class Kind { header, entry };
    Kind kind = Kind::entry;
    QString title;
    QString subtitle{};
    std::optional<QString> avatarUrl{};
    QString initial{};          // shown without a picture; the title's first letter when empty
    std::optional<bool> checked{}; // none: no check box
    int subtitleLines = 1;
    QColor avatarColour{};      // a plain disc in this colour instead of the name's gradient
    bool removable = false;     // a "×" at its end asks to remove it
    friend bool operator==(const PickerRow &, const PickerRow &) = default;
};

// The rows of one list, replaced whole (a search answer, a filtered picker list) or ticked one
// at a time.
class PickerRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<PickerRow> rows);
    void setChecked(int row, bool checked);
    [[nodiscard]] const QList<PickerRow> &rows() const { return _rows; }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<PickerRow> _rows;
};

// Paints PickerRows: headers 34 px in the accent colour, entries 60 px (68 with two lines).
class PickerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PickerRowDelegate(const PickerRowModel &model, ChatAvatarImages *pictures, bool dark, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintAvatar(QPainter &p, const QRect &box, const PickerRow &row, double dpr) const;
    void paintCheck(QPainter &p, const QRect &box, bool checked) const;

    const PickerRowModel &_model;
    ChatAvatarImages *_pictures;
    bool _dark;
};

// A painted list of PickerRows; a click on an entry (not a header) is rowActivated, on the "×" of a
// removable one removeRequested.
class PickerRowList : public QListView {
    Q_OBJECT
public:
    explicit PickerRowList(bool dark, ChatAvatarImages *pictures = nullptr, QWidget *parent = nullptr);

    [[nodiscard]] PickerRowModel &rowModel() const { return *_model; }
    // What a click on the row would do, for tests: activates entry `row`.
    void activate(int row);

    // Whether a click at `x` (viewport coordinates) meets the "×" of a removable row.
    [[nodiscard]] bool onRemove(int row, int x) const;

Q_SIGNALS:
    void rowActivated(int row);
    void removeRequested(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    PickerRowModel *_model;
    int _pressX = 0;
};
