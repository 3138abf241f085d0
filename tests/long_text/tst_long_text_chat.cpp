#include "chat_view_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "utils/text_cap.h"
#include "widgets/full_text_view.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace {

constexpr qint64 kMe = ChatViewFixture::kMe;
constexpr qint64 kPeer = ChatViewFixture::kPeer;

QString fiveMegabytesOfWords()
{
    return QStringLiteral("lorem ipsum dolor sit amet ").repeated(5'000'000 / 27);
}

QString hundredThousandEmoji()
{
    return QStringLiteral("😀🎉👍🏽👨‍👩‍👧🇬🇭").repeated(20'000);
}

QString oneUnbrokenMegabyte()
{
    return QString(1'000'000, u'w');
}

QString rightToLeftAndMixed()
{
    return QStringLiteral("שלום עולם abc 123 مرحبا بالعالم 😀 ").repeated(5'000'000 / 32);
}

// What the peer sent: the body, a name shown in the header and in reply quotes, and whether
// the message carries a link preview made of the same text and an own reply quoting it.
struct PeerText {
    QString body;
    QString peerName;
    bool preview = false;
    bool quoted = false;
};

// The service's page of the newest messages is held back until the test lets it come in
// (pageComesIn()), so only the program's work on the cached history falls in the measure.
const QString kPage = QStringLiteral("/api/v1/conversations/{id}/messages");

// A chat of 41 or 42 messages from the cache, the peer's one in the middle.
StandChatWorld::Message &seed(ChatViewFixture &f, StandChatWorld::Chat &chat, const PeerText &text)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3 * 3600);
    StandChatWorld &world = f.server.world().chats();
    for (int i = 0; i < 20; ++i)
        world.addMessage(chat, i % 2 ? kMe : kPeer, QStringLiteral("Before %1").arg(i + 1), start.addSecs(60 * i));
    StandChatWorld::Message &peers = world.addMessage(chat, kPeer, text.body, start.addSecs(60 * 20));
    if (text.preview) {
        const QString &shown = text.body;
        peers.extra.insert(QStringLiteral("link_previews"),
                           QJsonArray{QJsonObject{{"url", "https://example.test/a"}, {"title", shown}, {"description", shown}, {"site_name", shown}}});
    }
    const qint64 peersId = peers.id;
    if (text.quoted)
        world.addMessage(chat, kMe, QStringLiteral("About that"), start.addSecs(60 * 21)).replyToId = peersId;
    for (int i = 0; i < 20; ++i)
        world.addMessage(chat, i % 2 ? kMe : kPeer, QStringLiteral("After %1").arg(i + 1), start.addSecs(60 * (22 + i)));
    f.cache(chat, 100);
    f.server.hold(QStringLiteral("GET"), kPage);
    return *chat.message(peersId);
}

// The held page comes in and merges, so that nothing is left waiting when the view goes.
void pageComesIn(ChatViewFixture &f, ChatView &view)
{
    f.server.releaseHeld(QStringLiteral("GET"), kPage);
    QTRY_VERIFY_WITH_TIMEOUT(!view.state().isLoading, kSettleMs);
}

ChatView &openWith(ChatViewFixture &f, const StandChatWorld::Chat &chat, const PeerText &text)
{
    return f.open(chat, kPeer, std::nullopt, text.peerName.isEmpty() ? std::nullopt : std::optional<QString>(text.peerName));
}

MessageBubble *bubbleOf(HistoryListWidget *list, qint64 messageId)
{
    for (int i = 0; i < list->count(); ++i)
        if (auto *bubble = dynamic_cast<MessageBubble *>(list->itemAt(i)); bubble && bubble->message().id == messageId)
            return bubble;
    return nullptr;
}

