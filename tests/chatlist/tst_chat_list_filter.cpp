#include "chat_list_fixture.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "features/chats/chat_list_filter.h"
#include "features/chats/chat_list_time.h"
#include "features/chats/manual_unread_marker_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace ChatListFixture;

namespace {

// A world with one of each kind of row, newest first by id order unless pinned:
// c1 read, c2 unread, c3 archived, c4 hidden and unread, c5 read but marked, labelled 7;
// g1 group, g2 channel unread, g3 group labelled 7 and unread.
struct World {
    QList<ConversationSummary> conversations;
    QList<GroupSummary> groups;
    QSet<qint64> hidden{4};
    ManualUnreadMarkers markers{{5}, {}};

    World()
    {
        conversations = {conversation(1, "Ama", 1), conversation(2, "Kofi", 3, 2), conversation(3, "Yaw", 5, 1),
                         conversation(4, "Esi", 7, 2), conversation(5, "Kwame", 9)};
        conversations[0].lastMessagePreview = QStringLiteral("See  you");
        conversations[2].archivedAt = noon();
        conversations[4].labelIds = {7};
        groups = {group(11, "Book club", 2), group(12, "Daily news", 4, 5, true), group(13, "Family", 6, 1)};
        groups[2].labelIds = {7};
    }

    QStringList shown(const QString &filterKey, const QString &query = {}) const
    {
        QStringList keys;
        for (const ChatListRef &ref : ChatListFilter::apply({conversations, groups, hidden, query, filterKey, markers}))
            keys.append(ref.isGroup ? QStringLiteral("g%1").arg(groups.at(ref.index).id)
                                    : QStringLiteral("c%1").arg(conversations.at(ref.index).id));
        return keys;
    }
};

} // namespace

class ChatListFilterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filterKeepsTheRightRows_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all: no archived, no channel, no hidden") << "all" << "" << QStringList{"c1", "g11", "c2", "g13", "c5"};
        QTest::newRow("unread: counts and the marked row") << "unread" << "" << QStringList{"c2", "g13", "c5"};
        QTest::newRow("groups: no channel") << "groups" << "" << QStringList{"g11", "g13"};
        QTest::newRow("channels: only channels") << "channels" << "" << QStringList{"g12"};
        QTest::newRow("archived: only archived conversations") << "archived" << "" << QStringList{"c3"};
        QTest::newRow("label 7") << "label-7" << "" << QStringList{"g13", "c5"};
        QTest::newRow("label without a number") << "label-x" << "" << QStringList{};
        QTest::newRow("unknown key counts as all") << "broadcast" << "" << QStringList{"c1", "g11", "c2", "g13", "c5"};
        QTest::newRow("blank query narrows to texts with those blanks") << "all" << "  " << QStringList{"c1"};
        QTest::newRow("query matches preview, case-blind") << "all" << "FROM K" << QStringList{"c2", "c5"};
        QTest::newRow("hidden row never shows, even by name") << "unread" << "esi" << QStringList{};
    }

    void filterKeepsTheRightRows()
    {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(World().shown(filter, query), expected);
    }

    void hiddenRowsStayOutUnderEveryFilter()
    {
        World world;
        world.conversations[3].labelIds = {7};
        world.conversations[3].archivedAt = noon();
        for (const char *key : {"all", "unread", "groups", "channels", "archived", "label-7"})
            QVERIFY2(!world.shown(QString::fromLatin1(key)).contains("c4"), key);
        world.hidden.clear();
        QCOMPARE(world.shown("archived"), (QStringList{"c3", "c4"}));
    }

    void pinnedFirstThenNewestAndTimelessLast()
    {
        World world;
        world.conversations[4].isPinned = true;  // the oldest conversation
        world.groups[0].lastMessageAt.reset();   // no time: sinks to the end
        world.groups[2].isPinned = true;
        QCOMPARE(world.shown("all"), (QStringList{"g13", "c5", "c1", "c2", "g11"}));
    }

    void unreadPillCountsWithoutMarksButWithHidden()
    {
        const World world;
        // c2 2 + c4 2 (hidden still counts) + g13 1; archived c3 and channel g12 do not.
        QCOMPARE(ChatListFilter::unreadPillCount(world.conversations, world.groups), 5);
    }

    void emptyMessages_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::newRow("unread") << "unread" << "x" << "No unread conversations";
        QTest::newRow("groups") << "groups" << "" << "No groups";
        QTest::newRow("channels") << "channels" << "" << "No channels";
        QTest::newRow("archived") << "archived" << "" << "No archived conversations";
        QTest::newRow("label") << "label-3" << "x" << "No conversations match this filter";
        QTest::newRow("query") << "all" << " " << "No results found";
        QTest::newRow("nothing") << "all" << "" << "No conversations yet";
    }

    void emptyMessages()
    {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QString, text);
        QCOMPARE(ChatListFilter::emptyMessage(filter, query), text);
    }

    void rowTimes_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("text");
        const QDateTime now = noon();
        QTest::newRow("today") << QDateTime(now.date(), QTime(9, 7)) << "9:07 AM";
        QTest::newRow("23:59 yesterday") << QDateTime(now.date().addDays(-1), QTime(23, 59)) << "Yesterday";
        QTest::newRow("six days ago") << now.addDays(-6) << "Sun";
        QTest::newRow("exactly seven days") << now.addSecs(-7LL * 24 * 3600) << "3/7/26";
        QTest::newRow("no time: now") << QDateTime() << "12:00 PM";
    }

    void rowTimes()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, text);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const std::optional<QDateTime> when = at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
        QCOMPARE(ChatListTime::format(when, noon(), english).replace(QChar(0x202F), u' '), text);
    }

    // A machine without a language set runs in the C locale, whose short time form has seconds.
    void rowTimesHaveNoSeconds()
    {
        QCOMPARE(ChatListTime::format(QDateTime(noon().date(), QTime(9, 7, 42)), noon(), QLocale::c()), QStringLiteral("09:07"));
    }

    void markersDropWhatIsNotANumber()
    {
        TestSandbox sandbox;
        sandbox.prefs().setInt(SessionKeys::currentAccountId, 1);
        sandbox.prefs().setStringList(ManualUnreadMarkerStore::conversationKey(1), {"12", "abc", "7"});
        ManualUnreadMarkerStore store(sandbox.prefs());
        QCOMPARE(store.markers().conversationIds, (QList<qint64>{12, 7}));
        QVERIFY(store.markers().groupIds.isEmpty());
    }

    // One account never sees the marks of another: each account has its own, read again the
    // moment the signed-in account changes.
    void markersBelongToTheirAccount()
    {
        TestSandbox sandbox;
        sandbox.prefs().setInt(SessionKeys::currentAccountId, 1);
        ManualUnreadMarkerStore store(sandbox.prefs());
        QSignalSpy changes(&store, &ManualUnreadMarkerStore::changed);
        store.setConversationMarked(12, true);
        store.setGroupMarked(5, true);
        store.setConversationMarked(3, true);
        QCOMPARE(sandbox.prefs().getStringList(ManualUnreadMarkerStore::conversationKey(1)), QStringList({"12", "3"}));

        sandbox.prefs().setInt(SessionKeys::currentAccountId, 2);
        QCOMPARE(store.account(), std::optional<qint64>(2));
        QCOMPARE(store.markers(), ManualUnreadMarkers{});
        store.setConversationMarked(40, true);

        sandbox.prefs().setInt(SessionKeys::currentAccountId, 1);
        QCOMPARE(store.markers(), (ManualUnreadMarkers{{12, 3}, {5}}));
        store.setConversationMarked(12, false);
        QCOMPARE(sandbox.prefs().getStringList(ManualUnreadMarkerStore::conversationKey(1)), QStringList({"3"}));
        QCOMPARE(sandbox.prefs().getStringList(ManualUnreadMarkerStore::conversationKey(2)), QStringList({"40"}));

        // Signed out: nothing shows and nothing is written.
        sandbox.prefs().remove(SessionKeys::currentAccountId);
        QCOMPARE(store.markers(), ManualUnreadMarkers{});
        store.setGroupMarked(9, true);
        QCOMPARE(sandbox.prefs().getStringList(ManualUnreadMarkerStore::groupKey(1)), QStringList({"5"}));
        QVERIFY(changes.count() >= 6);
    }
};

CORVESSA_TEST(ChatListFilterTest)
#include "tst_chat_list_filter.moc"
