/*
 * Drives a real chat view through the three providers in which other screens leave a request for a
 * conversation. A test sets a provider, waits until the view has shown the request in a reply bar
 * or the message field, and then checks that the provider is empty again. The view takes requests
 * from the event loop, so results are polled with QTRY macros, and a request that should stay
 * untouched is checked after a short wait.
 */
#include "chat_view_fixture.h"
#include "features/chats/pending_composer_draft.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/message_actions/chat_reply_bar.h"
#include "data/navigation/group_navigation.h"
#include "data/navigation/status_navigation.h"
#include "test_registry.h"
#include "theme_rows.h"

#include <QAbstractButton>
#include <QJsonObject>

namespace {


// The id 77 comes back in the first test as the referenced_status_id of the sent message.
PendingStatusReply aStatus()
{
    PendingStatusReply reply;
    reply.id = 77;
    reply.userId = ChatViewFixture::kPeer;
    reply.type = QStringLiteral("image");
    return reply;
}

// The fields are filled by position, so this line depends on their declaration order. Only the
// conversation id varies, as it decides which view takes the request; the group name and text
// return as the bar's name and preview.
DesktopPendingGroupPrivateOpen aGroupMessage(qint64 conversationId)
{
    return {conversationId, 31, 905, QStringLiteral("Accra Tech Meetup"), QStringLiteral("Who is bringing the projector?")};
}

// Finds a bar by its object name. The result is null if no child has that name, and the tests use
// it unchecked, so the view must own both bars even while they are hidden.
ChatReplyBar *bar(ChatView &view, const char *name)
{
    return view.findChild<ChatReplyBar *>(QLatin1String(name));
}

} // namespace

// What other screens leave for a conversation's composer (a status reply, a private reply to a
// group message, a draft) reaches the open view of that conversation once, and only that one.
class PendingOpenRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void statusReplyFillsTheBarAndTheField()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        auto &pending = f.container.read(pendingDesktopStatusChatOpenProvider);
        // Set after the view has opened, so the view must notice the change and not just look once
        // when it is shown.
        pending.set(DesktopPendingStatusChatOpen::make(chat.id, aStatus(), QStringLiteral("  Love this view!  ")));
        QTRY_VERIFY(bar(view, "ChatStatusReplyBar")->isVisible());
        QCOMPARE(bar(view, "ChatStatusReplyBar")->name(), QStringLiteral("Replying to status"));
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("Love this view!"));
        // The text is trimmed to 15 characters, and the cursor stands behind the last one, ready
        // for more typing.
        QCOMPARE(view.messageField()->textCursor().position(), 15);
        QVERIFY(!pending.value());

        // The next message answers the status; the bar goes with it.
        view.sendMessage();
        // Sending runs asynchronously, so the request has to be awaited before its body can be
        // read.
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(chat.id)).size(), 1);
        const QJsonObject sent = f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(chat.id)).first().json();
        QCOMPARE(sent.value("referenced_status_id").toInteger(), 77);
        QVERIFY(!bar(view, "ChatStatusReplyBar")->isVisible());
    }

    void groupMessageReplyShowsItsGroupUntilClosed()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        auto &pending = f.container.read(pendingDesktopGroupPrivateOpenProvider);
        pending.set(aGroupMessage(chat.id));
        ChatReplyBar *group = bar(view, "ChatGroupReplyBar");
        QTRY_VERIFY(group->isVisible());
        QCOMPARE(group->name(), QStringLiteral("Accra Tech Meetup"));
        QCOMPARE(group->preview(), QStringLiteral("Who is bringing the projector?"));
        QVERIFY(!pending.value());
        group->closeButton()->click();
        // Closing acts within the click itself, so no polling is needed here.
        QVERIFY(!group->isVisible());
        QVERIFY(!bar(view, "ChatStatusReplyBar")->isVisible());
    }

    // Another conversation's request waits for its own view; one left before this view opened
    // is taken when it shows; a draft is served once.
    void eachRequestGoesToItsOwnViewOnce()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        auto &drafts = f.container.read(pendingDesktopComposerDraftProvider);
        // Set before the view exists, which covers the request that is already waiting when the
        // view opens.
        drafts.set(DesktopPendingComposerDraft{chat.id, QStringLiteral("Happy birthday! 🎂")});
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_COMPARE(view.messageField()->toPlainText(), QStringLiteral("Happy birthday! 🎂"));
        QVERIFY(!drafts.value());

        auto &groupReplies = f.container.read(pendingDesktopGroupPrivateOpenProvider);
        // An id that is not this chat's. The view must neither show the request nor take it out of
        // the provider, or the right view would never get it.
        groupReplies.set(aGroupMessage(chat.id + 1000));
        // There is no event to wait for when nothing should happen, so the view gets 50 ms of
        // event loop in which a wrong reaction would show.
        QTest::qWait(50);
        QVERIFY(!bar(view, "ChatGroupReplyBar")->isVisible());
        QCOMPARE(groupReplies.value()->conversationId, chat.id + 1000);

        // Emptied first, so that the text found next can only come from the second draft.
        view.messageField()->clear();
        drafts.set(DesktopPendingComposerDraft{chat.id, QStringLiteral("again")});
        QTRY_COMPARE(view.messageField()->toPlainText(), QStringLiteral("again"));
        // Once the served draft is cleared, it must not be filled in again.
        view.messageField()->clear();
        QTest::qWait(50);
        QCOMPARE(view.messageField()->toPlainText(), QString());
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        // The inner block destroys the fixture and its window before the theme object goes out of
        // scope.
        const ThemeRow theme = useThemeRow();
        {
            ChatViewFixture f;
            StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
            ChatView &view = f.open(chat, ChatViewFixture::kPeer);
            // Without a draft text the status request only shows its bar. Both requests are set so
            // that one picture holds both bars, which also needs them to be visible at the same
            // time.
            f.container.read(pendingDesktopStatusChatOpenProvider).set(DesktopPendingStatusChatOpen::make(chat.id, aStatus(), std::nullopt));
            f.container.read(pendingDesktopGroupPrivateOpenProvider).set(aGroupMessage(chat.id));
            QTRY_VERIFY(bar(view, "ChatGroupReplyBar")->isVisible() && bar(view, "ChatStatusReplyBar")->isVisible());
            QTest::qWait(50);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_view_reply_bars")));
        }
    }
};

CORVESSA_TEST(PendingOpenRequestsTest)
#include "tst_pending_open_requests.moc"
