#include "group_view_fixture.h"
#include "test_registry.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"

#include <QTest>

namespace {

// The delivery mark of message `id` as its row shows it now; Clock when it is not shown.
MessageBubbleRules::DeliveryMark shownMark(const ChatView &view, qint64 id)
{
    HistoryListWidget *list = view.historyList();
    for (int i = 0; i < list->count(); ++i)
        if (const auto *bubble = dynamic_cast<const MessageBubble *>(list->itemAt(i)); bubble && bubble->message().id == id)
            return bubble->deliveryMark();
    return MessageBubbleRules::DeliveryMark::Clock;
}

} // namespace

// The user's own messages in a group show read once every other member's read position reached
// them, from the opening on and as members read while the group is open.
class GroupReadMarksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ownRowsTurnReadWhenEveryMemberReadThem()
    {
        using Mark = MessageBubbleRules::DeliveryMark;
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2); // Ben owns it; Chidi is the third member
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
        const qint64 first = f.server.world().chats().addMessage(chat, GroupViewFixture::kMe, QStringLiteral("Who has the indigo?"), start).id;
        const qint64 second = f.server.world().chats().addMessage(chat, GroupViewFixture::kMe, QStringLiteral("And the gold?"), start.addSecs(60)).id;
        chat.state[2].lastReadId = first;  // Ben read the first only
        chat.state[3].lastReadId = second; // Chidi read both

        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        QTRY_COMPARE(shownMark(view, first), Mark::Read);
        QCOMPARE(shownMark(view, second), Mark::Delivered);

        f.waitForGroupChannel(chat.id);
        f.control(QStringLiteral("read-group %1").arg(chat.id)); // Ben opens the group
        QTRY_COMPARE(shownMark(view, second), Mark::Read);
        QCOMPARE(shownMark(view, first), Mark::Read);
    }
};

CORVESSA_TEST(GroupReadMarksTest)

#include "tst_group_read_marks.moc"
