#pragma once

#include "core/providers/provider_container.h"
#include "features/chats/ui/message_actions/message_info_opener.h"
#include "features/chats/ui/message_info/message_receipts.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonValue>
#include <QWidget>

#include <functional>

class ChatAvatarImages;
class Clock;
class QLabel;
class QListView;
class QStackedWidget;

// What the receipt dialog works with, from the composition; each outlives the dialog.
struct MessageInfoDeps {
    // The decoded body of GET /group-messages/{id}/info (group) or /messages/{id}/info; throws
    // with a text for the user.
    std::function<QCoro::Task<QJsonValue>(qint64 messageId, bool isGroup)> load;
    Clock &clock;
    // Recipients' pictures; without it they show their initials.
    ChatAvatarImages *pictures = nullptr;
};

// The rows of the receipt list: the "Sent:" line, then per state a header ("Read", "Delivered",
// "Sent" with "n of total"), its recipients or "No users yet".
class MessageReceiptRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { sentAt, header, recipient, noUsers };
    enum Role { KindRole = Qt::UserRole + 1, DetailRole, GlyphRole, AvatarRole, LastInBoxRole };
    using QAbstractListModel::QAbstractListModel;

    void show(const MessageReceipts &receipts, const QDateTime &now);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Row {
        Kind kind;
        QString text;
        QString detail; // a header's count, a recipient's time
        int glyph = -1; // ShellGlyph, -1 for none
        QString avatarUrl;
        bool lastInBox = false;
    };
    QList<Row> _rows;
};

// "Message Info": when one of the user's messages was sent and who has read it, got it or has it
// on its way, asked of the service once when the dialog opens (closing and opening again asks
// anew). UI thread only.
class MessageInfoDialog : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, empty, receipts };

    MessageInfoDialog(MessageInfoDeps deps, qint64 messageId, bool isGroup, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] MessageReceiptRows *rows() const { return _rows; }
    [[nodiscard]] QListView *list() const { return _list; }
    // 500 × 600 with the modal's header; less where the window is smaller.
    [[nodiscard]] QSize sizeHint() const override;

    // Opens the dialog over the window of `context`.
    static void open(QWidget *context, MessageInfoDeps deps, qint64 messageId, bool isGroup);

private:
    QCoro::Task<> load();
    void setView(View view);

    MessageInfoDeps _deps;
    qint64 _messageId;
    bool _isGroup;
    View _view = View::loading;
    QStackedWidget *_faces;
    QLabel *_error;
    MessageReceiptRows *_rows;
    QListView *_list;
};

// The program's opener of the receipt dialog, for both kinds of chat.
class MessageInfoDialogOpener final : public MessageInfoOpener {
public:
    explicit MessageInfoDialogOpener(std::function<MessageInfoDeps()> deps) : _deps(std::move(deps)) {}
    void showMessageInfo(QWidget *context, qint64 messageId, bool isGroupChat) override;

private:
    std::function<MessageInfoDeps()> _deps;
};

// The program's, composed by the shell.
extern const Provider<MessageInfoOpener> messageInfoOpenerProvider;
