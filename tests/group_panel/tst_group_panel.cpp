#include "../groups/group_view_fixture.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_list_source.h"
#include "data/navigation/group_navigation.h"
#include "features/chats/ui/message_actions/chat_message_actions.h"
#include "features/chats/ui/message_actions/message_info_opener.h"
#include "features/chats/ui/message_info/message_info_dialog.h"
#include "features/chats/ui/search/search_in_chat_screen.h"
#include "features/chats/ui/side_panel/chat_side_panel_layout.h"
#include "features/groups/ui/group_info_screen.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The group's information open in the side panel of its chat.
GroupInfoScreen *openPanel(GroupViewFixture &f, ChatView &view)
{
    Q_EMIT f.layer().infoPanelRequested();
    GroupInfoScreen *panel = nullptr;
    // On a timeout QTRY_VERIFY does a bare return, which would not compile in a function that
    // returns a pointer. The lambda absorbs it, so after a recorded failure the caller still gets
    // the panel as last found, possibly null or without members.
    [&] { QTRY_VERIFY((panel = view.findChild<GroupInfoScreen *>()) && panel->members()->rowCount() > 0); }();
    return panel;
}

QWidget *contactPage(ChatView &view)
{
    QWidget *page = view.findChild<QWidget *>(QStringLiteral("ContactInfoScreen"));
    // isVisibleTo ignores whether the window itself is on screen, so this works without showing
    // it. A page that exists but is hidden counts as absent.
    return page && page->isVisibleTo(&view) ? page : nullptr;
}

} // namespace

// The panel's ways out of the group's information, through the program's own composition.
class TestGroupPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aTappedMemberShowsTheirContactPageThenTheGroupAgain()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        GroupInfoScreen *panel = openPanel(f, view);
        // QPointer turns null when the screen is destroyed, which lets the test see that the
        // contact page replaced it. The group's information found after closing is therefore a new
        // screen.
        QPointer<GroupInfoScreen> first(panel);
        // Row 0 exists because openPanel waits for at least one member.
        Q_EMIT panel->memberTapped(panel->members()->row(0).user);
        QTRY_VERIFY(contactPage(view));
        QTRY_VERIFY(!first);
        auto *close = contactPage(view)->findChild<QAbstractButton *>(QStringLiteral("ContactInfoClose"));
        QVERIFY(close);
        close->click();
        // Back on the group's information, the panel still open.
        QTRY_VERIFY(view.findChild<GroupInfoScreen *>() && view.findChild<GroupInfoScreen *>()->isVisibleTo(&view));
        QTRY_VERIFY(!contactPage(view));
    }

    void leavingForgetsTheGroupAndClosesItsChat()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        GroupInfoScreen *panel = openPanel(f, view);
        // The spy has to be connected before the exit is confirmed, as it records only later
        // emissions.
        QSignalSpy left(&f.container.read(chatListSourceProvider), &ChatListSource::groupLeft);
        panel->exitTile()->click();
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        for (QAbstractButton *b : CentredModal::topOf(&f.window)->findChildren<QAbstractButton *>())
            if (b->text() == u"Exit")
                b->click();
        QTRY_COMPARE(left.size(), 1);
        QCOMPARE(left.first().first().toLongLong(), chat.id);
        QVERIFY(!chat.hasMember(GroupViewFixture::kMe));
        QCOMPARE(f.container.read(groupInfoProvider).value(chat.id), std::nullopt);
    }

    void theHeaderMenuSearchesTheGroup()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        Q_EMIT f.layer().menuChosen(QStringLiteral("search"));
        SearchInChatScreen *search = nullptr;
        QTRY_VERIFY((search = f.window.findChild<SearchInChatScreen *>()));
        search->field()->setText(QStringLiteral("a"));
        // Typing alone sends nothing until the debounce has passed; moving the sandbox clock
        // covers it without a real wait.
        f.sandbox.clock().advance(SearchInChatScreen::kDebounceMs);
        QTRY_COMPARE(f.requests("GET", QStringLiteral("/groups/%1/search").arg(chat.id)).size(), 1);
    }

    // Ben's message answered in private: the one-to-one chat with Ben opens with the group
    // message as its reference, unless the answer names no such chat.
    void replyPrivatelyOpensTheOneToOneChat_data()
    {
        QTest::addColumn<QJsonObject>("answer"); // empty: the stand-in's own
        QTest::addColumn<QString>("toast");
        QTest::newRow("the service's answer") << QJsonObject() << "";
        // The answer has data but only a group_id, so the lookup of conversation_id finds nothing.
        QTest::newRow("no conversation") << QJsonObject{{"data", QJsonObject{{"group_id", 5}}}} << "Failed to reply privately: No conversation_id in response";
        // The id is the string "12", not a number. Only the toast's prefix is given, as the check
        // uses startsWith.
        QTest::newRow("a conversation id as text") << QJsonObject{{"data", QJsonObject{{"conversation_id", "12"}}}} << "Failed to reply privately: ";
    }
    void replyPrivatelyOpensTheOneToOneChat()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, toast);
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        // Added before the chat opens, so it arrives with the first load and is the last message
        // shown.
        f.server.world().chats().addMessage(chat, 2, QStringLiteral("Who brings the dye?"));
        // Status 200 makes the call itself succeed; only the content of the answer is wrong.
        if (!answer.isEmpty())
            f.server.failWith("POST", "/api/v1/groups/{groupId}/messages/{messageId}/reply-private", 200, answer);
        // Starting from another section makes both outcomes visible: success moves to "/chats",
        // failure stays on "/channels".
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/channels"));
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        const Message bens = view.state().messages.last();
        QCOMPARE(bens.body, QStringLiteral("Who brings the dye?"));
        const MessageBubbleCallbacks actions = view.messageActions().callbacksFor(bens);
        QVERIFY(actions.onReplyPrivately);
        actions.onReplyPrivately();
        auto &pending = f.container.read(pendingDesktopGroupPrivateOpenProvider);
        if (toast.isEmpty()) {
            QTRY_VERIFY(pending.value());
            QCOMPARE(pending.value()->conversationId, f.server.world().chats().conversationBetween(GroupViewFixture::kMe, 2).id);
            QCOMPARE(pending.value()->groupId, chat.id);
            QCOMPARE(pending.value()->groupMessageId, bens.id);
            QCOMPARE(pending.value()->groupName, QStringLiteral("Kente Circle"));
            QCOMPARE(f.container.read(currentSectionProvider).value(), QStringLiteral("/chats"));
        } else {
            QTRY_VERIFY(shownToast().startsWith(toast));
            QVERIFY(!pending.value());
            QCOMPARE(f.container.read(currentSectionProvider).value(), QStringLiteral("/channels"));
        }
    }

    void messageInfoOpensTheReceiptDialog()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        const qint64 mine = f.server.world().chats().addMessage(chat, GroupViewFixture::kMe, QStringLiteral("Hello all")).id;
        QVERIFY(f.deps().messageInfo);
        f.window.show();
        f.deps().messageInfo->showMessageInfo(&f.window, mine, true);
        MessageInfoDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.window.findChild<MessageInfoDialog *>()));
        QTRY_COMPARE(dialog->view(), MessageInfoDialog::View::receipts);
        QCOMPARE(f.requests("GET", QStringLiteral("/group-messages/%1/info").arg(mine)).size(), 1);
        CentredModal::topOf(&f.window)->dismiss();
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this source file.
CORVESSA_TEST(TestGroupPanel)
#include "tst_group_panel.moc"
