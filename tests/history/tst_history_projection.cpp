/*
 * Checks that HistoryProjection, changing a shown list step by step, ends with the rows that a
 * full build would give. Each test makes a ProjectedList from a few Moments, changes its window,
 * hands the changed window to inserted(), prepended() or replaced(), and compares shownKeys() with
 * freshKeys(). The window is changed first and the projection told afterwards, because the calls
 * take the window as it already stands. Comparing row pointers as well shows that rows which had
 * no reason to change are still the same objects.
 */
#include "history_fixture.h"
#include "test_registry.h"
#include "widgets/history/date_divider.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/history_projection.h"

#include <QTest>

#include <algorithm>

using namespace HistoryFixture;

namespace {

// A message on day `day` after the first (local time) at `minute` past ten; ids follow time.
struct Moment {
    // Day 3 would be kToday, since messageAt() adds day - 3. The tests use days 0 to 2, which are
    // all in the past.
    int day = 0;
    // Goes straight into QTime(10, minute), so it has to stay between 0 and 59.
    int minute = 0;
};

Message messageAt(Moment at)
{
    const QDateTime when(kToday.addDays(at.day - 3), QTime(10, at.minute));
    // Day 2, minute 5 gives 2006. Minutes stay below 1000, so a later moment has a larger id, and
    // the added 1 keeps day 0, minute 0 away from id 0, which the replacement test uses for a
    // message not yet stored. Even ids are sent by kMe and odd ones by kPeer, so messages one
    // minute apart change sender.
    const qint64 id = 1000LL * at.day + at.minute + 1;
    return message(id, id % 2 == 0 ? kMe : kPeer, ChatDateTime(when), QStringLiteral("Message %1").arg(id));
}

QList<Message> messagesAt(const QList<Moment> &moments)
{
    QList<Message> messages;
    for (const Moment &at : moments)
        messages.append(messageAt(at));
    return messages;
}

HistoryBuildOptions projectionOptions()
{
    HistoryBuildOptions options;
    options.currentUserId = kMe;
    options.today = kToday;
    return options;
}

// The peer card's place above the messages, held by a row of its own.
std::vector<std::unique_ptr<HistoryItem>> leadingRow()
{
    std::vector<std::unique_ptr<HistoryItem>> rows;
    // The date is one that no Moment maps to, so this row's key cannot be mistaken for the divider
    // of a message's day.
    rows.push_back(std::make_unique<DateDivider>(QDate(2000, 1, 1), kToday));
    return rows;
}

QStringList shownKeys(const HistoryListWidget &list)
{
    // Keys tell which rows there are and in what order, not whether they are the same objects; the
    // tests compare pointers for that.
    QStringList keys;
    for (int i = 0; i < list.count(); ++i)
        keys.append(list.itemAt(i)->anchorKey());
    return keys;
}

// The keys of the whole list made again from `window`.
QStringList freshKeys(const QList<Message> &window)
{
    // buildHistoryItems() knows nothing of the leading row, so its key is put in front by hand.
    QStringList keys{leadingRow().front()->anchorKey()};
    for (const std::unique_ptr<HistoryItem> &row : buildHistoryItems(window, projectionOptions()))
        keys.append(row->anchorKey());
    return keys;
}

// The projection is made on the list, so the list must be declared above it: members are made in
// this order and destroyed in reverse, and the projection goes first.
struct ProjectedList {
    explicit ProjectedList(const QList<Message> &shown) : window(shown)
    {
        list.resize(600, 800);
        projection.reset(window, leadingRow(), projectionOptions());
    }
    HistoryListWidget list{nullptr};
    HistoryProjection projection{list};
    QList<Message> window;
};

} // namespace

// Lets Moment, and lists of it, travel through the columns of the test tables. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Moment)

