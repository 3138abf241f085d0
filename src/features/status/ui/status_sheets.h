#pragma once

#include "features/status/status_story.h"

#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class ImageLoader;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QToolButton;

// "h:mm a" and "MMM d, h:mm a" of a time as the service wrote it (a zoned time stays in UTC).
[[nodiscard]] QString statusCommentTime(const QDateTime &time);
[[nodiscard]] QString statusViewerTime(const QDateTime &time);

// Paints the rows of both sheets: the person's avatar (paintStatusAvatar), then either a rounded
// bubble with the name over the text and the time under it (comments) or the name over the time
// (viewers). `images` may be null: letters only.
class StatusSheetRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, BodyRole, TimeRole, AvatarRole };

    StatusSheetRowDelegate(bool dark, bool bubbles, ImageLoader *images, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool _dark;
    bool _bubbles;
    ImageLoader *_images;
};

// The comments on one of the user's statuses: the list loaded when it opened, the comment box
// ("Reply to status...", Enter sends) and the send button, a spinner while a comment is sent; a
// failed send keeps the text. UI thread only.
class StatusCommentsDialog : public QWidget {
    Q_OBJECT
public:
    using Send = std::function<QCoro::Task<StatusComment>(QString text)>;

    StatusCommentsDialog(QList<StatusComment> comments, Send send, bool dark, ImageLoader *images = nullptr, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {500, 600}; }
    [[nodiscard]] QLineEdit *commentBox() const { return _box; }
    [[nodiscard]] int shownCount() const;
    [[nodiscard]] bool isSending() const { return _sending; }
    void sendComment();

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<> runSend(QString text);
    void append(const StatusComment &comment);
    void sync();

    Send _send;
    QStandardItemModel *_model;
    QListView *_list;
    QLabel *_empty;
    QLineEdit *_box;
    QToolButton *_sendButton;
    bool _sending = false;
};

// Who viewed one of the user's statuses, and when: a snapshot.
class StatusViewersSheet : public QWidget {
    Q_OBJECT
public:
    StatusViewersSheet(const QList<StatusViewer> &viewers, bool dark, ImageLoader *images = nullptr, QWidget *parent = nullptr);
};

// Open the two over `context` (centred dialog; bottom sheet); `closed` runs when they close.
// `images` (may be null) draws the people's pictures.
void openStatusCommentsDialog(QWidget *context, QList<StatusComment> comments, StatusCommentsDialog::Send send, bool dark, std::function<void()> closed,
                              ImageLoader *images = nullptr);
void openStatusViewersSheet(QWidget *context, const QList<StatusViewer> &viewers, bool dark, std::function<void()> closed, ImageLoader *images = nullptr);
