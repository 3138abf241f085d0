#pragma once

#include "features/world_feed/world_comment.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class ImageLoader;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class WorldFeedRepository;
class WorldGlyphButton;

// The comments shown, newest added first; the times are read against the clock when painted.
class WorldCommentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, TextRole, AvatarRole, InitialRole, TimeRole };

    explicit WorldCommentsModel(Clock &clock, QObject *parent = nullptr) : QAbstractListModel(parent), _clock(clock) {}

    void reset(QList<WorldComment> comments);
    void prepend(const WorldComment &comment);
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    Clock &_clock;
    QList<WorldComment> _comments;
};

// Paints a comment: the round avatar (picture or letter), a rounded bubble with the name in bold
// over the text, and how long ago under it.
class WorldCommentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kAvatarRadius = 20;

    WorldCommentDelegate(ImageLoader *images, bool dark, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ImageLoader *_images;
    bool _dark;
};

// The comments of one world post: the list loaded once when it opens, the comment field ("Add a
// comment...", Enter sends) and the send button (a ring while a comment is sent, one send at a
// time). A sent comment goes on top and counts on top of the count the feed gave; a failed send
// keeps the text. With a related search text, a chip on top opens the search for it. UI thread.
class CommentsDialog : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        WorldFeedRepository *repository = nullptr;
        Clock *clock = nullptr;
        ImageLoader *images = nullptr; // may be null: letters only
        // Opens the global search for a text over `context`; may be empty (no chip then).
        std::function<void(QWidget *context, const QString &query)> openSearch;
    };

    CommentsDialog(Deps deps, qint64 postId, qint64 commentsCount, std::optional<QString> searchQuery, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {500, 600}; }
    // The count to show on the post: the feed's count plus the comments sent here.
    [[nodiscard]] qint64 commentsCount() const { return _commentsCount; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isPosting() const { return _isPosting; }
    [[nodiscard]] const WorldCommentsModel &comments() const { return *_model; }
    [[nodiscard]] QLineEdit *commentField() const { return _field; }
    [[nodiscard]] QPushButton *searchChip() const { return _chip; }
    [[nodiscard]] QListView *list() const { return _list; }
    void postComment();

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<> loadComments();
    QCoro::Task<> sendComment(QString text);
    void sync();

    Deps _d;
    qint64 _postId;
    qint64 _commentsCount;
    bool _isLoading = false;
    bool _isPosting = false;
    WorldCommentsModel *_model;
    QListView *_list;
    QStackedWidget *_body;
    QLabel *_empty;
    QPushButton *_chip = nullptr;
    QLineEdit *_field;
    WorldGlyphButton *_send;
};

// Shows the dialog over the window of `context` and completes with the post's comment count when
// it closes, however it is closed (its close button, Esc or a click outside), so the comments sent
// in it always show on the post.
[[nodiscard]] QCoro::Task<qint64> showCommentsDialog(QWidget *context, CommentsDialog *dialog);