// Whatever is added or changed, the list ends as a fresh build of the whole window would make it
// (one divider per day, each above its day's first message), without being made again.
class HistoryProjectionTest : public QObject {
    Q_OBJECT
private slots:
    void insertedMessageGetsItsRowAndDivider_data()
    {
        QTest::addColumn<QList<Moment>>("shown");
        QTest::addColumn<Moment>("added");
        QTest::newRow("after the last, same day") << QList<Moment>{{0, 0}, {0, 1}} << Moment{0, 2};
        QTest::newRow("after the last, a new day") << QList<Moment>{{0, 0}} << Moment{1, 0};
        // The new message becomes the first of day 2, so the divider that stood directly above
        // minute 5 must end up above minute 1, with no second one for the same day.
        QTest::newRow("opening the next message's day") << QList<Moment>{{0, 0}, {2, 5}} << Moment{2, 1};
        QTest::newRow("a day between two shown") << QList<Moment>{{0, 0}, {2, 0}} << Moment{1, 0};
        QTest::newRow("before all, same day") << QList<Moment>{{1, 5}, {1, 6}} << Moment{1, 0};
        QTest::newRow("before all, an earlier day") << QList<Moment>{{1, 5}} << Moment{0, 0};
        QTest::newRow("between two of one day") << QList<Moment>{{1, 0}, {1, 9}} << Moment{1, 4};
    }
    void insertedMessageGetsItsRowAndDivider()
    {
        QFETCH(QList<Moment>, shown);
        QFETCH(Moment, added);
        ProjectedList f(messagesAt(shown));
        const Message message = messageAt(added);
        const auto at = std::upper_bound(f.window.begin(), f.window.end(), message,
                                         [](const Message &a, const Message &b) { return a.createdAt < b.createdAt; });
        // The position is kept as a number because the insert below makes the iterator invalid.
        // upper_bound puts a message after others of the same time.
        const qsizetype index = at - f.window.begin();
        f.window.insert(index, message);
        const HistoryItem *leading = f.list.itemAt(0);
        QVERIFY(f.projection.inserted(f.window, index, projectionOptions()));
        QCOMPARE(shownKeys(f.list), freshKeys(f.window));
        QCOMPARE(f.list.itemAt(0), leading);
    }

    void olderPageGoesAboveTheShownRows_data()
    {
        QTest::addColumn<QList<Moment>>("shown");
        QTest::addColumn<QList<Moment>>("page");
        QTest::newRow("an earlier day") << QList<Moment>{{1, 0}, {1, 1}} << QList<Moment>{{0, 0}, {0, 1}};
        QTest::newRow("ending on the top day") << QList<Moment>{{1, 5}, {1, 6}} << QList<Moment>{{0, 0}, {1, 0}, {1, 1}};
        QTest::newRow("all on the top day") << QList<Moment>{{1, 5}, {2, 0}} << QList<Moment>{{1, 0}, {1, 1}};
    }
    void olderPageGoesAboveTheShownRows()
    {
        QFETCH(QList<Moment>, shown);
        QFETCH(QList<Moment>, page);
        ProjectedList f(messagesAt(shown));
        // Row 0 is the leading row, so row 1 is the divider of the first shown day.
        const HistoryItem *topDivider = f.list.itemAt(1);
        const HistoryItem *newest = f.list.itemAt(f.list.count() - 1);
        f.window = messagesAt(page) + f.window;
        // The size says how many messages at the front of the window are new.
        f.projection.prepended(f.window, page.size(), projectionOptions());
        QCOMPARE(shownKeys(f.list), freshKeys(f.window));
        // The day shown on top keeps its divider row; the rows below the top message stay.
        QCOMPARE(f.list.indexOfKey(topDivider->anchorKey()) >= 0, true);
        QCOMPARE(f.list.itemAt(f.list.count() - 1), newest);
        // When the page ends on the day that was on top, as with minute 1 of day 1 put before
        // minute 5, the same divider object must move up above the older messages. Otherwise only
        // a row with its key has to be there.
        if (page.last().day == shown.first().day)
            QCOMPARE(f.list.itemAt(f.list.indexOfKey(topDivider->anchorKey())), topDivider);
    }

    // The service's copy of a message being sent takes the row its entry was shown under.
    void replacedMessageKeepsItsRow()
    {
        ProjectedList f(messagesAt({{0, 0}, {0, 1}}));
        Message sending = messageAt({0, 2});
        // Id 0 with a client id stands for an entry the service has not stored yet.
        sending.id = 0;
        sending.clientId = QStringLiteral("c-1");
        sending.sendState = SendState::Sending;
        f.window.append(sending);
        QVERIFY(f.projection.inserted(f.window, 2, projectionOptions()));
        const int row = f.list.indexOfKey(MessageBubble::anchorKeyFor(sending));
        QVERIFY(row > 0);
        const HistoryItem *above = f.list.itemAt(row - 1);
        Message stored = sending;
        stored.id = 77;
        stored.sendState = SendState::Sent;
        f.window[2] = stored;
        // The old key is passed along because the window already holds the stored copy, so the key
        // the row was shown under can no longer be worked out from it.
        QVERIFY(f.projection.replaced(f.window, 2, MessageBubble::anchorKeyFor(sending), projectionOptions()));
        QCOMPARE(shownKeys(f.list), freshKeys(f.window));
        QCOMPARE(f.list.indexOfKey(MessageBubble::anchorKeyFor(stored)), row);
        QCOMPARE(f.list.itemAt(row - 1), above);
        QCOMPARE(dynamic_cast<const MessageBubble *>(f.list.itemAt(row))->message().sendState, std::optional<SendState>(SendState::Sent));
    }
};

CORVESSA_TEST(HistoryProjectionTest)
#include "tst_history_projection.moc"