// Scrolls half a screen at a time to the top, painting each step, then back to the bottom;
// whether it reached both ends.
bool scrollThrough(HistoryListWidget *list)
{
    QScrollBar *bar = list->verticalScrollBar();
    const int step = std::max(1, list->viewport()->height() / 2);
    for (int i = 0; i < 200 && bar->value() > bar->minimum(); ++i) {
        bar->setValue(bar->value() - step);
        list->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    const bool reachedTop = bar->value() == bar->minimum();
    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i) {
        bar->setValue(bar->value() + step);
        list->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    return reachedTop && bar->value() == bar->maximum();
}

// The tallest row of the history laid out at its viewport's width.
int tallestRow(HistoryListWidget *list)
{
    int tallest = 0;
    for (int i = 0; i < list->count(); ++i)
        tallest = std::max(tallest, list->itemAt(i)->heightForWidth(list->viewport()->width()));
    return tallest;
}

void click(QWidget *target, QPoint pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Brings the "Read more" line of `bubble` into view and clicks it.
void clickReadMore(HistoryListWidget *list, MessageBubble *bubble)
{
    const int index = list->indexOfKey(bubble->anchorKey());
    QVERIFY(list->rowRect(index).has_value());
    QVERIFY(!bubble->readMoreRect().isEmpty());
    list->scrollToKey(bubble->anchorKey(), std::max(0, static_cast<int>(bubble->readMoreRect().top()) - 200));
    const std::optional<QRect> row = list->rowRect(index);
    QVERIFY(row.has_value());
    const QPoint at = row->topLeft() + bubble->readMoreRect().center().toPoint();
    QVERIFY(list->viewport()->rect().contains(at));
    click(list->viewport(), at);
}

} // namespace

Q_DECLARE_METATYPE(PeerText)

class LongTextChatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { useClassicTheme(false); }

    // The bubble lays out a bounded start of a long body and ends it with "Read more", which
    // opens the whole text; the message itself keeps every character.
    void longBodyOpensWholeFromReadMore_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("5 MB of words") << fiveMegabytesOfWords();
        QTest::newRow("100 000 emoji") << hundredThousandEmoji();
        QTest::newRow("one unbroken 1 MB word") << oneUnbrokenMegabyte();
        QTest::newRow("right to left and mixed") << rightToLeftAndMixed();
    }

    void longBodyOpensWholeFromReadMore()
    {
        QFETCH(QString, body);
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(kPeer);
        const qint64 id = seed(f, chat, {body, {}, false, false}).id;
        ChatView &view = openWith(f, chat, {});
        QTRY_COMPARE(view.messageAreaFace(), QStringLiteral("history"));
        HistoryListWidget *list = view.historyList();
        MessageBubble *bubble = bubbleOf(list, id);
        QVERIFY(bubble);
        QVERIFY(list->rowRect(list->indexOfKey(bubble->anchorKey())).has_value());
        QCOMPARE(bubble->message().body, body);
        const QString shown = bubble->textBlock().text();
        QVERIFY2(shown.size() <= kDisplayTextCap + 1, qPrintable(QString::number(shown.size())));
        QCOMPARE(shown.back(), QChar(0x2026));
        QVERIFY(body.startsWith(shown.chopped(1)));

        clickReadMore(list, bubble);
        if (QTest::currentTestFailed())
            return;
        FullTextView *whole = nullptr;
        QTRY_VERIFY((whole = f.window.findChild<FullTextView *>()) != nullptr);
        QCOMPARE(whole->fullText(), body);
        QTRY_VERIFY_WITH_TIMEOUT(whole->isComplete(), 20'000);
        // Every line the view lays out is bounded, and together they hold the whole text.
        QString joined;
        joined.reserve(body.size());
        for (QTextBlock block = whole->document()->begin(); block.isValid(); block = block.next()) {
            QVERIFY(block.text().size() <= FullTextView::kLineChars);
            joined += block.text();
        }
        QString unbroken = body;
        unbroken.remove(u'\n');
        QCOMPARE(joined, unbroken);
        pageComesIn(f, view);
    }

    void readMoreLooks_data() { addThemeRows(); }

    void readMoreLooks()
    {
        const ThemeRow theme = useThemeRow();
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(kPeer);
        const qint64 id = seed(f, chat, {fiveMegabytesOfWords(), {}, false, false}).id;
        ChatView &view = openWith(f, chat, {});
        QTRY_COMPARE(view.messageAreaFace(), QStringLiteral("history"));
        MessageBubble *bubble = bubbleOf(view.historyList(), id);
        QVERIFY(bubble);
        clickReadMore(view.historyList(), bubble);
        if (QTest::currentTestFailed())
            return;
        saveScreenshot(&f.window, theme.picture(QStringLiteral("long_text_bubble")));
        QTRY_VERIFY(f.window.findChild<FullTextView *>() != nullptr);
        // Its first slice is in from the start; the layouts it asked for run before the picture.
        QCoreApplication::sendPostedEvents();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("long_text_read_more")));
        pageComesIn(f, view);
    }

    // However long what a peer wrote, the chat holding it lays out only what shows of it: at
    // either width every row of the history (the peer's message, its link preview and an own
    // reply quoting it among them) stays within a few screens, and the history scrolls from the newest
    // message to the oldest and back. A text laid out whole is a row thousands of screens tall,
    // and a stall of seconds; how long the scroll takes is bench_chat_open's to measure
    // (scrollChatHoldingLongText).
    void aChatHoldingALongTextLaysOutWhatShows_data()
    {
        QTest::addColumn<PeerText>("text");
        QTest::newRow("5 MB body") << PeerText{fiveMegabytesOfWords(), {}, false, false};
        QTest::newRow("5 MB body quoted") << PeerText{fiveMegabytesOfWords(), {}, false, true};
        QTest::newRow("5 MB name") << PeerText{QStringLiteral("Hello"), fiveMegabytesOfWords(), false, true};
        QTest::newRow("5 MB link preview") << PeerText{fiveMegabytesOfWords(), {}, true, false};
        QTest::newRow("100 000 emoji") << PeerText{hundredThousandEmoji(), hundredThousandEmoji(), false, true};
        QTest::newRow("one unbroken 1 MB word") << PeerText{oneUnbrokenMegabyte(), oneUnbrokenMegabyte(), false, true};
        QTest::newRow("right to left and mixed") << PeerText{rightToLeftAndMixed(), rightToLeftAndMixed(), false, true};
    }

    void aChatHoldingALongTextLaysOutWhatShows()
    {
        QFETCH(PeerText, text);
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(kPeer);
        const qint64 id = seed(f, chat, text).id;
        ChatView &view = openWith(f, chat, text);
        QTRY_COMPARE(view.messageAreaFace(), QStringLiteral("history"));
        HistoryListWidget *list = view.historyList();
        for (const int width : {1280, 900}) {
            f.window.resize(width, 720);
            view.resize(f.window.size());
            QVERIFY(scrollThrough(list));
            const int tallest = tallestRow(list);
            QVERIFY2(tallest <= 3 * list->viewport()->height(), qPrintable(QStringLiteral("a row %1 px tall at %2 px wide").arg(tallest).arg(width)));
        }
        MessageBubble *bubble = bubbleOf(list, id);
        QVERIFY(bubble);
        QVERIFY(!bubble->bubbleRect().isEmpty());
        QCOMPARE(bubble->message().body, text.body);
        pageComesIn(f, view);
    }
};

CORVESSA_TEST(LongTextChatTest)
#include "tst_long_text_chat.moc"
