#include "chat_view_fixture.h"
#include "data/chats/conversation_message_list.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"

#include <QScrollBar>

namespace {

int bubblesSayingIn(HistoryListWidget *list, const QString &body)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i) {
        const auto *bubble = dynamic_cast<MessageBubble *>(list->itemAt(i));
        // Rows that are not message bubbles cast to null and add 0; a bubble with this body adds
        // 1.
        n += bubble && bubble->message().body == body;
    }
    return n;
}

// Only a request for an older page carries `before`; the one for the newest page does not, so it
// is left out.
QList<StandRequest> servicePagesBefore(ChatViewFixture &f, qint64 chatId)
{
    QList<StandRequest> pages;
    for (const StandRequest &r : f.requests(QStringLiteral("GET"), QStringLiteral("/conversations/%1/messages").arg(chatId)))
        if (r.query.hasQueryItem(QStringLiteral("before")))
            pages.append(r);
    return pages;
}

// A message as a list of the cache or the service holds it: `id` below 1 for one not yet stored.
Message pagedMessage(qint64 id, int minute, const QString &clientId = {}, SendState state = SendState::Sent)
{
    Message m;
    m.id = id;
    m.body = QStringLiteral("m%1").arg(id);
    m.createdAt = ChatDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 0)).addSecs(60LL * minute));
    if (!clientId.isEmpty())
        m.clientId = clientId;
    m.sendState = state;
    return m;
}

// The bodies carry the ids ("m5" for id 5), so comparing them checks both the order and which copy
// was kept.
QStringList bodiesOf(const QList<Message> &messages)
{
    QStringList out;
    for (const Message &m : messages)
        out.append(m.body);
    return out;
}

} // namespace

class CachedPagingTest : public QObject {
    Q_OBJECT
private slots:
    void init() { useClassicTheme(false); }

    // While the service's newest page is on its way, scrolling up reads older pages from the
    // cache, each message shown once; when the page lands the reader stays where they scrolled,
    // and the service is asked for no older page.
    void cacheIsReadWhileTheNewestPageIsHeldBack()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        // Keeps all 300 messages, a minute apart, out of the future. At noon they start at 00:05
        // and end at 05:04; at 03:00 they start 301 minutes back, at 21:59 the day before, and end
        // two minutes ago.
        const QDateTime start = std::min(QDateTime(QDate::currentDate(), QTime(0, 5)), QDateTime::currentDateTime().addSecs(-60 * 301));
        for (int i = 0; i < 300; ++i)
            f.server.world().chats().addMessage(chat, i % 3 == 0 ? ChatViewFixture::kMe : ChatViewFixture::kPeer, QStringLiteral("Message %1").arg(i + 1),
                                                start.addSecs(60LL * i));
        f.cache(chat, 300);
        f.server.hold(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/messages"));

        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        HistoryListWidget *list = view.historyList();
        QCOMPARE(view.state().messages.size(), ChatRepository::kFirstWindow);
        QVERIFY(view.state().isLoading);
        QScrollBar *bar = list->verticalScrollBar();
        // Moves away from the top first, because a scroll bar reports no change when set to the
        // value it already has, and the load of older messages hangs on the scroll.
        bar->setValue(qMin(bar->maximum(), 600));
        bar->setValue(0);
        QTRY_VERIFY(view.state().messages.size() >= ChatRepository::kFirstWindow + ChatView::kCachedOlderPage);
        QVERIFY(view.state().isLoading);
        QCOMPARE(bubblesSayingIn(list, view.state().messages.first().body), 1);
        QCOMPARE(bubblesSayingIn(list, QStringLiteral("Message 241")), 1);
        QVERIFY(!list->isAtBottom());
        // The row the reader is looking at, kept to show that the landing page does not shift the
        // view.
        const QString topKey = list->anchor().key;

        f.server.releaseHeld(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/messages"));
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().isLoading, kSettleMs);
        QVERIFY(!list->isAtBottom());
        QCOMPARE(list->anchor().key, topKey);
        QCOMPARE(bubblesSayingIn(list, QStringLiteral("Message 300")), 1);
        QCOMPARE(bubblesSayingIn(list, QStringLiteral("Message 241")), 1);
        QVERIFY(servicePagesBefore(f, chat.id).isEmpty());
    }

    // An older page put in front of the shown window gives the rows that sorting and
    // deduplicating the two together gives.
    void olderPageJoinsTheShownWindow_data()
    {
        QTest::addColumn<QList<Message>>("shown");
        QTest::addColumn<QList<Message>>("older");
        QTest::addColumn<QStringList>("expected");
        const QList<Message> shown{pagedMessage(5, 5), pagedMessage(6, 6), pagedMessage(7, 7)};
        QTest::newRow("wholly before") << shown << QList<Message>{pagedMessage(2, 2), pagedMessage(1, 1)} << QStringList{"m1", "m2", "m5", "m6", "m7"};
        // m4 has the same minute as m6, and the lower id goes first, which puts it between m5 and
        // m6.
        QTest::newRow("reaching between shown messages")
            << shown << QList<Message>{pagedMessage(1, 1), pagedMessage(4, 6)} << QStringList{"m1", "m5", "m4", "m6", "m7"};
        QTest::newRow("a shown message again") << shown << QList<Message>{pagedMessage(1, 1), pagedMessage(5, 5)} << QStringList{"m1", "m5", "m6", "m7"};
        QList<Message> withUnsent = shown;
        withUnsent.append(pagedMessage(-1, 8, QStringLiteral("c-9"), SendState::Sending));
        // The two share the client id c-9, so the stored copy replaces the unsent entry. It also
        // takes the place of its own time, minute 2, and so comes before m5 and not last.
        QTest::newRow("the stored copy of an unsent entry")
            << withUnsent << QList<Message>{pagedMessage(1, 1), pagedMessage(9, 2, QStringLiteral("c-9"))} << QStringList{"m1", "m9", "m5", "m6", "m7"};
        QTest::newRow("into nothing") << QList<Message>{} << QList<Message>{pagedMessage(2, 2), pagedMessage(1, 1)} << QStringList{"m1", "m2"};
    }

    void olderPageJoinsTheShownWindow()
    {
        QFETCH(QList<Message>, shown);
        QFETCH(QList<Message>, older);
        QFETCH(QStringList, expected);
        // Changes `shown` in place. The rows pass `older` in both directions, so its order must
        // not matter.
        ConversationMessageList::putOlderInFront(shown, older);
        QCOMPARE(bodiesOf(shown), expected);
    }
};

CORVESSA_TEST(CachedPagingTest)
#include "tst_cached_paging.moc"
