#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "utils/storage_url.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// What the search page works with, from the composition; each outlives the page.
struct SearchInChatDeps {
    Clock &clock;
    // The decoded body of GET /conversations/{id}/search or /groups/{id}/search with `q`; throws
    // with a text for the user.
    std::function<QCoro::Task<QJsonValue>(ChatRef chat, QString query)> search;
    StorageUrlResolver urls{};
    // The signed-in user: their own hits read "You".
    std::optional<qint64> currentUserId{};
};

// The hits of one search: who wrote it (in a group), the text and when.
class SearchHitRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SenderRole = Qt::UserRole + 1, TimeRole, OwnRole };
    SearchHitRows(bool showSenders, std::optional<qint64> currentUserId, QObject *parent = nullptr)
        : QAbstractListModel(parent), _showSenders(showSenders), _currentUserId(currentUserId)
    {
    }

    void setHits(QList<Message> hits);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    bool _showSenders;
    std::optional<qint64> _currentUserId;
    QList<Message> _hits;
};

// The answer of a search as messages: the body's `data` array, else the body when it is an
// array, else none. Throws when an element is no message.
[[nodiscard]] QList<Message> searchHitsOf(const QJsonValue &body, const StorageUrlResolver &urls);

// Searches the messages of one conversation, group or channel on the service, and shows the
// matches for reading. The search waits until typing has paused for 300 ms, a query of blanks
// is no query, and only the answer of the query now in the field is shown. Answers are kept
// while the page is open, so going back to an earlier query asks nothing. UI thread only.
class SearchInChatScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    enum class View { prompt, searching, failed, nothing, hits };

    SearchInChatScreen(SearchInChatDeps deps, ChatRef chat, QString name, QWidget *parent = nullptr);
    ~SearchInChatScreen() override;

    [[nodiscard]] QLineEdit *field() const { return _field; }
    [[nodiscard]] View view() const { return _view; }
    // The text the body shows ("Search for messages", "Error searching: …", "No messages found").
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] SearchHitRows *hits() const { return _hits; }
    [[nodiscard]] QListView *hitList() const { return _list; }

    // Slides the page in over the window of `context`; it leaves by its back control.
    static void push(QWidget *context, SearchInChatDeps deps, ChatRef chat, QString name);

Q_SIGNALS:
    void backRequested();

private:
    void queryChanged(const QString &text);
    void settle();
    QCoro::Task<> run(QString query);
    void showView(View view, const QString &text = {});

    SearchInChatDeps _deps;
    ChatRef _chat;
    QString _query;
    QHash<QString, QList<Message>> _held;
    QSet<QString> _asking;
    struct Pending;
    std::unique_ptr<Pending> _pending;
    View _view = View::prompt;
    QLineEdit *_field;
    QStackedWidget *_faces;
    QLabel *_stateIcon;
    QLabel *_stateText;
    SearchHitRows *_hits;
    QListView *_list;
};
