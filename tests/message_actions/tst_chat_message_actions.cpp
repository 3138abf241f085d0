#include "../chat_view/chat_view_fixture.h"
#include "core/prefs/preferences.h"
#include "data/chat_session.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "features/chats/ui/chat_view/desktop_message_composer_pill.h"
#include "features/chats/ui/message_actions/chat_message_actions.h"
#include "features/chats/ui/message_actions/chat_pinned_bar.h"
#include "features/chats/ui/message_actions/chat_reply_bar.h"
#include "features/chats/ui/chat_view/desktop_message_composer_pill.h"
#include "features/chats/ui/message_actions/forward_target_picker.h"
#include "features/chats/ui/message_actions/message_context_menu.h"
#include "menu_window.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/emoji/desktop_emoji_picker_popup.h"
#include "widgets/emoji/emoji_grid_view.h"
#include "widgets/emoji/emoji_picker_widget.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/message_selection_toolbar.h"
#include "widgets/snackbar_helper.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

namespace {


// Records what the forward picker was opened with; it sends nothing.
struct RecordingForwardPicker : ForwardTargetPicker {
    // The co_return makes this a coroutine, as the interface's Task return type calls for. It
    // awaits nothing, and a QCoro task starts running when called, so the messages are recorded by
    // the time the call returns and tests can compare them without waiting.
    QCoro::Task<> pickAndForward(QWidget *, QList<Message> messages) override
    {
        opened.append(messages);
        co_return;
    }
    // One entry per opening of the picker, holding the messages in the order they were handed
    // over: the outer size counts the openings, the inner lists tell what would have been
    // forwarded.
    QList<QList<Message>> opened;
};

// The chat view over the stand-in, with the forward picker recorded.
struct ActionsFixture : ChatViewFixture {
    // The picker goes in as a plain pointer to this fixture's own member, before open() builds the
    // view that will use it.
    ActionsFixture() { deps().forwardPicker = &forward; }

    // Opens a conversation with the peer holding `bodies` (own ones start with "me:"), one a minute
    // up to now, and waits for the load.
    ChatView &openWith(const QStringList &bodies)
    {
        StandChatWorld::Chat &chat = emptyConversation(ChatViewFixture::kPeer);
        // Message i is stamped start + 60 * i seconds, so the last one is a minute old: four
        // bodies give ages of 240, 180, 120 and 60 seconds. Up to 59 bodies stay younger than an
        // hour, which matters to tests that need "delete for everyone" on their own messages.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-60 * bodies.size());
        for (int i = 0; i < bodies.size(); ++i) {
            // The three-character prefix only picks the sender and is cut off by mid(3):
            // "me:First" is stored as "First", and that is the text to give loaded().
            const bool mine = bodies[i].startsWith(u"me:");
            server.world().chats().addMessage(chat, mine ? ChatViewFixture::kMe : ChatViewFixture::kPeer, mine ? bodies[i].mid(3) : bodies[i], start.addSecs(60 * i));
        }
        // Kept for served() and for the tests that build request paths, channel names or
        // preference keys from it.
        chatId = chat.id;
        ChatView &v = open(chat, ChatViewFixture::kPeer);
        // The peer's profile too: a test that ends with its requests still out leaves them hanging.
        if (!QTest::qWaitFor([&v] { return !v.state().isLoading && !v.state().peerProfileLoading; }, 5000))
            qWarning("the chat did not load");
        return v;
    }
    // Needs an open view. A test that deletes the view and opens another gets the new view's
    // actions from here afterwards.
    [[nodiscard]] ChatMessageActions &actions() { return view->messageActions(); }
    // Finds the first message with exactly this body, so the bodies in one chat should differ. The
    // reference points into the view's own message list; a test that needs the message after an
    // action has changed that list takes a copy.
    [[nodiscard]] const Message &loaded(const QString &body)
    {
        for (const Message &m : view->state().messages)
            if (m.body == body)
                return m;
        // qFatal ends the whole run and does not return, which is why nothing is returned after
        // it. Use this only when the message must be there; a loop that polls for a message has to
        // search by itself.
        qFatal("no loaded message %s", qPrintable(body));
    }
    // The service's own record, to be compared with what the view shows. Both the chat and the
    // message are dereferenced unchecked, so chatId must be set and the id must be one the service
    // knows.
    [[nodiscard]] StandChatWorld::Message &served(qint64 id) { return *server.world().chats().chat(StandChatWorld::Kind::Conversation, chatId)->message(id); }
    [[nodiscard]] CentredModal *modal() { return CentredModal::topOf(&window); }
    // A surface may still be in the navigator's stack after it has closed. Only those not yet
    // closed count, so waiting for 0 means waiting for the dialogs to be closed, not for them to
    // leave the stack.
    [[nodiscard]] int openDialogs()
    {
        int n = 0;
        for (NavigatorSurface *s : RootNavigator::stack(&window))
            n += !s->isClosed();
        return n;
    }
    // Needs a modal on screen, so callers first wait for modal(). A missing button fails the test,
    // but QVERIFY2 returns only from this helper: the calling test runs on to its next check.
    void click(const QString &name)
    {
        QAbstractButton *button = modal()->findChild<QAbstractButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    RecordingForwardPicker forward;
    // Stays 0 until openWith() sets it; tests that fill the chat themselves assign it before using
    // served().
    qint64 chatId = 0;
};

} // namespace

// The chat view's message actions against the stand-in: what reaches the service, what the list
// shows after it, and what is said.
class ChatMessageActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a theme chosen by one row
    // does not carry over to the next.
    void init() { useClassicTheme(false); }
    // A toast left over from one test could satisfy the next test's wait for the same text.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // On, replaced, off: one reaction per user, shown at once and kept by the service.
    void reactOnReplaceOff()
    {
        ActionsFixture f;
        f.openWith({"Hi there"});
        const qint64 id = f.loaded("Hi there").id;
        // Joins the user's own reactions with commas, so a reaction that was added where it should
        // have replaced the old one would read "👍,🔥" and fail the comparison.
        const auto mine = [&f, id] {
            QStringList out;
            for (const Reaction &r : f.loaded("Hi there").reactions)
                if (r.userId == ChatViewFixture::kMe)
                    out << r.emoji;
            return out.join(u',');
        };
        // Each pair is the emoji sent and the one then shown. The third step sends 🔥 while 🔥 is
        // already set, which takes the reaction off and leaves the empty string.
        for (const auto &[emoji, shown] : {std::pair{"👍", "👍"}, std::pair{"🔥", "🔥"}, std::pair{"🔥", ""}}) {
            launchGuarded(f.actions().reactToMessage(f.loaded("Hi there"), QString::fromUtf8(emoji)), QStringLiteral("test"));
            QCOMPARE(mine(), QString::fromUtf8(shown)); // optimistic, before the answer
            QTRY_COMPARE(f.served(id).reactions.value(ChatViewFixture::kMe), QString::fromUtf8(shown));
        }
        // Taking a reaction off goes through the same POST path as setting it, hence three
        // requests and not two.
        QCOMPARE(f.requests("POST", QStringLiteral("/messages/%1/react").arg(id)).size(), 3);
        // Success is silent; only a refused reaction brings up a toast.
        QVERIFY(shownToast().isEmpty());
    }

