#pragma once

#include "core/models/chat_ref.h"
#include "features/world_feed/world_share_targets.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class ImageLoader;
class QLabel;
class QListView;
class QStackedWidget;

// The recent chats of the share dialog, in rank order; one of them may be sending.
class WorldShareTargetsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, InitialRole, AvatarRole, GroupRole, SendingRole };

    using QAbstractListModel::QAbstractListModel;
    void reset(QList<WorldFeedShareTarget> targets);
    void setSending(std::optional<ChatRef> chat);
    [[nodiscard]] const WorldFeedShareTarget &at(int row) const { return _targets.at(row); }
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<WorldFeedShareTarget> _targets;
    std::optional<ChatRef> _sending;
};

// A recent chat's tile: the tinted round avatar (picture or letter) over the name, and a ring
// over the avatar while it sends.
class WorldShareTargetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 72;
    static constexpr int kRowHeight = 96;

    WorldShareTargetDelegate(ImageLoader *images, bool dark, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {kTileWidth, kRowHeight}; }

private:
    ImageLoader *_images;
    bool _dark;
};

// The share actions: eight round tiles in wrapping rows, each closing the dialog with its key.
class WorldShareActionGrid : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString key;
        QString label;
        QColor color;
        std::function<void(QPainter &painter, const QRectF &box, const QColor &color)> icon;
    };

    explicit WorldShareActionGrid(bool dark, QWidget *parent = nullptr);
    [[nodiscard]] const QList<Action> &actions() const { return _actions; }
    // Where the tile of `key` sits; empty for an unknown key.
    [[nodiscard]] QRect tileRect(const QString &key) const;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override { return {472, heightForWidth(472)}; }

Q_SIGNALS:
    void chosen(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QRect tileAt(int index, int width) const;

    QList<Action> _actions;
};

// Where a world post goes: a row of up to 16 recent chats, where one tap sends the share text
// into that chat at once, and the share actions (the multi-chat picker, copy link, outside
// services, e-mail, the system's sharing). The dialog sends only the quick messages; for every
// other choice it closes with the key and the feed carries it out. UI thread only.
class WorldFeedShareDialog : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        std::function<QCoro::Task<QList<ConversationSummary>>()> conversations;
        std::function<QCoro::Task<QList<GroupSummary>>()> groups;
        // Conversations locked on this device: never offered.
        std::function<QCoro::Task<QList<qint64>>()> hiddenConversationIds;
        // Sends a text message into a chat; throws with the reason when it was refused.
        std::function<QCoro::Task<>(ChatRef chat, QString text)> sendText;
        ImageLoader *images = nullptr;
        QString baseUrl;
    };

    WorldFeedShareDialog(Deps deps, QString text, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] const WorldShareTargetsModel &targets() const { return *_targets; }
    [[nodiscard]] bool targetsShown() const;
    [[nodiscard]] QListView *targetsList() const { return _list; }
    [[nodiscard]] WorldShareActionGrid *actionGrid() const { return _grid; }
    // Sends the share text to the recent chat in `row` (a tap on its tile).
    void sendQuick(int row);

Q_SIGNALS:
    // "quick_sent" after a quick send, the action's key, or empty for a close without a choice.
    void finished(const QString &key);

private:
    QCoro::Task<> loadTargets();
    QCoro::Task<> runQuickSend(WorldFeedShareTarget target);

    Deps _d;
    QString _text;
    WorldShareTargetsModel *_targets;
    QStackedWidget *_recent;
    QListView *_list;
    WorldShareActionGrid *_grid;
    std::optional<ChatRef> _sending;
};

// Shows the dialog over the window of `context` and completes with the chosen key, or empty when
// it was closed without one (its close button, Esc or a click outside).
[[nodiscard]] QCoro::Task<QString> showWorldFeedShareDialog(QWidget *context, WorldFeedShareDialog *dialog);
