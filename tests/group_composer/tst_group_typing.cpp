#include "../groups/group_view_fixture.h"
#include "features/chats/ui/chat_view/chat_composer_input.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "test_registry.h"

#include <QTest>

namespace {

// The typing flags the group was told, in the order they were posted.
QList<bool> groupTypingFlags(GroupViewFixture &f, qint64 groupId)
{
    QList<bool> flags;
    for (const StandRequest &r : f.requests(QStringLiteral("POST"), QStringLiteral("/groups/%1/typing").arg(groupId)))
        flags.append(r.json().value(QStringLiteral("is_typing")).toBool());
    return flags;
}

} // namespace

// What the group's members learn of the user's typing, in virtual time.
class GroupTypingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A burst of keys closer than 350 ms tells the members "typing" once and "stopped" 350 ms
    // after the last key; a blank text tells "stopped" at once, every time.
    void burstsOfKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("postsAfterEachKey");
        QTest::addColumn<QList<bool>>("beforeTheStop");
        QTest::addColumn<QList<bool>>("afterTheStop");
        QTest::newRow("three keys") << QStringList{"h", "e", "l"} << QList<int>{1, 1, 1} << QList<bool>{true} << QList<bool>{true, false};
        QTest::newRow("blanks only") << QStringList{" ", " "} << QList<int>{1, 2} << QList<bool>{false, false} << QList<bool>{false, false};
        QTest::newRow("a word then erased") << QStringList{"a", "\b"} << QList<int>{1, 2} << QList<bool>{true, false}
                                            << QList<bool>{true, false};
    }
    void burstsOfKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, postsAfterEachKey);
        QFETCH(QList<bool>, beforeTheStop);
        QFETCH(QList<bool>, afterTheStop);
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        ChatView &view = f.openGroup(chat);
        f.waitForGroupChannel(chat.id);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys.at(i) == u"\b")
                QTest::keyClick(view.messageField(), Qt::Key_Backspace);
            else
                QTest::keyClicks(view.messageField(), keys.at(i));
            // Each post is waited for, so the stand-in receives them in the order they were made.
            QTRY_COMPARE(groupTypingFlags(f, chat.id).size(), postsAfterEachKey.at(i));
            f.sandbox.clock().advance(ChatComposerInput::kTypingStopMs - 1);
        }
        QTest::qWait(100); // a post made by the clock would be on its way to the stand-in
        QCOMPARE(groupTypingFlags(f, chat.id), beforeTheStop);
        f.sandbox.clock().advance(1);
        QTRY_COMPARE(groupTypingFlags(f, chat.id), afterTheStop);
        f.sandbox.clock().advance(10'000);
        QTest::qWait(100); // a late post would be on its way to the stand-in
        QCOMPARE(groupTypingFlags(f, chat.id), afterTheStop);
    }

    // Closing the group while "typing" stands takes it back, so the members stop seeing it.
    void leavingTakesTypingBack()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        ChatView &view = f.openGroup(chat);
        f.waitForGroupChannel(chat.id);
        QTest::keyClicks(view.messageField(), QStringLiteral("hel"));
        QTRY_COMPARE(groupTypingFlags(f, chat.id), (QList<bool>{true}));
        QVERIFY(chat.state.value(GroupViewFixture::kMe).typing);
        delete f.view;
        f.view = nullptr;
        QTRY_COMPARE(groupTypingFlags(f, chat.id), (QList<bool>{true, false}));
        QVERIFY(!chat.state.value(GroupViewFixture::kMe).typing);
    }
};

CORVESSA_TEST(GroupTypingTest)

#include "tst_group_typing.moc"