    // A reaction stays with the chat, not with the view that showed it: opened again while the
    // service is out, the message shows the reaction that went through, and not the refused one.
    void reactionsOutliveTheView()
    {
        ActionsFixture f;
        f.openWith({"Hi there"});
        const qint64 id = f.loaded("Hi there").id;
        launchGuarded(f.actions().reactToMessage(f.loaded("Hi there"), QStringLiteral("👍")), QStringLiteral("test"));
        // The first reaction has to be stored before the failure is set up, or it could be refused
        // as well.
        QTRY_COMPARE(f.served(id).reactions.value(ChatViewFixture::kMe), QStringLiteral("👍"));
        f.server.failWith("POST", "/api/v1/messages/{id}/react", 500, QJsonObject{{"message", "boom"}});
        launchGuarded(f.actions().reactToMessage(f.loaded("Hi there"), QStringLiteral("🔥")), QStringLiteral("test"));
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to react: ")));

        // The fixture's pointer is cleared before the view is destroyed, so nothing reaches the
        // old view through it until open() supplies a new one.
        delete std::exchange(f.view, nullptr);
        // With the message request refused, whatever the new view shows has to come from what the
        // client kept itself.
        f.server.failWith("GET", "/api/v1/conversations/{id}/messages", 500);
        ChatView &again = f.open(*f.server.world().chats().chat(StandChatWorld::Kind::Conversation, f.chatId), ChatViewFixture::kPeer);
        QTRY_VERIFY(!again.state().messages.isEmpty());
        QStringList shown;
        for (const Reaction &r : f.loaded("Hi there").reactions)
            shown << r.emoji;
        // Comparing the whole list checks two things: the accepted 👍 is there once, and the
        // refused 🔥 was not kept beside it or in its place.
        QCOMPARE(shown, QStringList{QStringLiteral("👍")});
    }

