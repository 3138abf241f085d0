#include "chat_view_fixture.h"
#include "data/chat_session.h"
#include "features/calls/incoming_call_handler.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_live_channel.h"
#include "data/chats/conversation_message_list.h"
#include "data/chats/inbox_realtime_sync.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/chat_peer_card_item.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "features/chats/ui/chat_view/peer_activity_row.h"
#include "features/chats/ui/chat_view/text_formatting_toolbar.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "services/bot_contact_registry.h"
#include "stand_control.h"
#include "stand_peer_actions.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/history/date_divider.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>
#include <QWheelEvent>

#include <algorithm>

namespace {


// `count` messages from both sides, `at` onwards one a minute.
void addMessages(StandServer &server, StandChatWorld::Chat &chat, int count, const QDateTime &at)
{
    for (int i = 0; i < count; ++i)
        server.world().chats().addMessage(chat, i % 3 == 0 ? ChatViewFixture::kMe : ChatViewFixture::kPeer, QStringLiteral("Message %1").arg(i + 1), at.addSecs(60 * i));
}

// Where `count` messages one a minute start so that the last is over before now: five past
// midnight today, unless the test runs so soon after midnight that they would reach into the
// future (a message pushed now would then sort above them).
QDateTime pastStart(int count)
{
    const QDateTime fivePast(QDate::currentDate(), QTime(0, 5));
    return std::min(fivePast, QDateTime::currentDateTime().addSecs(-60 * (count + 1)));
}

// 160 messages: 100 two days ago, 30 yesterday and 30 today, so the newest 100 span three days.
void addThreeDays(StandServer &server, StandChatWorld::Chat &chat)
{
    const QDate today = QDate::currentDate();
    addMessages(server, chat, 100, QDateTime(today.addDays(-2), QTime(8, 0)));
    addMessages(server, chat, 30, QDateTime(today.addDays(-1), QTime(9, 0)));
    addMessages(server, chat, 30, QDateTime(today, QTime(0, 10)));
}

// How many bubbles of the history show `body`.
int bubblesSaying(HistoryListWidget *list, const QString &body)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i) {
        const auto *bubble = dynamic_cast<MessageBubble *>(list->itemAt(i));
        n += bubble && bubble->message().body == body;
    }
    return n;
}

int dividers(HistoryListWidget *list)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        n += dynamic_cast<DateDivider *>(list->itemAt(i)) != nullptr;
    return n;
}

QString queryOf(const StandRequest &request, const QString &key)
{
    return request.query.queryItemValue(key);
}

QList<StandRequest> olderPageRequests(ChatViewFixture &f, qint64 chatId)
{
    QList<StandRequest> pages;
    for (const StandRequest &r : f.requests(QStringLiteral("GET"), QStringLiteral("/conversations/%1/messages").arg(chatId)))
        if (r.query.hasQueryItem(QStringLiteral("before")))
            pages.append(r);
    return pages;
}

// The sidebar's model, fed from the program's list source as the chat screen feeds it.
struct ReceiptListRows {
    explicit ReceiptListRows(ChatViewFixture &f) : source(f.container.read(chatListSourceProvider)), model(f.sandbox.clock())
    {
        QObject::connect(&source, &ChatListSource::changed, &model, [this] { feed(); });
        QObject::connect(&source, &ChatListSource::conversationChanged, &model,
                         [this](const ConversationSummary &conversation) { model.updateChat(conversation); });
        feed();
    }
    void feed()
    {
        if (source.conversations().hasValue() && source.groups().hasValue())
            model.setLists(*source.conversations().data, *source.groups().data);
    }
    // The tick the row of that conversation shows; none without a tick or a row.
    std::optional<QString> tick(qint64 conversationId) const
    {
        const std::optional<int> row = model.rowOfChat(false, conversationId);
        return row ? model.row(*row).outgoingStatus : std::nullopt;
    }
    ChatListSource &source;
    ChatListModel model;
};

void scrollToTop(ChatView &view)
{
    QScrollBar *bar = view.historyList()->verticalScrollBar();
    bar->setValue(qMin(bar->maximum(), 600));
    bar->setValue(0);
}

} // namespace

class ChatViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() { useClassicTheme(false); }

    // The cache paints in the frame of the click, before the service has answered; the merged
    // newest 100 follow with a divider for each of the three days.
    void cachedChatShowsAtOnceThenTheMergedPage()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addThreeDays(f.server, chat);
        f.cache(chat, 20);
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/messages"), 300);

        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QCOMPARE(view.state().messages.size(), 20);
        QCOMPARE(view.messageAreaFace(), QStringLiteral("history"));
        QCOMPARE(view.historyList()->count(), 22); // the peer card, one day's divider, 20 bubbles
        QCOMPARE(view.state().messages.last().body, QStringLiteral("Message 30"));

        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.state().messages.size(), 100);
        QCOMPARE(dividers(view.historyList()), 3);
        QVERIFY(view.state().hasMoreMessages);
        const QList<StandRequest> loads = f.requests(QStringLiteral("GET"), QStringLiteral("/conversations/%1/messages").arg(chat.id));
        QCOMPARE(loads.size(), 1);
        QCOMPARE(queryOf(loads.first(), QStringLiteral("limit")), QStringLiteral("100"));
        QCOMPARE(queryOf(loads.first(), QStringLiteral("recent")), QStringLiteral("1"));
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/read").arg(chat.id)).size(), 1);
        QVERIFY(view.historyList()->isAtBottom());
    }

    // An uncached chat shows the skeleton while it loads; with nothing in it, a known peer's
    // chat shows only the peer card, the saved messages the empty text.
    void uncachedChatShowsTheSkeletonThenThePeerCard()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/messages"), 200);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QCOMPARE(view.messageAreaFace(), QStringLiteral("skeleton"));
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.messageAreaFace(), QStringLiteral("history"));
        QCOMPARE(view.historyList()->count(), 1);
        QTRY_VERIFY(!view.state().peerProfileLoading);
        auto *card = dynamic_cast<ChatPeerCardItem *>(view.historyList()->itemAt(0));
        QVERIFY(card);
        QCOMPARE(card->titleText(), QStringLiteral("@chidi")); // the profile's username
        int common = 0;
        for (const StandChatWorld::Chat *g : f.server.world().chats().groupsOf(ChatViewFixture::kMe))
            common += g->hasMember(ChatViewFixture::kPeer);
        QVERIFY(common > 1);
        QCOMPARE(view.state().commonGroupCount, common);
        QCOMPARE(card->infoText(), QStringLiteral("Phone number from Ghana  ·  Not a contact  ·  %1 groups in common").arg(common));

        // The card's buttons are the view's to act on.
        QSignalSpy actions(&view, &ChatView::peerCardActionRequested);
        QVERIFY(view.historyList()->rowRect(0));
        QTest::mouseClick(view.historyList()->viewport(), Qt::LeftButton, {},
                          (card->buttonRect(QStringLiteral("block")).center() + view.historyList()->rowRect(0)->topLeft()).toPoint());
        QTRY_COMPARE(actions.size(), 1);
        QCOMPARE(actions.first().first().toString(), QStringLiteral("block"));
        // Block asks first; the question is left unanswered.
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
    }

    void emptySavedMessagesShowTheEmptyText()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(chat.id);
        inputs.title = QStringLiteral("Saved Messages");
        inputs.isSavedMessages = true;
        f.view = new ChatView(f.deps(), inputs, &f.window);
        QTRY_VERIFY(!f.view->state().isLoading);
        QCOMPARE(f.view->messageAreaFace(), QStringLiteral("empty"));
    }

    // Near the top an older page is asked for before the oldest loaded message; the row the
    // reader looked at stays at the same height on screen.
    void olderPageKeepsTheRowInPlace()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addThreeDays(f.server, chat);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        const qint64 oldest = view.state().messages.first().id;
        HistoryListWidget *list = view.historyList();
        list->verticalScrollBar()->setValue(400);
        list->verticalScrollBar()->setValue(150);
        const QString key = list->anchor().key;
        const int keyTop = list->rowRect(list->indexOfKey(key))->top();

        QTRY_COMPARE(view.state().messages.size(), 150);
        const QList<StandRequest> pages = olderPageRequests(f, chat.id);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(queryOf(pages.first(), QStringLiteral("before")), QString::number(oldest));
        QCOMPARE(queryOf(pages.first(), QStringLiteral("limit")), QStringLiteral("50"));
        QCOMPARE(list->rowRect(list->indexOfKey(key))->top(), keyTop);
    }

    void fewerThanAFullPageNeverPages()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 99, QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)));
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.state().messages.size(), 99);
        QVERIFY(!view.state().hasMoreMessages);
        scrollToTop(view);
        f.settled();
        QVERIFY(olderPageRequests(f, chat.id).isEmpty());
    }

    // A page that could not be loaded is not the end of the history: the next scroll asks again.
    void droppedPageKeepsPagingOn()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addThreeDays(f.server, chat);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.server.dropConnection(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/messages"));
        scrollToTop(view);
        QTRY_VERIFY(!olderPageRequests(f, chat.id).isEmpty());
        QTRY_VERIFY(!view.state().isLoadingMore);
        QVERIFY(view.state().hasMoreMessages);
        QCOMPARE(view.state().messages.size(), 100);

        f.server.clearOverrides();
        scrollToTop(view);
        QTRY_COMPARE(view.state().messages.size(), 150);
    }

    // The peer's message arrives twice (its channel and the inbox) and shows once; three in a
    // burst give one read mark, 400 ms after the last.
    void peerMessagesShowOnceAndAreReadOnce()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 5, pastStart(5));
        await(f.container.read(inboxRealtimeSyncProvider).initialize());
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/read").arg(chat.id)).size(), 1);

        for (int i = 0; i < 3; ++i) {
            QVERIFY(StandPeerActions::say(f.server, chat.id, QStringLiteral("burst %1").arg(i)));
            QTRY_COMPARE(view.state().messages.size(), 6 + i);
            if (i < 2)
                f.sandbox.clock().advance(150);
        }
        f.quiet(); // the second copies (inbox or channel) land
        QCOMPARE(view.state().messages.size(), 8);
        QCOMPARE(view.state().messages.last().body, QStringLiteral("burst 2"));
        // Each pushed message came by both roads; the peer learns once that it arrived. Messages
        // that were loaded, not pushed, are not reported.
        const auto deliveredReports = [&f](qint64 id) {
            return f.requests(QStringLiteral("POST"), QStringLiteral("/messages/%1/delivered").arg(id)).size();
        };
        for (qsizetype i = 5; i < 8; ++i)
            QTRY_COMPARE(deliveredReports(view.state().messages.at(i).id), 1);
        f.sandbox.clock().advance(399);
        f.settled();
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/read").arg(chat.id)).size(), 1);
        f.sandbox.clock().advance(1);
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/read").arg(chat.id)).size(), 2);
        f.sandbox.clock().advance(2000);
        f.settled();
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/read").arg(chat.id)).size(), 2);
        for (qsizetype i = 0; i < 8; ++i)
            QCOMPARE(deliveredReports(view.state().messages.at(i).id), i < 5 ? 0 : 1);
    }

    // A read receipt makes the bubble it names again, no other, and that bubble reads as read.
    // A message pushed into the open chat then takes one new row and makes the service send
    // nothing again: the rows shown stay as they were, but for the bubble above it, which no
    // longer ends its cluster.
    void pushesChangeOnlyTheirOwnRows()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 4, pastStart(4));
        await(f.container.read(inboxRealtimeSyncProvider).initialize());
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/read").arg(chat.id)).size(), 1);
        // The peer card makes the rows again once the profile is in.
        QTRY_VERIFY(!view.state().peerProfileLoading);
        HistoryListWidget *list = view.historyList();
        const auto rowsNow = [list] {
            QList<const HistoryItem *> rows;
            for (int i = 0; i < list->count(); ++i)
                rows.append(list->itemAt(i));
            return rows;
        };
        // What the program asked about the chat's messages since the `from`th request.
        const auto messageRequestsSince = [&f, &chat](qsizetype from) {
            QStringList asked;
            for (const StandRequest &r : f.server.requests().mid(from))
                if (r.path.startsWith(QStringLiteral("/api/v1/conversations/%1").arg(chat.id)) || r.path.startsWith(QStringLiteral("/api/v1/messages")))
                    asked.append(r.method + u' ' + r.path);
            return asked;
        };
        const qsizetype requestsBefore = f.server.requests().size();

        // The user's own "Message 4", the last bubble, not read yet.
        const QList<const HistoryItem *> opened = rowsNow();
        const Message mine = view.state().messages.at(3);
        QCOMPARE(mine.senderId, ChatViewFixture::kMe);
        const int row = list->indexOfKey(MessageBubble::anchorKeyFor(mine));
        QVERIFY(row > 0);
        QVERIFY(list->rowRect(row));
        QVERIFY(dynamic_cast<const MessageBubble *>(list->itemAt(row))->deliveryMark() != MessageBubbleRules::DeliveryMark::Read);
        f.realtime().push(QStringLiteral("private-conversation.%1").arg(chat.id), QStringLiteral("MessageStatusUpdated"),
                          QJsonObject{{"message_id", mine.id}, {"status", "read"}, {"read_at", "2026-03-14T12:00:00Z"}});
        QTRY_VERIFY(list->itemAt(row) != opened.at(row));
        const QList<const HistoryItem *> receipted = rowsNow();
        QCOMPARE(receipted.size(), opened.size());
        for (int i = 0; i < receipted.size(); ++i)
            QCOMPARE(receipted.at(i) == opened.at(i), i != row);
        QVERIFY(list->rowRect(row)); // laid out
        const auto *bubble = dynamic_cast<const MessageBubble *>(list->itemAt(row));
        QVERIFY(bubble);
        QCOMPARE(bubble->message().body, QStringLiteral("Message 4"));
        QCOMPARE(bubble->deliveryMark(), MessageBubbleRules::DeliveryMark::Read);
        QCOMPARE(messageRequestsSince(requestsBefore), QStringList());

        QVERIFY(StandPeerActions::say(f.server, chat.id, QStringLiteral("Are you coming?")));
        QTRY_COMPARE(bubblesSaying(list, QStringLiteral("Are you coming?")), 1);
        f.quiet(); // the second copy (inbox or channel) lands
        const QList<const HistoryItem *> pushed = rowsNow();
        QCOMPARE(pushed.size(), receipted.size() + 1);
        QCOMPARE(pushed.mid(0, receipted.size() - 1), receipted.mid(0, receipted.size() - 1));
        QCOMPARE(bubblesSaying(list, QStringLiteral("Are you coming?")), 1);
        // Of what concerns the chat's messages only the delivered report goes out (the read mark
        // waits for its 400 ms): nothing is loaded again.
        QCOMPARE(messageRequestsSince(requestsBefore),
                 QStringList{QStringLiteral("POST /api/v1/messages/%1/delivered").arg(view.state().messages.last().id)});
        saveScreenshot(&f.window, QStringLiteral("chat_view_pushed"));
    }

    // One message of the peer pushed into the open chat comes by the user's inbox and by the
    // chat's channel: the chat session reads it once and announces it once, the cache takes it in
    // one transaction, the service hears only that it arrived, and the history gains one row. A
    // read receipt of the user's own message then makes its row alone again, which reads Read,
    // again in one transaction and without a request.
    void aPushIsReadStoredAndShownOnce()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 4, pastStart(4));
        await(f.container.read(inboxRealtimeSyncProvider).initialize());
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        ChatSession &session = f.container.read(chatSessionProvider);
        QSignalSpy stored(&session, &ChatSession::stored);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/read").arg(chat.id)).size(), 1);
        QTRY_VERIFY(!view.state().peerProfileLoading);
        // The chat read on opening is stored once the service agreed.
        QTRY_COMPARE(stored.size(), 1);
        QList<QList<MessageKey>> announced;
        QObject::connect(&session.changes(), &ChatChanges::messagesAdded, &f.window, [&announced, &chat](ChatRef to, const QList<MessageKey> &keys) {
            if (to == ChatRef::conversation(chat.id))
                announced.append(keys);
        });
        const AppDatabase &db = f.container.read(appDatabaseProvider);
        HistoryListWidget *list = view.historyList();
        const auto rowsNow = [list] {
            QList<const HistoryItem *> rows;
            for (int i = 0; i < list->count(); ++i)
                rows.append(list->itemAt(i));
            return rows;
        };
        const auto requestsSince = [&f](qsizetype from) {
            QStringList asked;
            for (const StandRequest &r : f.server.requests().mid(from))
                asked.append(r.method + u' ' + r.path);
            return asked;
        };
        const QList<const HistoryItem *> opened = rowsNow();
        quint64 commits = db.committedTransactions();
        qsizetype requests = f.server.requests().size();

        QVERIFY(StandPeerActions::say(f.server, chat.id, QStringLiteral("Are you coming?")));
        QTRY_COMPARE(bubblesSaying(list, QStringLiteral("Are you coming?")), 1);
        f.quiet(); // the channel's copy lands
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().size(), 1);
        QCOMPARE(db.committedTransactions() - commits, quint64(1));
        const qint64 pushed = view.state().messages.last().id;
        QTRY_COMPARE(requestsSince(requests), QStringList{QStringLiteral("POST /api/v1/messages/%1/delivered").arg(pushed)});
        const QList<const HistoryItem *> withPush = rowsNow();
        QCOMPARE(withPush.size(), opened.size() + 1);
        // The bubble above no longer ends its cluster; every other row stays as it was.
        QCOMPARE(withPush.mid(0, opened.size() - 1), opened.mid(0, opened.size() - 1));
        QCOMPARE(bubblesSaying(list, QStringLiteral("Are you coming?")), 1);

        const Message mine = view.state().messages.at(3);
        QCOMPARE(mine.senderId, ChatViewFixture::kMe);
        const int row = list->indexOfKey(MessageBubble::anchorKeyFor(mine));
        commits = db.committedTransactions();
        requests = f.server.requests().size();
        f.realtime().push(QStringLiteral("private-conversation.%1").arg(chat.id), QStringLiteral("MessageStatusUpdated"),
                          QJsonObject{{"message_id", mine.id}, {"status", "read"}, {"read_at", "2026-03-14T12:00:00Z"}});
        QTRY_VERIFY(list->itemAt(row) != withPush.at(row));
        const QList<const HistoryItem *> receipted = rowsNow();
        QCOMPARE(receipted.size(), withPush.size());
        for (int i = 0; i < receipted.size(); ++i)
            QCOMPARE(receipted.at(i) == withPush.at(i), i != row);
        QVERIFY(list->rowRect(row)); // laid out
        const auto *bubble = dynamic_cast<const MessageBubble *>(list->itemAt(row));
        QVERIFY(bubble);
        QCOMPARE(bubble->deliveryMark(), MessageBubbleRules::DeliveryMark::Read);
        // The row shows the receipt first; the store's write commits on its own turn.
        QTRY_COMPARE(db.committedTransactions() - commits, quint64(1));
        QCOMPARE(requestsSince(requests), QStringList());
    }

    // The peer edits a message and deletes another for everyone while the chat is closed (no
    // channel of it is heard): opening it again shows both, and the cache holds both.
    void editAndDeletionWhileClosedShowOnOpening()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 6, pastStart(6));
        f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!f.view->state().isLoading);
        QCOMPARE(bubblesSaying(f.view->historyList(), QStringLiteral("Message 5")), 1);
        delete f.view;
        f.view = nullptr;

        StandChatWorld::Message &edited = chat.messages[4];
        StandChatWorld::Message &deleted = chat.messages[1];
        QCOMPARE(edited.senderId, ChatViewFixture::kPeer);
        QCOMPARE(deleted.senderId, ChatViewFixture::kPeer);
        edited.body = QStringLiteral("Message 5, corrected");
        edited.editedAt = QDateTime::currentDateTimeUtc();
        deleted.deletedForEveryone = true;

        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        view.show(); // the window is on screen already
        QTRY_VERIFY(!view.state().isLoading);
        HistoryListWidget *list = view.historyList();
        QTRY_COMPARE(bubblesSaying(list, QStringLiteral("Message 5, corrected")), 1);
        QCOMPARE(bubblesSaying(list, QStringLiteral("Message 5")), 0);
        const auto *tombstone = dynamic_cast<const MessageBubble *>(list->itemAt(list->indexOfKey(QStringLiteral("m:%1").arg(deleted.id))));
        QVERIFY(tombstone);
        QVERIFY(tombstone->message().isDeleted);
        QCOMPARE(bubblesSaying(list, QStringLiteral("Message 2")), 0);

        const QList<Message> cached =
            await(f.container.read(localStorageServiceProvider).loadMessagesByIds(ChatRef::conversation(chat.id), {deleted.id, edited.id}));
        QCOMPARE(cached.size(), 2);
        for (const Message &m : cached) {
            if (m.id == edited.id) {
                QCOMPARE(m.body, QStringLiteral("Message 5, corrected"));
                QVERIFY(m.editedAt);
            } else {
                QVERIFY(m.isDeleted);
            }
        }
        saveScreenshot(&f.window, QStringLiteral("chat_view_edited_while_closed"));
    }

    // A chat whose cache holds more than a window opens on its newest window; the service's page
    // joins it, and scrolling to the top reads the older page from the cache, not the service.
    void longCachedChatOpensOnItsNewestWindow()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 300, QDateTime(QDate::currentDate(), QTime(0, 5)));
        f.cache(chat, 300);
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/messages"), 300);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QCOMPARE(view.state().messages.size(), ChatRepository::kFirstWindow);
        QCOMPARE(view.state().messages.first().body, QStringLiteral("Message 241"));
        QCOMPARE(view.state().messages.last().body, QStringLiteral("Message 300"));
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.state().messages.size(), 100);
        QVERIFY(view.state().hasMoreMessages);
        QVERIFY(view.historyList()->isAtBottom());

        HistoryListWidget *list = view.historyList();
        scrollToTop(view);
        // A page at a time, as long as the reader is near the top.
        QTRY_VERIFY(view.state().messages.size() >= 150);
        QTRY_VERIFY(!view.state().isLoadingMore);
        const qsizetype shown = view.state().messages.size();
        QCOMPARE((shown - 100) % ChatView::kCachedOlderPage, 0);
        QCOMPARE(view.state().messages.first().body, QStringLiteral("Message %1").arg(301 - shown));
        QCOMPARE(bubblesSaying(list, view.state().messages.first().body), 1);
        QCOMPARE(bubblesSaying(list, QStringLiteral("Message 200")), 1);
        QCOMPARE(dividers(list), 1);
        QVERIFY(olderPageRequests(f, chat.id).isEmpty());
    }

    // A cache left far behind (more came since than the service's page holds) is not shown
    // beside the page with a hole between them: the page alone shows, and the older page comes
    // from the service.
    void cacheFarBehindGivesWayToThePage()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 100, QDateTime(QDate::currentDate(), QTime(0, 5)));
        f.cache(chat, 100);
        for (int i = 100; i < 300; ++i)
            f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Message %1").arg(i + 1),
                                                QDateTime(QDate::currentDate(), QTime(0, 5)).addSecs(60 * i));
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QCOMPARE(view.state().messages.last().body, QStringLiteral("Message 100"));
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.state().messages.size(), 100);
        QCOMPARE(view.state().messages.first().body, QStringLiteral("Message 201"));
        QCOMPARE(bubblesSaying(view.historyList(), QStringLiteral("Message 100")), 0);

        const qint64 oldest = view.state().messages.first().id;
        scrollToTop(view);
        QTRY_VERIFY(!olderPageRequests(f, chat.id).isEmpty());
        QCOMPARE(queryOf(olderPageRequests(f, chat.id).first(), QStringLiteral("before")), QString::number(oldest));
        QTRY_VERIFY(view.state().messages.size() >= 150);
        QCOMPARE(view.state().messages.at(view.state().messages.size() - 100).body, QStringLiteral("Message 201"));
        QCOMPARE(view.state().messages.at(view.state().messages.size() - 101).body, QStringLiteral("Message 200"));
    }

    // A reply typed into a toast while its chat is open shows in the open history before the
    // service's echoes of it (the chat's channel and the user's inbox), which take the same bubble.
    void aToastReplyShowsOnceInTheOpenChat()
    {
        ChatViewFixture f;
        f.container.overrideWith(desktopNotifierProvider, [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
            return std::make_unique<FakeDesktopNotifier>();
        });
        auto &notifier = static_cast<FakeDesktopNotifier &>(f.container.read(desktopNotifierProvider));
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 2, QDateTime(QDate::currentDate(), QTime(0, 5)));
        await(f.container.read(inboxRealtimeSyncProvider).initialize());
        NotificationManager &manager = f.container.read(notificationManagerProvider);
        await(manager.ensureReady());
        QVERIFY(manager.isStarted());
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        const QString reply = QStringLiteral("On my way");
        QCOMPARE(bubblesSaying(view.historyList(), reply), 0);

        f.realtime().holdPushes();
        notifier.activate(DesktopToastActivation{1, QStringLiteral("reply|c=%1").arg(chat.id), reply, std::nullopt, {}, true});
        QTRY_COMPARE(bubblesSaying(view.historyList(), reply), 1);
        // The service takes it (the entry shows before its answer).
        QTRY_VERIFY(std::any_of(view.state().messages.cbegin(), view.state().messages.cend(),
                                [&reply](const Message &m) { return m.body == reply && m.id > 0; }));

        // A peer's message pushed after the echoes comes behind them on the same link.
        f.realtime().releasePushes();
        QVERIFY(StandPeerActions::say(f.server, chat.id, QStringLiteral("See you")));
        QTRY_COMPARE(bubblesSaying(view.historyList(), QStringLiteral("See you")), 1);
        QCOMPARE(bubblesSaying(view.historyList(), reply), 1);
        QCOMPARE(view.state().messages.size(), 4);
        QCOMPARE(view.state().messages.at(2).body, reply);
        QCOMPARE(view.state().messages.at(2).senderId, ChatViewFixture::kMe);
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(chat.id)).size(), 1);
    }

    // Enter sends; the answer and the channel's echo leave one bubble, which turns blue when the
    // peer reads it.
    void ownMessageIsSentOnceAndTurnsBlueWhenRead()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        view.messageField()->setFocus();
        QTest::keyClicks(view.messageField(), QStringLiteral("Lunch at one?"));
        QTest::keyClick(view.messageField(), Qt::Key_Return);
        QVERIFY(view.messageField()->toPlainText().isEmpty());
        // The entry reaches the view through the session's change feed.
        QTRY_COMPARE(view.state().messages.size(), 1);
        QTRY_VERIFY(view.state().messages.first().id > 0 && !ConversationMessageList::isUnsent(view.state().messages.first()));
        const qint64 id = view.state().messages.first().id;
        f.quiet();
        QCOMPARE(view.state().messages.size(), 1);
        const QList<StandRequest> sends = f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(chat.id));
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.first().json().value("body").toString(), QStringLiteral("Lunch at one?"));
        // The echo of the user's own message is not reported back as delivered.
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/messages/%1/delivered").arg(id)).size(), 0);

        f.realtime().push(QStringLiteral("private-conversation.%1").arg(chat.id), QStringLiteral("message.read"),
                          QJsonObject{{"message_ids", QJsonArray{id}}, {"read_at", "2026-03-14T12:00:00Z"}});
        QTRY_COMPARE(view.state().messages.first().sendState, std::optional<SendState>(SendState::Read));
        auto *bubble = dynamic_cast<MessageBubble *>(view.historyList()->itemAt(view.historyList()->count() - 1));
        QVERIFY(bubble);
        QVERIFY(view.historyList()->rowRect(view.historyList()->count() - 1)); // laid out
        QCOMPARE(bubble->deliveryMark(), MessageBubbleRules::DeliveryMark::Read);
    }

    // Receipts reach the account's cache and the chat list, loaded in the view or not: one for an
    // old message the view has not loaded changes only its cached copy; the peer reading the
    // chat turns the row's tick to read, and the row and the messages are still read when the
    // program starts again (the same file read by a new store).
    void receiptsReachTheCacheAndTheListRow()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 100, QDateTime::currentDateTime().addSecs(-7200));
        f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("See you at eight"));
        const qint64 oldest = chat.messages.first().id; // the user's
        const qint64 newest = chat.messages.last().id;
        // The oldest comes into the cache only after the view loaded, as a background sync brings it.
        f.cache(chat, int(chat.messages.size()) - 1);
        ReceiptListRows rows(f);
        QTRY_COMPARE(rows.tick(chat.id), std::optional<QString>(QStringLiteral("delivered")));
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        const auto loaded = [&view](qint64 id) {
            return std::any_of(view.state().messages.cbegin(), view.state().messages.cend(), [id](const Message &m) { return m.id == id; });
        };
        f.cache(chat, int(chat.messages.size()));
        QVERIFY(!loaded(oldest));
        LocalStorageService &storage = f.container.read(localStorageServiceProvider);
        const auto cachedStatus = [&storage, &chat](qint64 id) {
            const QList<Message> found = await(storage.loadMessagesByIds(ChatRef::conversation(chat.id), {id}));
            return found.isEmpty() ? std::nullopt : std::optional<QString>(sendStateText(found.first().sendState));
        };
        const QString channel = QStringLiteral("private-conversation.%1").arg(chat.id);

        f.realtime().push(channel, QStringLiteral("MessageStatusUpdated"),
                          QJsonObject{{"message_id", oldest}, {"status", "read"}, {"read_at", "2026-03-14T12:00:00Z"}});
        QTRY_COMPARE(cachedStatus(oldest), std::optional<QString>(QStringLiteral("read")));
        QVERIFY(!loaded(oldest));
        QCOMPARE(rows.tick(chat.id), std::optional<QString>(QStringLiteral("delivered")));
        QCOMPARE(cachedStatus(newest), std::optional<QString>(QStringLiteral("delivered")));

        QVERIFY(StandControlCommand::runWords(f.server, {QStringLiteral("read"), QString::number(chat.id)}).ok);
        QTRY_COMPARE(rows.tick(chat.id), std::optional<QString>(QStringLiteral("read")));
        QCOMPARE(view.state().messages.last().sendState, std::optional<SendState>(SendState::Read));

        AppDatabase again(f.sandbox.prefs(), f.sandbox.path("db"));
        LocalStorageService reopened(again, f.sandbox.clock());
        ChatListModel restarted(f.sandbox.clock());
        restarted.setLists(await(reopened.loadConversations()), {});
        const std::optional<int> row = restarted.rowOfChat(false, chat.id);
        QVERIFY(row);
        QCOMPARE(restarted.row(*row).outgoingStatus, std::optional<QString>(QStringLiteral("read")));
        const QList<Message> cached = await(reopened.loadMessagesByIds(ChatRef::conversation(chat.id), {oldest, newest}));
        QCOMPARE(cached.size(), 2);
        for (const Message &m : cached)
            QCOMPARE(m.sendState, std::optional<SendState>(SendState::Read));
    }

    // An invite on the conversation's channel goes through the incoming-call flow with the
    // conversation named; other call signals and a bad payload do not.
    void callInviteReachesTheIncomingCallFlow()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        QList<QVariantMap> invites;
        f.container.read(incomingCallHandlerProvider).initialize([]() -> QCoro::Task<> { co_return; }, [&invites](QVariantMap invite) -> QCoro::Task<> {
            invites.append(invite);
            co_return;
        });
        f.open(chat, ChatViewFixture::kPeer);
        f.waitForChannel(chat.id);
        const QString channel = QStringLiteral("private-conversation.%1").arg(chat.id);
        f.realtime().push(channel, QStringLiteral("CallSignal"), QJsonObject{{"payload", QJsonObject{{"action", "end"}}}});
        f.realtime().push(channel, QStringLiteral("CallSignal"), QStringLiteral("not json"));
        f.realtime().push(channel, QStringLiteral("CallSignal"),
                          QJsonObject{{"payload", QStringLiteral(R"({"action":"invite","session_id":"s-1","type":"voice"})")}});
        QTRY_COMPARE(invites.size(), 1);
        QCOMPARE(invites.first().value("session_id").toString(), QStringLiteral("s-1"));
        QCOMPARE(invites.first().value("conversation_id").toLongLong(), chat.id);
    }

    // A call the peer placed and gave up on: its outcome arrives as a message of its own, and the
    // card the call started with stops offering to join it, as the service's copy of it did.
    void aCallsOutcomeEndsTheCardItStartedWith()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 2, pastStart(2));
        await(f.container.read(inboxRealtimeSyncProvider).initialize());
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        const auto cards = [&view] {
            QList<CallCard> found;
            for (const Message &m : view.state().messages)
                if (const CallCard *card = m.parts.find<CallCard>())
                    found.append(*card);
            return found;
        };
        const StandControlAnswer called = StandControlCommand::runWords(f.server, {QStringLiteral("call"), QString::number(ChatViewFixture::kPeer)});
        QVERIFY2(called.ok, qPrintable(called.text));
        QTRY_COMPARE(cards().size(), 1);
        QCOMPARE(cards().first().status, std::optional<QString>(QStringLiteral("calling")));
        QVERIFY(StandControlCommand::runWords(f.server, {QStringLiteral("cancel")}).ok);
        QTRY_COMPARE(cards().size(), 2);
        QCOMPARE(cards().last().status, std::optional<QString>(QStringLiteral("missed")));
        QCOMPARE(cards().first().status, std::optional<QString>(QStringLiteral("missed")));
        QCOMPARE(cards().first().sessionId, cards().last().sessionId);
    }

    // The profile is asked for at open and every 45 s; a placeholder name gives way to the
    // profile's, and a peer who wrote four minutes ago counts as online, five minutes as seen.
    void peerProfileRefreshes()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        const QDateTime now = f.sandbox.clock().now();
        f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("on my way"), now.addSecs(-4 * 60));
        ChatView &view = f.open(chat, ChatViewFixture::kPeer, std::nullopt, QStringLiteral("DM #12"));
        const QString profilePath = QStringLiteral("/contacts/user/%1/profile").arg(ChatViewFixture::kPeer);
        QTRY_COMPARE(f.requests(QStringLiteral("GET"), profilePath).size(), 1);
        QTRY_VERIFY(!view.state().peerProfileLoading && view.state().otherUser && view.state().otherUser->name == u"Chidi Test");
        QCOMPARE(f.requests(QStringLiteral("GET"), QStringLiteral("/users/%1/common-groups").arg(ChatViewFixture::kPeer)).size(), 1);
        QVERIFY(view.state().otherUser->isOnline.value_or(false));
        QTRY_COMPARE(view.header()->subtitleText(), QStringLiteral("online"));
        QVERIFY(view.header()->showsOnlineDot());

        f.sandbox.clock().advance(60'000);
        QTRY_COMPARE(f.requests(QStringLiteral("GET"), profilePath).size(), 2);
        QTRY_VERIFY(!view.state().peerProfileLoading);
        QTRY_COMPARE(view.header()->subtitleText(), QStringLiteral("last seen 5 minutes ago"));
        QVERIFY(!view.header()->showsOnlineDot());
    }

    // Neither the saved messages nor a bot chat asks for a profile or offers calls; the saved
    // messages have no subtitle.
    void savedMessagesAndBotsStayQuiet_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved messages") << true;
        QTest::newRow("bot") << false;
    }
    void savedMessagesAndBotsStayQuiet()
    {
        QFETCH(bool, saved);
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(chat.id);
        if (saved) {
            inputs.title = QStringLiteral("Saved Messages");
            inputs.isSavedMessages = true;
        } else {
            User bot;
            bot.id = ChatViewFixture::kPeer;
            bot.name = QStringLiteral("Helper");
            bot.phone = BotContactRegistry::builtIns().first().botNumber;
            inputs.title = bot.name;
            inputs.otherUser = bot;
        }
        f.view = new ChatView(f.deps(), inputs, &f.window);
        f.window.show();
        QTRY_VERIFY(!f.view->state().isLoading);
        f.sandbox.clock().advance(ChatView::kPeerRefreshMs * 2);
        f.settled();
        QVERIFY(f.requests(QStringLiteral("GET"), QStringLiteral("/contacts/user/%1/profile").arg(ChatViewFixture::kPeer)).isEmpty());
        QVERIFY(!f.view->header()->showsCalls());
        QCOMPARE(f.view->header()->subtitleText(), QString());
        QCOMPARE(f.view->state().isBotPeer, !saved);
    }

    // A target message is brought into view once loaded; on a chat with nothing in it the
    // target is dropped, and the caller hears of it either way.
    void scrollTargetIsHandled()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addThreeDays(f.server, chat);
        const qint64 target = chat.messages.at(chat.messages.size() - 90).id;
        ChatView &view = f.open(chat, ChatViewFixture::kPeer, target);
        QSignalSpy handled(&view, &ChatView::scrollTargetHandled);
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(handled.size(), 1);
        const std::optional<QRect> row = view.historyList()->rowRect(view.historyList()->indexOfKey(QStringLiteral("m:%1").arg(target)));
        QVERIFY(row && view.historyList()->viewport()->rect().intersects(*row));

        StandChatWorld::Chat &empty = f.emptyConversation(2);
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(empty.id);
        inputs.title = QStringLiteral("Ben Sample");
        inputs.scrollToMessageId = 5;
        auto *other = new ChatView(f.deps(), inputs, &f.window);
        QSignalSpy dropped(other, &ChatView::scrollTargetHandled);
        QTRY_VERIFY(!other->state().isLoading);
        QCOMPARE(dropped.size(), 1);
        delete other;
    }

    // After the background sync brought messages into the cache, the open chat takes them in.
    void backgroundSyncBringsCachedMessagesIn()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        addMessages(f.server, chat, 3, QDateTime(QDate::currentDate(), QTime(0, 5)));
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.state().messages.size(), 3);
        Message synced = view.state().messages.last();
        synced.id += 100;
        synced.body = QStringLiteral("sent from the outbox");
        synced.createdAt = ChatDateTime(synced.createdAt.dateTime.addSecs(60));
        // As the catch-up hands over what it stored: the chat session takes it, the view follows.
        await(f.container.read(localStorageServiceProvider).saveMessages(ChatRef::conversation(chat.id), {synced}));
        Q_EMIT f.container.read(chatFeedProvider).pulled(ChatRef::conversation(chat.id), {synced}, synced, synced.body, true);
        QTRY_COMPARE(view.state().messages.size(), 4);
        QCOMPARE(view.state().messages.last().body, QStringLiteral("sent from the outbox"));
    }

    // Three wheel notches past the top load the chat again; an empty chat refreshes the same way.
    void pullToRefresh()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(chat.id);
        inputs.title = QStringLiteral("Saved Messages");
        inputs.isSavedMessages = true;
        f.view = new ChatView(f.deps(), inputs, &f.window);
        f.view->resize(f.window.size());
        f.window.show();
        QTRY_COMPARE(f.view->messageAreaFace(), QStringLiteral("empty"));
        const auto fullLoads = [&] {
            int n = 0;
            for (const StandRequest &r : f.requests(QStringLiteral("GET"), QStringLiteral("/conversations/%1/messages").arg(chat.id)))
                n += !r.query.hasQueryItem(QStringLiteral("before"));
            return n;
        };
        QCOMPARE(fullLoads(), 1);
        addMessages(f.server, chat, 2, QDateTime(QDate::currentDate(), QTime(0, 5)));
        QWidget *empty = f.view->findChild<QWidget *>(QStringLiteral("ChatEmptyState"));
        QVERIFY(empty);
        const QPointF at(200, 200);
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(at, empty->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(empty, &wheel);
        }
        QTRY_COMPARE(fullLoads(), 2);
        QTRY_COMPARE(f.view->state().messages.size(), 2);
        QCOMPARE(f.view->messageAreaFace(), QStringLiteral("history"));
    }

    // What the conversation's channel says about loaded messages: delivery lists with ids as
    // numbers or texts (others skipped), a status update whose id is text ignored, an edit, a
    // deletion for the user alone ignored and one for everyone turning the bubble into a
    // tombstone.
    void channelEventsChangeLoadedMessages()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        for (int i = 0; i < 3; ++i)
            f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("mine %1").arg(i), QDateTime::currentDateTime().addSecs(-300 + i));
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForChannel(chat.id);
        const qint64 a = view.state().messages.at(0).id;
        const qint64 b = view.state().messages.at(1).id;
        const qint64 c = view.state().messages.at(2).id;
        const QString channel = QStringLiteral("private-conversation.%1").arg(chat.id);
        const auto statusOf = [&](qint64 id) {
            for (const Message &m : view.state().messages)
                if (m.id == id)
                    return sendStateText(m.sendState);
            return QString();
        };
        const QString untouched = statusOf(c);
        QVERIFY(untouched != u"read");
        f.realtime().push(channel, QStringLiteral("MessageDelivered"),
                          QJsonObject{{"message_ids", QJsonArray{a, QString::number(b), "x"}}, {"delivered_at", "2026-03-14T12:00:00Z"}});
        QTRY_COMPARE(statusOf(b), QStringLiteral("delivered"));
        QCOMPARE(statusOf(a), QStringLiteral("delivered"));
        QCOMPARE(statusOf(c), untouched);

        f.realtime().push(channel, QStringLiteral("MessageStatusUpdated"), QJsonObject{{"message_id", QString::number(c)}, {"status", "read"}});
        f.realtime().push(channel, QStringLiteral("MessageEdited"), QJsonObject{{"id", c}, {"body", "mine, edited"}, {"edited_at", "2026-03-14T12:01:00Z"}});
        QTRY_COMPARE(view.state().messages.at(2).body, QStringLiteral("mine, edited"));
        QCOMPARE(statusOf(c), untouched);
        QVERIFY(view.state().messages.at(2).editedAt);

        f.realtime().push(channel, QStringLiteral("MessageDeleted"), QJsonObject{{"message_id", a}, {"deleted_for_everyone", false}});
        f.realtime().push(channel, QStringLiteral("MessageDeleted"), QJsonObject{{"message_id", b}, {"deleted_for_everyone", true}});
        QTRY_VERIFY(view.state().messages.at(1).isDeleted);
        QVERIFY(view.state().messages.at(1).body.isEmpty());
        QVERIFY(!view.state().messages.at(0).isDeleted);
        QCOMPARE(view.state().messages.at(0).body, QStringLiteral("mine 0"));
    }

    void typingShowsForThreeSeconds()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        f.waitForChannel(chat.id);
        // The user's own typing (another device) says nothing.
        QVERIFY(StandPeerActions::signalActivity(f.server, chat.id, false, true, ChatViewFixture::kMe));
        QVERIFY(StandPeerActions::signalActivity(f.server, chat.id, false, true));
        QTRY_COMPARE(view.header()->subtitleText(), QStringLiteral("typing..."));
        QVERIFY(view.activityRow()->isVisible());
        f.sandbox.clock().advance(ChatView::kTypingClearMs - 1);
        QCOMPARE(view.header()->subtitleText(), QStringLiteral("typing..."));
        f.sandbox.clock().advance(1);
        QCOMPARE(view.header()->subtitleText(), QStringLiteral("online"));
        QVERIFY(!view.activityRow()->isVisible());

        QVERIFY(StandPeerActions::signalActivity(f.server, chat.id, true, true));
        QTRY_COMPARE(view.header()->subtitleText(), QStringLiteral("recording audio..."));
        f.sandbox.clock().advance(ChatView::kRecordingClearMs);
        QCOMPARE(view.header()->subtitleText(), QStringLiteral("online"));
    }

    // Going away removes every binding, stops the timers and takes back the "typing" it sent.
    void closingCleansUp()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        f.waitForChannel(chat.id);
        QCOMPARE(view.liveChannel().registry().entries().size(), ChatLiveChannel::kConversationEvents.size());
        QTest::keyClicks(view.messageField(), QStringLiteral("hel"));
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/typing").arg(chat.id)).size(), 1);
        QVERIFY(StandPeerActions::signalActivity(f.server, chat.id, false, true));
        QTRY_VERIFY(view.isPeerTyping());

        delete f.view;
        f.view = nullptr;
        QTRY_COMPARE(f.requests(QStringLiteral("DELETE"), QStringLiteral("/conversations/%1/typing").arg(chat.id)).size(), 1);
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-conversation.%1").arg(chat.id)), 0);
        f.sandbox.clock().advance(10'000); // no timer of the view is left to fire
    }

    void pictures_data()
    {
        addThemeRows();
    }
    // The chat in the 1280 × 720 window, and the faces worth looking at.
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        {
            ChatViewFixture f;
            StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
            addThreeDays(f.server, chat);
            ChatView &view = f.open(chat, ChatViewFixture::kPeer);
            QTRY_VERIFY(!view.state().isLoading);
            f.waitForChannel(chat.id);
            QVERIFY(StandPeerActions::signalActivity(f.server, chat.id, false, true));
            QTRY_VERIFY(view.isPeerTyping());
            QCoreApplication::sendPostedEvents();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_view")));

            view.setDragging(true);
            QVERIFY(view.showsDropOverlay());
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_view_drop")));
            view.setDragging(false);

            view.messageField()->setPlainText(QStringLiteral("See you at the station"));
            QTextCursor cursor = view.messageField()->textCursor();
            cursor.setPosition(8);
            cursor.setPosition(10, QTextCursor::KeepAnchor);
            view.messageField()->setTextCursor(cursor);
            QTRY_VERIFY(view.formattingToolbar() && view.formattingToolbar()->isVisible());
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_view_formatting")));
        }
        {
            ChatViewFixture f;
            StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
            f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/messages"), 300);
            ChatView &view = f.open(chat, ChatViewFixture::kPeer);
            QVERIFY(QTest::qWaitForWindowExposed(&f.window));
            QCOMPARE(view.messageAreaFace(), QStringLiteral("skeleton"));
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_view_skeleton")));
            QTRY_VERIFY(!view.state().isLoading && !view.state().peerProfileLoading);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_view_peer_card")));
        }
        {
            ChatViewFixture f;
            ChatViewInputs inputs;
            inputs.chat = ChatRef::conversation(f.emptyConversation(ChatViewFixture::kPeer).id);
            inputs.title = QStringLiteral("Saved Messages");
            inputs.isSavedMessages = true;
            f.view = new ChatView(f.deps(), inputs, &f.window);
            f.view->resize(f.window.size());
            f.window.show();
            QTRY_COMPARE(f.view->messageAreaFace(), QStringLiteral("empty"));
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_view_empty")));
        }
    }
};

CORVESSA_TEST(ChatViewTest)
#include "tst_chat_view.moc"
