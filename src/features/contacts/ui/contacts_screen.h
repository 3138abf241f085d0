#pragma once

#include "features/contacts/vask_contact.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class ChatRepository;
class ContactListModel;
class ContactsRepository;
class ImageLoader;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class QToolButton;
class UrlOpener;

// What the contacts screen works with; everything must outlive the screen.
struct ContactsScreenDeps {
    ContactsRepository *contacts = nullptr;
    ChatRepository *chats = nullptr;   // the conversation list, and starting one
    UrlOpener *urlOpener = nullptr;    // the text-message link of an invitation
    ImageLoader *images = nullptr;     // avatars; may be null
    QString publicWebUrl;              // named at the end of an invitation
    std::function<void()> leavePage;   // the page form's back: back when there is a page before, else the chats
    std::function<void()> chatStarted; // the chat list, told of a chat the screen started so that it lists it
};

// The signed-in user's contact directory, page by page: a search over the loaded contacts, a
// painted list, a message button for a registered contact and an invitation by text message for
// another. Shown in the centred modal (`showModal`) or as the page of the contacts route, which
// adds a bar with back and refresh. Each step after a request first checks that the screen is
// still there. UI thread only.
class ContactsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr int kSkeletonRows = 10;
    static constexpr double kLoadMoreAt = 0.8; // of the scroll range
    static constexpr int kModalWidth = 520;
    static constexpr double kModalHeightFraction = 0.85;

    ContactsScreen(ContactsScreenDeps deps, bool inModal, QWidget *parent = nullptr);

    // Opens the screen in the centred modal titled "Contacts" over the window of `context`;
    // completes when the modal closes.
    static QCoro::Task<> showModal(QWidget *context, ContactsScreenDeps deps);

    // The invitation's text, and the text-message link that carries it to `phone`.
    [[nodiscard]] static QString inviteText(const QString &publicWebUrl);
    [[nodiscard]] static QUrl inviteLink(const QString &phone, const QString &text);
    // The loaded contacts whose name or phone, lower-cased, holds `query` (already lower-cased);
    // all of them for an empty query.
    [[nodiscard]] static QList<VaskContact> filterContacts(const QList<VaskContact> &contacts, const QString &query);

    [[nodiscard]] bool inModal() const { return _inModal; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] int currentPage() const { return _page; }
    [[nodiscard]] const QList<VaskContact> &contacts() const { return _contacts; }
    [[nodiscard]] QList<VaskContact> filtered() const;
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QToolButton *clearButton() const { return _clear; }
    [[nodiscard]] QToolButton *refreshButton() const { return _refresh; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] ContactListModel *model() const { return _model; }
    // What the list area shows: "skeleton", "list" or "empty"; and the empty state's two texts.
    [[nodiscard]] QString face() const;
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptyHint() const;

    // Loads the next page unless a load runs or the last page came.
    void loadMore();
    // Empties the list and loads page 1 again.
    void refresh();
    // The row's action: a conversation for a registered contact, an invitation for another.
    void activate(const VaskContact &contact);

Q_SIGNALS:
    // A load, a start or an invitation ended (tests wait on it).
    void settled();

private:
    void buildLayout();
    QCoro::Task<> loadContacts(bool reset);
    QCoro::Task<> startConversation(VaskContact contact);
    void inviteContact(const VaskContact &contact);
    void onScroll();
    void render();

    ContactsScreenDeps _deps;
    bool _inModal;
    QList<VaskContact> _contacts;
    QString _query;
    int _page = 0; // the last page received; 0 before the first
    bool _loading = false;
    bool _hasMore = true;
    bool _starting = false;
    bool _dark = false;

    QLineEdit *_search = nullptr;
    QToolButton *_clear = nullptr;
    QToolButton *_refresh = nullptr;
    QStackedLayout *_faces = nullptr;
    QWidget *_skeleton = nullptr;
    QListView *_list = nullptr;
    QWidget *_empty = nullptr;
    QLabel *_emptyIcon = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptyHint = nullptr;
    ContactListModel *_model = nullptr;
};
