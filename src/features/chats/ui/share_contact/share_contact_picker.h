#pragma once

#include "features/chats/ui/share_contact/share_contact_directory.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class ImageLoader;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedLayout;
class QToolButton;

// Opens the share-contact picker over the window of `context` and completes with the id of the
// directory entry the user clicked (not the user id behind it), or none when the dialog was
// cancelled or dismissed. It only picks: the caller shares. `directory` and `images` (may be null)
// must outlive the dialog.
[[nodiscard]] QCoro::Task<std::optional<qint64>> showShareContactPicker(QWidget *context, ShareContactDirectory &directory, ImageLoader *images);

// The rows of the picker: the contacts shown, then one spinner row while more pages load.
class ShareContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ContactIdRole = Qt::UserRole + 1, PhoneRole, AvatarUrlRole, IsSpinnerRole };

    using QAbstractListModel::QAbstractListModel;

    void setContacts(QList<ShareableContact> contacts, bool loadingMore);
    [[nodiscard]] const QList<ShareableContact> &contacts() const { return _contacts; }
    [[nodiscard]] bool showsSpinner() const { return _loadingMore; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ShareableContact> _contacts;
    bool _loadingMore = false;
};

// Paints a contact row (avatar of radius 22, the name in medium weight, the phone muted below)
// or the spinner row.
class ShareContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kSpinnerRowHeight = 46;

    ShareContactDelegate(bool dark, ImageLoader *images, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool _dark;
    QPointer<ImageLoader> _images;
};

// The picker's dialog: the title, the search field, the list and Cancel. It loads the whole
// directory in pages of 100 once shown, sorting and filtering again after each page, so the
// list fills while the user searches; a failing page stops the loading and keeps what came.
// Every step after a request first checks that the dialog is still there.
class ShareContactPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    static constexpr int kWidth = 440;
    static constexpr double kHeightFraction = 0.8;

    ShareContactPickerDialog(ShareContactDirectory &directory, bool dark, ImageLoader *images, QWidget *parent = nullptr);

    // Loads every page; run once, after the first frame.
    QCoro::Task<> loadContacts();

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isLoadingMore() const { return _loadingMore; }
    [[nodiscard]] const QList<ShareableContact> &contacts() const { return _contacts; }
    [[nodiscard]] const QList<ShareableContact> &filtered() const { return _filtered; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QToolButton *clearButton() const { return _clear; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] ShareContactListModel *model() const { return _model; }
    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }
    // What the list area shows: "loading", "list" or "empty", and the empty text.
    [[nodiscard]] QString face() const;
    [[nodiscard]] QString emptyText() const;

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    // A row was clicked (the directory entry's id) or the dialog was cancelled (none).
    void picked(std::optional<qint64> contactId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void onSearchChanged(const QString &text);
    void applyFilter();
    void render();

    ShareContactDirectory &_directory;
    bool _dark;
    QList<ShareableContact> _contacts;
    QList<ShareableContact> _filtered;
    bool _loading = true;
    bool _loadingMore = false;
    QString _query;

    QLineEdit *_search = nullptr;
    QToolButton *_clear = nullptr;
    QStackedLayout *_faces = nullptr;
    QWidget *_loadingFace = nullptr;
    QListView *_list = nullptr;
    QLabel *_empty = nullptr;
    ShareContactListModel *_model = nullptr;
    QPushButton *_cancel = nullptr;
};