    // A refused reaction puts back exactly the entry it changed, found by id, even when an older
    // page came in front of it meanwhile.
    void failedReactionRestoresTheEntryById()
    {
        ActionsFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        // 130 messages are more than one page. The view first loads the newest 100, M30 to M129,
        // and leaves 30 older ones to be fetched later.
        for (int i = 0; i < 130; ++i)
            f.server.world().chats().addMessage(chat, i % 2 ? ChatViewFixture::kMe : ChatViewFixture::kPeer, QStringLiteral("M%1").arg(i), start.addSecs(60 * i));
        f.chatId = chat.id;
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.state().messages.size(), 100);
        // A copy of the message without the reaction, to be compared field for field once the
        // refusal has been undone.
        const Message before = f.loaded("M125");
        // With M30 first in the list, M125 sits at index 95.
        const qsizetype index = view.state().messages.indexOf(before);
        // The answer is held back so that the older page can arrive between the optimistic change
        // and the refusal. The two settings work together on the same route: a late answer, and a
        // failing one.
        f.server.delay("POST", "/api/v1/messages/{id}/react", 600);
        f.server.failWith("POST", "/api/v1/messages/{id}/react", 500, QJsonObject{{"message", "boom"}});
        launchGuarded(f.actions().reactToMessage(before, QStringLiteral("😂")), QStringLiteral("test"));
        QCOMPARE(f.loaded("M125").reactions.last().emoji, QStringLiteral("😂"));
        // An older page arrives while the request is out: every index shifts by 30.
        QScrollBar *bar = view.historyList()->verticalScrollBar();
        // Scrolling to the top is what makes the view ask for the older page.
        bar->setValue(0);
        // This wait must come before the one for the toast, because the test is about a refusal
        // that finds the list already longer.
        QTRY_COMPARE(view.state().messages.size(), 130);
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to react: ")));
        QCOMPARE(f.loaded("M125"), before);
        // M125 has moved from index 95 to 125. A rollback that used the remembered index would
        // have written to M95, which now stands at 95.
        QCOMPARE(view.state().messages.at(index + 30), before);
        QVERIFY(view.state().messages.at(index).body != u"M125");
    }

    void deleteOffersEveryoneWithinTheHour_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("call");
        QTest::addColumn<bool>("offered");
        // The limit is exclusive: at 59 minutes the choice is offered, at exactly 60 it no longer
        // is.
        QTest::newRow("own, 59 minutes") << 59 << true << false << true;
        QTest::newRow("own, 60 minutes") << 60 << true << false << false;
        // This row and the next are one minute old, so age cannot be the reason the choice is
        // missing; only the sender or the message type can.
        QTest::newRow("the peer's") << 1 << false << false << false;
        QTest::newRow("own call") << 1 << true << true << false;
    }
    void deleteOffersEveryoneWithinTheHour()
    {
        QFETCH(int, minutes);
        QFETCH(bool, mine);
        QFETCH(bool, call);
        QFETCH(bool, offered);
        ActionsFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        // The age is counted from the sandbox's clock rather than the system's, which keeps the 59
        // and 60 minute rows on their own side of the limit: 59 minutes is 3540 seconds back, 60
        // is 3600.
        StandChatWorld::Message &m = f.server.world().chats().addMessage(chat, mine ? ChatViewFixture::kMe : ChatViewFixture::kPeer, QStringLiteral("Target"),
                                                                         f.sandbox.clock().now().toUTC().addSecs(-60 * minutes));
        if (call) {
            m.type = QStringLiteral("voice_call");
            m.extra.insert("call_data", QJsonObject{{"status", "ended"}});
        }
        f.chatId = chat.id;
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_COMPARE(view.state().messages.size(), 1);
        launchGuarded(f.actions().deleteMessage(view.state().messages.first()), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        // Compares the button's presence with the row's expectation, so one line covers both the
        // offered and the withheld case.
        QCOMPARE(f.modal()->findChild<QAbstractButton *>(QStringLiteral("deleteForEveryone")) != nullptr, offered);
        QVERIFY(f.modal()->findChild<QAbstractButton *>(QStringLiteral("deleteForMe")));
        f.click(QStringLiteral("deleteCancel"));
        QTRY_COMPARE(f.openDialogs(), 0);
        QCOMPARE(view.state().messages.size(), 1);
        // Cancelling must stop short of the service as well as leave the list alone.
        QVERIFY(f.requests("DELETE", QStringLiteral("/messages/%1").arg(m.id)).isEmpty());
    }

    // For everyone leaves a tombstone with the time and the receipts; for me takes it away.
    void deleteForEveryoneAndForMe()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"me:First", "me:Second"});
        // A copy, because the entry in the list is about to turn into the tombstone it is compared
        // with.
        const Message first = f.loaded("First");
        launchGuarded(f.actions().deleteMessage(first), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        f.click(QStringLiteral("deleteForEveryone"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message deleted for everyone"));
        // The tombstone keeps the place of the message it replaces, so it is still the first
        // entry.
        const Message &tomb = view.state().messages.first();
        QCOMPARE(tomb.id, first.id);
        QVERIFY(tomb.isDeleted);
        QVERIFY(tomb.body.isEmpty());
        QCOMPARE(tomb.createdAt, first.createdAt);
        QCOMPARE(tomb.readAt, first.readAt);
        QCOMPARE(tomb.deliveredAt, first.deliveredAt);
        QVERIFY(f.served(first.id).deletedForEveryone);
        // Both kinds of deletion name the message in the path; the delete_for query value tells
        // the service which one is meant.
        QCOMPARE(f.requests("DELETE", QStringLiteral("/messages/%1").arg(first.id)).first().query.queryItemValue("delete_for"), QStringLiteral("everyone"));

        const Message second = f.loaded("Second");
        launchGuarded(f.actions().deleteMessage(second), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        f.click(QStringLiteral("deleteForMe"));
        // The match is exact, so the earlier "Message deleted for everyone" cannot end this wait
        // too soon.
        QTRY_COMPARE(shownToast(), QStringLiteral("Message deleted"));
        // The one entry left is the tombstone of "First"; "Second" is gone without a trace in the
        // view.
        QCOMPARE(view.state().messages.size(), 1);
        // Deleting for oneself keeps the record on the service and only notes the user in it,
        // which is why served() still finds the message.
        QVERIFY(f.served(second.id).deletedFor.contains(ChatViewFixture::kMe));
    }

    // An answer deleted for everyone shows the deleted line alone: its quote of the question goes
    // with it, while the question itself stays as it was.
    void deletedAnswerLosesItsReplyQuote()
    {
        ActionsFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        const QDateTime start = QDateTime::currentDateTime().addSecs(-120);
        const qint64 question = f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Lunch?"), start).id;
        StandChatWorld::Message &answer = f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("Yes"), start.addSecs(60));
        answer.replyToId = question;
        f.chatId = chat.id;
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading && !view.state().peerProfileLoading);
        HistoryListWidget *list = view.historyList();
        // Goes from message to row to bubble through the anchor key. The rowRect() call is there
        // for its side effect: without layout the quote's rectangle would say nothing about the
        // screen.
        const auto bubbleOf = [list](const Message &m) {
            const int row = list->indexOfKey(MessageBubble::anchorKeyFor(m));
            (void)list->rowRect(row); // laid out as on screen
            return dynamic_cast<MessageBubble *>(list->itemAt(row));
        };
        // Shows that the quote takes up space before the delete; otherwise the empty rectangle
        // checked later would prove nothing.
        QVERIFY(!bubbleOf(f.loaded("Yes"))->replyQuoteRect().isEmpty());

        launchGuarded(f.actions().deleteMessage(f.loaded("Yes")), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        f.click(QStringLiteral("deleteForEveryone"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message deleted for everyone"));
        // The bubble is looked up afresh after the delete rather than kept from before, so the
        // check concerns whatever item the list shows now.
        MessageBubble *tomb = bubbleOf(view.state().messages.last());
        QVERIFY(tomb->message().isDeleted);
        // Two separate checks: the bubble holds no quote any more, and its layout leaves no room
        // for one.
        QVERIFY(!tomb->replyQuote());
        QVERIFY(tomb->replyQuoteRect().isEmpty());
        QCOMPARE(bubbleOf(f.loaded("Lunch?"))->message().body, QStringLiteral("Lunch?"));
    }

    // A failed delete changes nothing in the list and says why.
    void failedDeleteKeepsTheList()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"me:Keep me"});
        f.server.failWith("DELETE", "/api/v1/messages/{id}", 500, QJsonObject{{"message", "boom"}});
        launchGuarded(f.actions().deleteMessage(f.loaded("Keep me")), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        f.click(QStringLiteral("deleteForMe"));
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to delete message: ")));
        // The error handed up may carry its own text, and the prefix must not appear twice in
        // front of it.
        QVERIFY(!shownToast().contains(QStringLiteral("Failed to delete message: Failed to delete message")));
        QCOMPARE(view.state().messages.size(), 1);
        QVERIFY(!view.state().messages.first().isDeleted);
    }

    // A message written offline waits in the outbox; deleting it takes it out of the list and the
    // outbox, with no request (it has no id to name), and leaves the other queued message alone:
    // when the network returns, only that one goes out.
    void deletingAQueuedEntryRemovesItsOutboxRow()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"Hi"});
        f.network.change({ConnectionKind::None});
        // The repository learns of the change with a delay. Sending before it reports offline
        // could put the messages straight on the wire instead of into the outbox.
        QTRY_VERIFY(!f.container.read(chatRepositoryProvider).isOnline());
        for (const QString &text : {QStringLiteral("Offline one"), QStringLiteral("Offline two")}) {
            view.messageField()->setPlainText(text);
            view.sendMessage();
        }
        // The entries reach the view through the session's change feed.
        QTRY_COMPARE(view.state().messages.size(), 3);
        // Each entry must have reached the Queued state before the outbox is counted and one of
        // the two is deleted.
        QTRY_COMPARE(f.loaded("Offline two").sendState, std::optional<SendState>(SendState::Queued));
        QTRY_COMPARE(f.loaded("Offline one").sendState, std::optional<SendState>(SendState::Queued));
        LocalStorageService &store = f.container.read(localStorageServiceProvider);
        QCOMPARE(store.loadPendingSends().size(), 2);
        // The client id is the only handle on a message the service has not seen. It is copied now
        // because the entry will be gone when it is looked up in the store.
        const QString deleted = *f.loaded("Offline one").clientId;
        // From here on the recorded requests belong to the deletion and to what follows it, so the
        // checks below need not allow for the loading of the chat.
        f.server.clearRequests();
        launchGuarded(f.actions().deleteMessage(f.loaded("Offline one")), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        // The service holds no copy of a queued message, so there is nothing to withdraw from
        // others and only the local choice is offered.
        QVERIFY(!f.modal()->findChild<QAbstractButton *>(QStringLiteral("deleteForEveryone")));
        f.click(QStringLiteral("deleteForMe"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message deleted"));
        const QList<PendingSendRow> pending = store.loadPendingSends();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().clientUuid, *f.loaded("Offline two").clientId);
        // The stored copy of the message has to go as well as its outbox row.
        QVERIFY(!store.loadMessageByClientId(deleted));
        QCOMPARE(view.state().messages.size(), 2);
        QCOMPARE(view.state().messages.last().body, QStringLiteral("Offline two"));
        for (const StandRequest &r : f.server.requests())
            QVERIFY2(r.method != u"DELETE", qPrintable(r.path));

        // The repository must report online before the sender is told to resume, or the queue
        // could be tried while still offline.
        f.network.change({ConnectionKind::Wifi});
        QTRY_VERIFY(f.container.read(chatRepositoryProvider).isOnline());
        // What the program's connectivity hook does when the network returns.
        f.container.read(chatSessionProvider).sender().resume();
        // Returns a copy, or an empty message when there is none. loaded() would end the run if
        // the entry were missing for a moment while this is polled.
        const auto shownTwo = [&view] {
            for (const Message &m : view.state().messages)
                if (m.body == u"Offline two")
                    return m;
            return Message();
        };
        // A positive id shows that the service has accepted the message and the entry has taken
        // over its number.
        QTRY_VERIFY(shownTwo().id > 0);
        QStringList sent;
        for (const StandRequest &r : f.server.requests())
            if (r.method == u"POST" && r.path.endsWith(u"/messages"))
                sent.append(r.json().value(QStringLiteral("body")).toString());
        // The whole list is compared, so the deleted text going out and the other one going out
        // twice would both fail.
        QCOMPARE(sent, QStringList{"Offline two"});
        // "Hi" and "Offline two": the sent message takes over its queued entry and is not added
        // beside it.
        QCOMPARE(view.state().messages.size(), 2);
    }

    // "Message updated" with the service's copy; a refused text says the service's words.
    void editUpdatesTheEntryOrSaysWhy()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"me:Tpyo"});
        const Message original = f.loaded("Tpyo");
        launchGuarded(f.actions().editMessage(original, QStringLiteral("Typo")), QStringLiteral("test"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message updated"));
        QCOMPARE(view.state().messages.first().body, QStringLiteral("Typo"));
        QVERIFY(view.state().messages.first().editedAt);
        QCOMPARE(f.served(original.id).body, QStringLiteral("Typo"));

        // 5000 characters are over the service's limit of 4096. The copy still has the first text,
        // which does no harm, since the new text is passed separately and the id has not changed.
        launchGuarded(f.actions().editMessage(original, QString(5000, u'x')), QStringLiteral("test"));
        // The part after the prefix is the service's own sentence, passed on to the user.
        QTRY_COMPARE(shownToast(), QStringLiteral("Failed to edit message: The body must be between 1 and 4096 characters."));
        // The entry falls back to the last text the service accepted, not to the "Tpyo" held in
        // the copy passed in.
        QCOMPARE(view.state().messages.first().body, QStringLiteral("Typo"));
    }

    // The pin is remembered under the chat's key; when the service refuses, the remembered pin
    // goes back to what it was and the failure is said, for pinning and for unpinning.
    void failedPinRestoresThePreference()
    {
        ActionsFixture f;
        f.openWith({"One", "Two"});
        Preferences &prefs = f.sandbox.prefs();
        // The key contains the chat's id, so each conversation remembers its own pin.
        const QString key = QStringLiteral("pinned_msg_conv_%1").arg(f.chatId);
        const qint64 one = f.loaded("One").id;
        launchGuarded(f.actions().pinMessage(f.loaded("One"), true), QStringLiteral("test"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message pinned"));
        QCOMPARE(prefs.getInt(key), std::optional<qint64>(one));
        QCOMPARE(f.server.world().chats().chat(StandChatWorld::Kind::Conversation, f.chatId)->pinnedMessageId, std::optional<qint64>(one));

        f.server.failWith("POST", "/api/v1/conversations/{id}/pinned-message", 500, QJsonObject{{"message", "boom"}});
        launchGuarded(f.actions().pinMessage(f.loaded("Two"), true), QStringLiteral("test"));
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to pin message: ")));
        // The remembered pin must be "One" again: neither the refused "Two" nor an empty
        // preference.
        QCOMPARE(prefs.getInt(key), std::optional<qint64>(one));

        // The next failure starts with the same words, so the old toast would end the following
        // wait at once, before the unpin request had been answered.
        SnackbarHelper::removeCurrent();
        f.server.failWith("DELETE", "/api/v1/conversations/{id}/pinned-message", 500, QJsonObject{{"message", "boom"}});
        launchGuarded(f.actions().pinMessage(f.loaded("One"), false), QStringLiteral("test"));
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to pin message: ")));
        QCOMPARE(prefs.getInt(key), std::optional<qint64>(one));

        // Lifts both refusals, so that the last unpin can succeed.
        f.server.clearOverrides();
        launchGuarded(f.actions().pinMessage(f.loaded("One"), false), QStringLiteral("test"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message unpinned"));
        // Unpinning removes the key altogether instead of storing a value that means "none".
        QVERIFY(!prefs.contains(key));
    }

    // Pinning shows the pinned bar over the history with the message's text; a click on the bar
    // brings the message into view, its close button unpins and the bar goes. A chat opened with
    // a pin shows the bar as soon as the message is loaded; a message deleted for everyone shows none.
    void pinShowsThePinnedBar()
    {
        ActionsFixture f;
        // The pinned text has a line break to check the one-line preview, and the 40 messages
        // after it push it out of sight.
        QStringList bodies{QStringLiteral("Meet at the north gate\nat six")};
        for (int i = 0; i < 40; ++i)
            bodies << QStringLiteral("Filler %1").arg(i);
        ChatView &view = f.openWith(bodies);
        ChatPinnedBar *bar = f.actions().pinnedBar();
        QVERIFY(!bar->isVisible());
        const Message pinned = f.loaded(bodies.first());

        launchGuarded(f.actions().pinMessage(pinned, true), QStringLiteral("test"));
        // No waiting here: the bar appears before the service has answered.
        QVERIFY(bar->isVisible());
        // The line break has become a space, as the bar shows a single line.
        QCOMPARE(bar->preview(), QStringLiteral("Meet at the north gate at six"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message pinned"));

        HistoryListWidget *list = view.historyList();
        QTRY_VERIFY(list->isAtBottom());
        const int row = list->indexOfKey(MessageBubble::anchorKeyFor(pinned));
        // A negative bottom edge means the row lies wholly above the viewport, so the click that
        // follows really has to scroll.
        QVERIFY(list->rowRect(row)->bottom() < 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(60, bar->height() / 2));
        // The tint is set at once, while the scrolling may take time and is awaited on the next
        // line.
        QCOMPARE(list->highlightedKey(), MessageBubble::anchorKeyFor(pinned));
        QTRY_VERIFY(list->rowRect(row)->top() >= 0 && list->rowRect(row)->bottom() <= list->viewport()->height());

        QTest::mouseClick(bar->unpinButton(), Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QTRY_COMPARE(shownToast(), QStringLiteral("Message unpinned"));
        QVERIFY(!f.server.world().chats().chat(StandChatWorld::Kind::Conversation, f.chatId)->pinnedMessageId);

        // Pinned earlier: the bar is there when the chat opens again, and goes with the message.
        launchGuarded(f.actions().pinMessage(pinned, true), QStringLiteral("test"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message pinned"));
        delete f.view;
        // The fixture must not keep a pointer to the deleted view; open() provides the next one.
        f.view = nullptr;
        ChatView &again = f.open(*f.server.world().chats().chat(StandChatWorld::Kind::Conversation, f.chatId), ChatViewFixture::kPeer);
        // isVisible() is true only when the widget's parents are shown too, so the view has to be
        // shown before its bar can be checked.
        again.show();
        QTRY_VERIFY(!again.state().isLoading && !again.state().peerProfileLoading);
        // Checked right after loading, with no further wait: a remembered pin needs no action by
        // the user to appear.
        QVERIFY(again.messageActions().pinnedBar()->isVisible());
        QCOMPARE(again.messageActions().pinnedBar()->preview(), QStringLiteral("Meet at the north gate at six"));
        // An event pushed before the view listens on the channel would not reach it.
        f.waitForChannel(f.chatId);
        // The deletion arrives as an event from the service, not as an action in this view, and
        // the bar has to follow it all the same.
        f.realtime().push(QStringLiteral("private-conversation.%1").arg(f.chatId), QStringLiteral("MessageDeleted"),
                          QJsonObject{{"message_id", pinned.id}, {"deleted_for_everyone", true}});
        QTRY_VERIFY(!again.messageActions().pinnedBar()->isVisible());
    }

    // The reply bar shows the target; the next send answers it and clears the bar.
    void replyGoesWithTheNextSend()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"Question?", "me:Mine"});
        f.actions().setReply(f.loaded("Question?"));
        QVERIFY(f.actions().replyBar()->isVisible());
        QCOMPARE(f.actions().replyBar()->name(), f.server.world().userById(ChatViewFixture::kPeer)->name);
        QCOMPARE(f.actions().replyBar()->preview(), QStringLiteral("Question?"));
        // A second target replaces the first without clearing it, and one's own message is
        // labelled "You" instead of by name.
        f.actions().setReply(f.loaded("Mine"));
        QCOMPARE(f.actions().replyBar()->name(), QStringLiteral("You"));
        QTest::mouseClick(f.actions().replyBar()->closeButton(), Qt::LeftButton);
        QVERIFY(!f.actions().replyBar()->isVisible());
        QVERIFY(!view.state().replyingTo);

        f.actions().setReply(f.loaded("Question?"));
        view.messageField()->setPlainText(QStringLiteral("Answer"));
        view.sendMessage();
        // The target is dropped as soon as the message is sent, without waiting for the answer, so
        // a second message typed quickly would not quote it too.
        QVERIFY(!view.state().replyingTo);
        QVERIFY(!f.actions().replyBar()->isVisible());
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/conversations/%1/messages").arg(f.chatId)).size(), 1);
        const QJsonObject sent = f.requests("POST", QStringLiteral("/conversations/%1/messages").arg(f.chatId)).first().json();
        // The id must travel with the request even though the view has already forgotten the
        // target.
        QCOMPARE(sent.value("reply_to_id").toInteger(), f.loaded("Question?").id);
    }

    // Choosing "Reply" in a bubble's menu hands the keyboard to the composer: what the user types
    // next is the answer, not lost on the history.
    void replyFromTheMenuTakesTheKeys()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"Question?"});
        f.window.activateWindow();
        // Keyboard focus works only in an active window, so the focus checks below depend on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Focus starts on the history on purpose, so that finding it in the composer later shows
        // that choosing "Reply" moved it.
        view.historyList()->setFocus();
        QTRY_VERIFY(view.historyList()->hasFocus());
        f.actions().openMenu(f.loaded("Question?"), f.window.mapToGlobal(QPoint(300, 300)), false);
        auto *menu = qobject_cast<DesktopGlassMenuSurface *>(RootNavigator::top(&f.window));
        QVERIFY(menu);
        QAbstractButton *reply = nullptr;
        for (DesktopGlassMenuRow *row : menu->menuPanel()->findChildren<DesktopGlassMenuRow *>())
            if (row->accessibleName() == u"Reply")
                reply = row;
        QVERIFY(reply);
        QTest::mouseClick(reply, Qt::LeftButton);
        QVERIFY(f.actions().replyBar()->isVisible());
        // The keys go to the window, which passes them to whichever widget has the focus. Sent to
        // the field directly, they would arrive there even if the focus had not moved.
        for (const char key : QByteArrayLiteral("Sure"))
            QTest::keyClick(f.window.windowHandle(), key);
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("Sure"));
    }

    // A bubble's actions act on its message as the chat shows it when they run, not as it was
    // when the bubble was made: an edit made since shows in the reply bar; a message gone from
    // the chat is acted on no more.
    void bubbleActionsTakeTheMessageAsShown()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"me:Tpyo", "me:Gone"});
        // Both sets of callbacks are made while the messages are still unchanged, and used only
        // after one has been edited and the other deleted.
        const MessageBubbleCallbacks edited = f.actions().callbacksFor(f.loaded("Tpyo"));
        const MessageBubbleCallbacks gone = f.actions().callbacksFor(f.loaded("Gone"));
        launchGuarded(f.actions().editMessage(f.loaded("Tpyo"), QStringLiteral("Typo")), QStringLiteral("test"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message updated"));
        edited.onReply();
        QVERIFY(f.actions().replyBar()->isVisible());
        // "Typo" shows that the callback looked the message up again; the copy it was made from
        // still says "Tpyo".
        QCOMPARE(f.actions().replyBar()->preview(), QStringLiteral("Typo"));
        // Closes the reply bar so that its being hidden at the end says something about the
        // deleted message's callbacks.
        f.actions().clearReply();

        launchGuarded(f.actions().deleteMessage(f.loaded("Gone")), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        f.click(QStringLiteral("deleteForMe"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message deleted"));
        QCOMPARE(view.state().messages.size(), 1);
        // Calling these for a message that has left the chat must do nothing: no reply target, no
        // selection mode.
        gone.onReply();
        gone.onEnterSelection();
        QVERIFY(!f.actions().replyBar()->isVisible());
        QVERIFY(!view.state().replyingTo);
        QVERIFY(!f.actions().isSelectionMode());
    }

    void replyPreviewCuts_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("files");
        QTest::addColumn<QString>("preview");
        QTest::newRow("short") << "Hello" << false << "Hello";
        QTest::newRow("exactly 50") << QString(50, u'a') << false << QString(50, u'a');
        // The limit is 50 characters and the dots come on top of it: 51 characters become 50 and
        // three dots, 53 in all, while exactly 50 stay whole.
        QTest::newRow("51") << QString(51, u'a') << false << QString(50, u'a') + "...";
        // With no text to show, attached files decide between the two fallback words.
        QTest::newRow("files only") << "" << true << "Attachment";
        QTest::newRow("nothing") << "" << false << "Message";
    }
    void replyPreviewCuts()
    {
        QFETCH(QString, body);
        QFETCH(bool, files);
        QFETCH(QString, preview);
        QCOMPARE(ChatReplyBar::previewOf(body, files), preview);
    }

    // Calls are selected only alone; only calls selected offers no forward; a mixed forward hands
    // only the ordinary messages to the picker and leaves selection mode.
    void selectionWithCallMessages()
    {
        ActionsFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
        f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("Text one"), start);
        StandChatWorld::Message &call = f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("Call"), start.addSecs(60));
        call.type = QStringLiteral("video_call");
        f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Text two"), start.addSecs(120));
        f.chatId = chat.id;
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_COMPARE(view.state().messages.size(), 3);
        ChatMessageActions &a = f.actions();

        a.enterMessageSelection(f.loaded("Call"));
        QVERIFY(a.isSelectionMode());
        QVERIFY(!view.header()->isVisible());
        QVERIFY(a.selectionBar()->isVisible());
        QVERIFY(a.selectionIsCallOnly());
        QVERIFY(!a.selectionToolbar()->forwardPill());
        // Choosing an ordinary message while a call is selected drops the call and starts over
        // with the new message, which also brings the forward button back.
        a.toggleMessageSelection(f.loaded("Text one"));
        QCOMPARE(a.selection().selectedItems(), QList<qint64>{f.loaded("Text one").id});
        QVERIFY(a.selectionToolbar()->forwardPill());
        // The other way round the call gives way: toggling it while an ordinary message is
        // selected changes nothing.
        a.toggleMessageSelection(f.loaded("Call"));
        QCOMPARE(a.selection().selectedItems(), QList<qint64>{f.loaded("Text one").id});
        a.toggleMessageSelection(f.loaded("Text two"));
        QCOMPARE(a.selectedMessages().size(), 2);
        // The history shows the marks: the call has no circle while others are selected.
        HistoryListWidget *list = view.historyList();
        const int callRow = list->indexOfKey(MessageBubble::anchorKeyFor(f.loaded("Call")));
        // An empty mark means no circle at all, which differs from a circle that is not ticked;
        // the selected row below has the value true.
        QVERIFY(!list->itemAt(callRow)->selectionMark());
        QCOMPARE(list->itemAt(list->indexOfKey(MessageBubble::anchorKeyFor(f.loaded("Text two"))))->selectionMark(), std::optional<bool>(true));

        QTest::mouseClick(a.selectionToolbar()->forwardPill(), Qt::LeftButton);
        // The mode ends with the click itself, and the header comes back in place of the selection
        // bar.
        QVERIFY(!a.isSelectionMode());
        QVERIFY(view.header()->isVisible());
        QCOMPARE(f.forward.opened.size(), 1);
        QCOMPARE(f.forward.opened.first().size(), 2);
        QCOMPARE(f.forward.opened.first().at(0).body, QStringLiteral("Text one"));
        QCOMPARE(f.forward.opened.first().at(1).body, QStringLiteral("Text two"));

        // Forwarding one call message does nothing; removing the last selected leaves the mode.
        launchGuarded(a.forwardMessage(f.loaded("Call")), QStringLiteral("test"));
        // Still the single opening from the selection above; the call never reached the picker.
        QCOMPARE(f.forward.opened.size(), 1);
        a.enterMessageSelection(f.loaded("Text one"));
        a.toggleMessageSelection(f.loaded("Text one"));
        QVERIFY(!a.isSelectionMode());
    }

    // Three selected messages ask once: one dialog for the three, cancelling it deletes none of
    // them, and one answer deletes them all with one toast.
    void deletingThreeSelectedAsksOnce()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"me:A", "me:B", "me:C", "D"});
        // The messages are picked out of chat order, and the first toggle also enters selection
        // mode, as no separate call does so.
        const auto selectABC = [&] {
            for (const char *body : {"C", "A", "B"})
                view.messageActions().toggleMessageSelection(f.loaded(QString::fromLatin1(body)));
        };
        selectABC();
        QCOMPARE(f.actions().selection().selectedCount(), 3);
        QTest::mouseClick(f.actions().selectionToolbar()->deletePill(), Qt::LeftButton);
        // Selection mode ends when the button is pressed, not when the dialog is answered. That is
        // why the three have to be selected again after cancelling.
        QVERIFY(!f.actions().isSelectionMode());
        QTRY_COMPARE(f.openDialogs(), 1);
        // Gives a second or third dialog time to appear before counting again; the wait above
        // would already be content with the first one.
        f.settled();
        QCOMPARE(f.openDialogs(), 1);
        f.click(QStringLiteral("deleteCancel"));
        QTRY_COMPARE(f.openDialogs(), 0);
        QCOMPARE(view.state().messages.size(), 4);

        selectABC();
        QTest::mouseClick(f.actions().selectionToolbar()->deletePill(), Qt::LeftButton);
        QTRY_COMPARE(f.openDialogs(), 1);
        f.click(QStringLiteral("deleteForMe"));
        QTRY_COMPARE(view.state().messages.size(), 1);
        QCOMPARE(view.state().messages.first().body, QStringLiteral("D"));
        // There may be no toast at some moment of the polling, so the pointer is tested before its
        // message is read.
        QTRY_COMPARE(SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(), QStringLiteral("3 messages deleted"));
    }

    // A tap on a reply quote brings the quoted row itself into view, whatever the heights of the
    // rows between; a jump with highlight tints it for 2 s, and a second jump keeps its own 2 s.
    void jumpBringsTheRowIntoViewWithHighlight()
    {
        ActionsFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        const qint64 quotedId = f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("The quoted one"), start).id;
        // Eight of the 40 rows (0, 5, up to 35) have twelve lines and the others have one.
        for (int i = 0; i < 40; ++i) {
            // Rows of very different heights: a proportional guess would land elsewhere.
            const QString body = i % 5 == 0 ? QStringLiteral("line\n").repeated(11) + QStringLiteral("line") : QStringLiteral("short %1").arg(i);
            f.server.world().chats().addMessage(chat, i % 2 ? ChatViewFixture::kMe : ChatViewFixture::kPeer, body, start.addSecs(60 * (i + 1)));
        }
        // At 1230 seconds it falls between the filler rows at 1200 and 1260, so it lands in the
        // middle of the chat although it is added last.
        const qint64 otherId = f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Other"), start.addSecs(60 * 20 + 30)).id;
        StandChatWorld::Message &reply = f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("Answer"), start.addSecs(3000));
        reply.replyToId = quotedId;
        const qint64 replyId = reply.id;
        f.chatId = chat.id;
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        HistoryListWidget *list = view.historyList();
        QTRY_VERIFY(list->isAtBottom());
        const int quotedRow = list->indexOfKey(QStringLiteral("m:%1").arg(quotedId));
        // The quoted row starts out above the viewport, so bringing it into view takes a real
        // scroll.
        QVERIFY(list->rowRect(quotedRow)->bottom() < 0);

        auto *bubble = dynamic_cast<MessageBubble *>(list->itemAt(list->indexOfKey(QStringLiteral("m:%1").arg(replyId))));
        QVERIFY(bubble);
        bubble->activate(HistoryHit(HistoryHit::Kind::ReplyQuote));
        QTRY_VERIFY(list->rowRect(quotedRow)->top() >= 0 && list->rowRect(quotedRow)->bottom() <= list->viewport()->height());
        // Following a quote only scrolls; the tint belongs to jumps that ask for it.
        QVERIFY(list->highlightedKey().isEmpty());

        f.actions().scrollToMessageId(otherId, true);
        QCOMPARE(list->highlightedKey(), QStringLiteral("m:%1").arg(otherId));
        // The tint is recorded twice, as a key in the list and as an id in the view's state, and
        // the two have to agree.
        QCOMPARE(view.state().highlightedMessageId, std::optional<qint64>(otherId));
        // Time is moved by hand. The second jump comes at 1500 ms; at 2100 the first jump's 2000
        // are over but the second has used only 600; the last step to 3500 completes the second's
        // 2000. A timer left over from the first jump would clear the tint too early.
        f.sandbox.clock().advance(1500);
        f.actions().scrollToMessageId(quotedId, true);
        f.sandbox.clock().advance(600); // the first jump's 2 s are over, the second's are not
        QCOMPARE(list->highlightedKey(), QStringLiteral("m:%1").arg(quotedId));
        f.sandbox.clock().advance(1400);
        QVERIFY(list->highlightedKey().isEmpty());
        QVERIFY(!view.state().highlightedMessageId);
        QTRY_VERIFY(list->rowRect(quotedRow)->top() >= 0);

        // A message that is not loaded: nothing moves, nothing is tinted.
        const int before = list->verticalScrollBar()->value();
        f.actions().scrollToMessageId(999999, true);
        QVERIFY(list->highlightedKey().isEmpty());
        QCOMPARE(list->verticalScrollBar()->value(), before);
    }

    // The composer's emoji button opens the popup above it; picks go to the end of the field, in
    // order, whatever the caret, and backspace takes the last emoji whole.
    void emojiButtonFillsTheField()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"Hi"});
        view.messageField()->setPlainText(QStringLiteral("Hey "));
        QTextCursor start = view.messageField()->textCursor();
        // The caret is put in front of the text on purpose: an emoji inserted at the caret would
        // come before "Hey ".
        start.setPosition(0);
        view.messageField()->setTextCursor(start);
        QTest::mouseClick(view.composerPill()->emojiButton(), Qt::LeftButton);
        auto *popup = qobject_cast<DesktopEmojiPickerPopup *>(RootNavigator::top(&f.window));
        QVERIFY(popup);
        const QRect button(view.composerPill()->emojiButton()->mapTo(&f.window, QPoint(0, 0)), view.composerPill()->emojiButton()->size());
        // QRect::bottom() is the last row inside the rectangle, so the edge is one further. The
        // panel therefore ends exactly 8 pixels above the button.
        QCOMPARE(popup->panelGeometry().bottom() + 1, button.top() - 8);
        EmojiPickerWidget *picker = popup->picker();
        picker->setCategory(EmojiCategory::Animals);
        for (int i : {0, 1, 2})
            QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, picker->grid()->cellRect(i).center());
        // The expected emoji are read from the grid itself, so the test does not depend on which
        // ones the category starts with.
        const QStringList animals = picker->grid()->emoji().mid(0, 3);
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("Hey ") + animals.join(QString()));
        QTest::mouseClick(picker->backspaceButton(), Qt::LeftButton);
        // An emoji can take several UTF-16 units, so removing a single unit would leave a broken
        // character and fail here.
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("Hey ") + animals.mid(0, 2).join(QString()));
        // Neither picking nor deleting closes the popup, so several emoji can be entered in a row.
        QVERIFY(!popup->isClosed());
    }

    void chatLooks_data()
    {
        addThemeRows();
    }
    // The reply bar, the selection bar in place of the header and a tinted jump target, for the eye.
    void chatLooks()
    {
        const ThemeRow theme = useThemeRow();
        ActionsFixture f;
        ChatView &view = f.openWith({"Morning! Are we still on for today?", "me:Yes, see you at noon", "Great", "me:Bring the slides please"});
        launchGuarded(f.actions().pinMessage(f.loaded("Yes, see you at noon"), true), QStringLiteral("test"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message pinned"));
        // Keeps the toast out of the pictures that follow.
        SnackbarHelper::removeCurrent();
        f.actions().setReply(f.loaded("Morning! Are we still on for today?"));
        QTest::keyClicks(view.messageField(), QStringLiteral("Yes, at the cafe"));
        f.settled();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_reply_bar")));
        view.messageField()->clear();
        f.actions().clearReply();
        // The callback is empty: this dialog is only for the picture and changes no message.
        CentredModal *edit = MessageContextMenu::showEditDialog(&f.window, QStringLiteral("Bring the slides please"), [](const QString &) {});
        auto *editField = edit->findChild<QPlainTextEdit *>(QStringLiteral("editMessageField"));
        // Shift with Return breaks the line inside the field, so the picture shows an edit of more
        // than one line.
        QTest::keyClick(editField, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editField, QStringLiteral("and the handouts"));
        f.settled();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("edit_message_dialog")));
        edit->dismiss();
        // The dialog must be closed before the next picture is prepared.
        QTRY_COMPARE(f.openDialogs(), 0);
        launchGuarded(f.actions().pinMessage(f.loaded("Yes, see you at noon"), false), QStringLiteral("test"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Message unpinned"));
        f.actions().enterMessageSelection(f.loaded("Great"));
        f.actions().toggleMessageSelection(f.loaded("Bring the slides please"));
        f.settled();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_selection")));
        // The selection is ended first and the empty selection then applied, so that the next
        // picture shows neither marks nor selection bar.
        f.actions().selection().exitSelectionMode();
        f.actions().applyMessageSelection({});
        // The tint is set on the list directly, because a chat this short fits on screen and a
        // jump would not tint anything.
        view.historyList()->setHighlightedKey(MessageBubble::anchorKeyFor(f.loaded("Great")));
        f.settled();
        QVERIFY(!saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_jump_highlight"))).isNull());
        launchGuarded(f.actions().deleteMessage(f.loaded("Bring the slides please")), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        f.settled();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("delete_message_dialog")));
        // The dialog is only needed for its picture; cancelling keeps the message and lets the
        // test end with no dialog open.
        f.click(QStringLiteral("deleteCancel"));
        QTRY_COMPARE(f.openDialogs(), 0);
    }

    // A chat that fits on screen does not move or tint on a jump.
    void jumpInAListThatFitsDoesNothing()
    {
        ActionsFixture f;
        ChatView &view = f.openWith({"Only", "me:Two"});
        // Asks for the tint explicitly, so an untinted list shows that a fitting chat overrides
        // the request.
        f.actions().scrollToMessageId(f.loaded("Only").id, true);
        QVERIFY(view.historyList()->highlightedKey().isEmpty());
    }
};

CORVESSA_TEST(ChatMessageActionsTest)

#include "tst_chat_message_actions.moc"
