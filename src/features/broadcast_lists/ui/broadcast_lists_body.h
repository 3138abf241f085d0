#pragma once

#include "features/broadcast_lists/ui/broadcast_deps.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class BroadcastListView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The user's broadcast lists, as the kept lists show them: a ring before the first answer, "Error
// loading broadcast lists" with "Retry", the empty page with "Create Broadcast List", or one card a
// list. A card opens the composer; its menu offers "Send Message", "Edit" and "Delete". Embedded
// (in the lists modal) the forms open as further centred modals, else as pages. Reloading keeps
// what shows until the answer comes. UI thread only.
class BroadcastListsBody : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, empty, lists };

    BroadcastListsBody(BroadcastScreensDeps deps, bool embedded, QWidget *parent = nullptr);

    [[nodiscard]] View view() const;
    [[nodiscard]] BroadcastListView *listView() const { return _listView; }
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] QPushButton *createButton() const { return _create; }

    // Loads the lists again (the refresh button, Retry, after a change).
    void refresh();
    void openCreate();
    void openEdit(const BroadcastList &list);
    void openSend(qint64 listId);
    void confirmDelete(const BroadcastList &list);
    // The card menu of `list` at `globalPosition`.
    void openMenu(const BroadcastList &list, QPoint globalPosition);

    // A button that reloads the lists, for the frame's header.
    [[nodiscard]] QToolButton *makeRefreshButton(QWidget *parent);

private:
    void watchLists();
    void showLists();
    // A form as a page over the window; `closed` runs when the page goes, however it goes.
    template <typename Form>
    void pushPage(Form *form, std::function<void()> closed);
    QCoro::Task<> deleteList(BroadcastList list);

    BroadcastScreensDeps _deps;
    bool _embedded;
    QPointer<BroadcastListsCell> _cell;
    QStackedWidget *_pages;
    QPushButton *_retry;
    QPushButton *_create;
    BroadcastListView *_listView;
};

// The page of "/broadcast-lists": a title bar (back arrow, "Broadcast Lists", refresh and plus)
// over the body. `back` leaves the page (back, else to "/chats").
class BroadcastListsScreen : public QWidget {
    Q_OBJECT
public:
    BroadcastListsScreen(BroadcastScreensDeps deps, std::function<void()> back, QWidget *parent = nullptr);
    [[nodiscard]] BroadcastListsBody *body() const { return _body; }
    [[nodiscard]] QToolButton *backButton() const { return _back; }
    [[nodiscard]] QToolButton *addButton() const { return _add; }

private:
    BroadcastListsBody *_body;
    QToolButton *_back;
    QToolButton *_add;
};

// Opens the lists in the centred modal "Broadcast Lists" over the window of `context`, with a
// plus button ("Create broadcast list") and a refresh button in its header; completes when it
// closes.
QCoro::Task<> showBroadcastListsModal(QWidget *context, BroadcastScreensDeps deps);
