#include "../chat_view/chat_view_fixture.h"
#include "data/chat_session.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/ui/message_actions/chat_message_actions.h"
#include "features/search/ui/forward_message_screen.h"
#include "features/search/ui/picker_list_page.h"
#include "features/search/ui/share_to_chats_page.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/snackbar_helper.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace {

// A one-to-one chat of Ada's with Chidi holding the messages to forward, Ada's chats with Ben
// and in a fresh group as targets, and the forward picker over the program's send road.
struct ForwardFixture : ChatViewFixture {
    // Prepares the server's chats and opens no picker, so a test can still set a fault, hide a
    // chat or add messages before the lists are loaded.
    ForwardFixture()
    {
        StandChatWorld &chats = server.world().chats();
        source = &emptyConversation(kPeer);
        withBen = &emptyConversation(2);
        // Both in Ada's list of chats, whatever the seeding made of them.
        for (StandChatWorld::Chat *chat : {source, withBen})
            chat->state[kMe] = StandChatWorld::MemberState{};
        // A fresh group has no messages, which the exact counts asked of settledIn() and of
        // trip->messages rely on.
        trip = &chats.createGroup(kMe, QStringLiteral("Trip planners"), QStringLiteral("group"), QString(), {kMe, 2, 3});
    }

    // Opens the source chat holding `bodies` and waits for its load.
    void openSource(const QStringList &bodies)
    {
        // Puts the texts a minute apart and all in the past: three bodies start 180 s ago and land
        // at -180, -120 and -60 s, so order by time equals order in the list.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-60 * bodies.size());
        for (int i = 0; i < bodies.size(); ++i)
            server.world().chats().addMessage(*source, kPeer, bodies.at(i), start.addSecs(60 * i));
        // The messages are on the server before the view opens, so its first load already brings
        // them.
        ChatView &v = open(*source, kPeer);
        // QVERIFY leaves just this helper: on a timeout the test is marked as failed, but its body
        // runs on.
        QVERIFY(QTest::qWaitFor([&v] { return !v.state().isLoading && !v.state().peerProfileLoading; }, 5000));
    }

    // Looks the texts up in the open view, so openSource() has to come first. The outer loop runs
    // over `bodies`, so the result has their order, whatever the view's order is; a text not found
    // is skipped, and a text held by two messages gives both.
    [[nodiscard]] QList<Message> loaded(const QStringList &bodies) const
    {
        QList<Message> found;
        for (const QString &body : bodies)
            for (const Message &m : view->state().messages)
                if (m.body == body)
                    found.append(m);
        return found;
    }

    // The lambdas hold references to the container and to the fixture itself, so the fixture must
    // outlive the pickers built from them. Providers are read when a lambda is called, not here,
    // so a change of network or of hidden chats made later is still seen.
    ForwardMessageScreen::Deps pickerDeps()
    {
        ProviderContainer &c = container;
        return {.clock = sandbox.clock(),
                .lists = {.conversations = [&c] { return c.read(chatRepositoryProvider).getConversations(); },
                          .groups = [&c] { return c.read(chatRepositoryProvider).getGroups(); },
                          .hiddenConversationIds = [&c] { return c.read(hiddenChatServiceProvider).hiddenConversationIds(); }},
                .sender = [&c]() -> ChatSender * { return &c.read(chatSessionProvider).sender(); },
                .isOnline = [&c] { return c.read(connectivityProvider).isOnline(); },
                .createTextStatus = [this](QString text) -> QCoro::Task<> {
                    // Recorded before the failure is decided, so a refused try is in the list as
                    // well.
                    statusPosts.append(text);
                    // Thrown inside the coroutine, so the exception travels in the task and comes
                    // out where that is awaited, not at the call.
                    if (statusFails)
                        throw CorvessaException(QStringLiteral("Failed to create text status: 500"));
                    co_return;
                }};
    }

    // Borrows the lists and the sender from pickerDeps(), so the share pages show the same chats
    // and send through the same session as the forward picker.
    ShareToChatsPage::Deps shareDeps()
    {
        const ForwardMessageScreen::Deps forward = pickerDeps();
        return {.clock = sandbox.clock(), .lists = forward.lists, .sender = forward.sender};
    }

    // Each call creates another screen as a child of the window and points `screen` at it. An
    // earlier screen is not deleted here, so a test that opens two keeps its first reference apart
    // from the second.
    ForwardMessageScreen &picker(const QList<Message> &messages)
    {
        screen = new ForwardMessageScreen(pickerDeps(), messages, false, &window);
        screen->resize(560, 600);
        screen->show();
        // A page's message() is the text shown in place of rows, so both being empty means both
        // lists have rows. A timeout just warns and still returns the screen; a missing row is
        // then reported by tick().
        if (!QTest::qWaitFor([this] { return screen->chatsPage()->message().isEmpty() && screen->groupsPage()->message().isEmpty(); }, 5000))
            qWarning("the picker's lists did not load");
        return *screen;
    }

    // Ticks the row titled `title` of a list page.
    static void tick(PickerListPage *page, const QString &title)
    {
        // Looks among the rows now shown, so a search text that hides the row makes this fail.
        // Activating a row toggles it: a second call for the same title unticks it. QFAIL ends
        // this helper, not the calling test.
        const QList<PickerRow> &rows = page->list()->rowModel().rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).title == title) {
                // Returns at once, so one row is toggled even if two share a title, and `rows` is
                // not read again after the activation may have changed the model.
                page->list()->activate(i);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no row ") + title));
    }

    // Picks the forward requests out of the server's log in the order they arrived, refused ones
    // included, so its size counts tries and not deliveries.
    [[nodiscard]] QList<StandRequest> forwards() const
    {
        QList<StandRequest> found;
        for (const StandRequest &r : server.requests())
            if (r.method == u"POST" && r.path.endsWith(QLatin1String("/forward")))
                found.append(r);
        return found;
    }

    // "<message id> to <type> <id>" per forward request, in arrival order.
    [[nodiscard]] QStringList forwardLog() const
    {
        QStringList log;
        for (const StandRequest &r : forwards()) {
            // Counts sections from the end: in a path ending in /57/forward, section -1 is
            // "forward" and section -2 is "57".
            const QString messageId = r.path.section(u'/', -2, -2);
            // A request with two targets would give two lines here, so use forwards() to count
            // requests.
            for (const QJsonValue &t : r.json().value(QStringLiteral("targets")).toArray())
                log.append(QStringLiteral("%1 to %2 %3").arg(messageId, t[QStringLiteral("type")].toString()).arg(t[QStringLiteral("id")].toInteger()));
        }
        return log;
    }

    // True when the session's window of the chat holds exactly `count` messages and each has an id
    // above 0, as the service's copies do. The count alone could be reached while a copy is still
    // on its way, so tests poll this with QTRY_VERIFY.
    [[nodiscard]] bool settledIn(ChatRef chat, int count)
    {
        const QList<Message> shown = container.read(chatSessionProvider).messages().window(chat);
        return shown.size() == count && std::ranges::all_of(shown, [](const Message &m) { return m.id > 0; });
    }

    // These three point into the server's world, which owns the chats; the fixture does not delete
    // them.
    StandChatWorld::Chat *source = nullptr;
    StandChatWorld::Chat *withBen = nullptr;
    StandChatWorld::Chat *trip = nullptr;
    // Becomes null by itself when the window or the closing picker deletes the screen.
    QPointer<ForwardMessageScreen> screen;
    QStringList statusPosts;
    // Read at the moment of posting, so a test can switch it between two presses of the same
    // picker.
    bool statusFails = false;
};

// Takes the name from the server's world, so titles to tick follow the seeded users. The id 2 has
// to stay the one used for withBen in the constructor.
QString benName(ForwardFixture &f)
{
    return f.server.world().userById(2)->name;
}

} // namespace

// Each test that opens a picker builds its own ForwardFixture, so counts of requests and messages
// start from a fresh server and do not depend on the order of the tests.
class ForwardPickerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and data row; a toast left standing could
    // otherwise be read by the next test's shownToast().
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // Nothing ticked: the button is off; ticking and unticking the same row turns it off again.
    // Offline, a press sends nothing and keeps the choice.
    void buttonAndOffline()
    {
        ForwardFixture f;
        f.openSource({"Hello there"});
        ForwardMessageScreen &p = f.picker(f.loaded({"Hello there"}));
        QVERIFY(!p.forwardButton()->isEnabled());
        ForwardFixture::tick(p.chatsPage(), benName(f));
        QVERIFY(p.forwardButton()->isEnabled());
        ForwardFixture::tick(p.chatsPage(), benName(f));
        QVERIFY(!p.forwardButton()->isEnabled());
        // The third toggle, after on and off, leaves Ben's chat ticked when the connection goes.
        ForwardFixture::tick(p.chatsPage(), benName(f));
        f.network.change({ConnectionKind::None});
        // The press has to wait until the provider reports offline, or it could still take the
        // online way.
        QTRY_VERIFY(!f.container.read(connectivityProvider).isOnline());
        p.forwardButton()->click();
        // Compared without waiting: the offline check answers within the click itself.
        QCOMPARE(shownToast(), QStringLiteral("Cannot forward message while offline. Please check your connection and try again."));
        QVERIFY(f.forwards().isEmpty());
        QCOMPARE(p.selection().conversationIds, QList<qint64>{f.withBen->id});
    }

    // Three messages to a chat and a group: each goes to each chosen chat in its own request, in
    // the order of the messages, and both chats show the service's copies.
    void threeMessagesToTwoChats()
    {
        ForwardFixture f;
        f.openSource({"One", "Two", "Three"});
        const QList<Message> messages = f.loaded({"One", "Two", "Three"});
        ForwardMessageScreen &p = f.picker(messages);
        // The spy has to listen before the press, or an early done() would be missed.
        QSignalSpy done(&p, &ForwardMessageScreen::done);
        ForwardFixture::tick(p.chatsPage(), benName(f));
        ForwardFixture::tick(p.groupsPage(), QStringLiteral("Trip planners"));
        p.forwardButton()->click();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(shownToast(), QStringLiteral("3 messages forwarded to 2 recipients"));
        QStringList expected;
        for (const Message &m : messages)
            expected << QStringLiteral("%1 to conversation %2").arg(m.id).arg(f.withBen->id) << QStringLiteral("%1 to group %2").arg(m.id).arg(f.trip->id);
        // Six lines are expected, three messages times two chats. Comparing as sets finds a
        // missing or foreign line in any order but hides a repeated one; the filtered comparisons
        // below are of lists, so they also catch repeats and a wrong order within a chat.
        QStringList log = f.forwardLog();
        // The two chats go side by side; each one in the messages' order.
        QCOMPARE(QSet<QString>(log.begin(), log.end()), QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(log.filter(QStringLiteral("conversation")), expected.filter(QStringLiteral("conversation")));
        QCOMPARE(log.filter(QStringLiteral("group")), expected.filter(QStringLiteral("group")));
        // Polled, because the session's window may take in the service's copies later than done()
        // is emitted.
        QTRY_VERIFY(f.settledIn(ChatRef::conversation(f.withBen->id), 3));
        QTRY_VERIFY(f.settledIn(ChatRef::group(f.trip->id), 3));
        QCOMPARE(f.withBen->messages.last().body, QStringLiteral("Three"));
    }

    // The second of three refused: the picker stays open with the chat still ticked, and the next
    // press sends only the second and third, the refused copy again in place.
    void retryAfterAPartialFailureSendsOnlyWhatDidNotGo()
    {
        ForwardFixture f;
        f.openSource({"One", "Two", "Three"});
        const QList<Message> messages = f.loaded({"One", "Two", "Three"});
        // Lets one post to Ben's chat through (skip = 1) and answers the next with 404. The fault
        // is not taken away before the second press, which succeeds, so it strikes a single
        // request.
        StandMessagePosts::Fault fault;
        fault.status = 404;
        fault.message = QStringLiteral("Message not found.");
        fault.skip = 1;
        f.server.world().messagePosts.setFault(StandChatWorld::Kind::Conversation, f.withBen->id, fault);
        ForwardMessageScreen &p = f.picker(messages);
        QSignalSpy done(&p, &ForwardMessageScreen::done);
        ForwardFixture::tick(p.chatsPage(), benName(f));
        p.forwardButton()->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Message not found. It may have been deleted."));
        QVERIFY(!p.isForwarding());
        QCOMPARE(done.size(), 0);
        QCOMPARE(p.selection().conversationIds, QList<qint64>{f.withBen->id});
        // "One" went and "Two" was refused, and that ends the run: "Three" is not tried, since it
        // would otherwise stand in the chat ahead of "Two".
        QCOMPARE(f.forwards().size(), 2);
        // The refused copy shows failed in the chat, once.
        const ChatRef ben = ChatRef::conversation(f.withBen->id);
        // Two entries: the delivered "One" and the refused "Two". "Three" has no copy in the chat
        // yet.
        QTRY_COMPARE(f.container.read(chatSessionProvider).messages().window(ben).size(), 2);

        // Clears the failure toast, so the text compared after the retry can come from the second
        // press alone.
        SnackbarHelper::removeCurrent();
        p.forwardButton()->click();
        QTRY_COMPARE(done.size(), 1);
        // The toast counts the whole choice, all three messages, although this press sent just
        // two.
        QCOMPARE(shownToast(), QStringLiteral("3 messages forwarded to 1 recipient"));
        const QStringList log = f.forwardLog();
        // mid(2) drops the two requests of the first press. The rest must equal exactly "Two" and
        // "Three", which proves "One" was not sent again.
        QCOMPARE(log.mid(2), (QStringList{QStringLiteral("%1 to conversation %2").arg(messages.at(1).id).arg(f.withBen->id),
                                          QStringLiteral("%1 to conversation %2").arg(messages.at(2).id).arg(f.withBen->id)}));
        // Three and not four: the retried copy took the place of the failed one instead of being
        // added beside it.
        QTRY_VERIFY(f.settledIn(ben, 3));
        QCOMPARE(f.withBen->messages.size(), 3);
    }

    // Two chats, the service refusing one: the one that got the message is unticked and told.
    void partialFailureUnticksTheChatsThatGotEverything()
    {
        ForwardFixture f;
        f.openSource({"Hello there"});
        StandMessagePosts::Fault fault;
        fault.status = 403;
        fault.message = QStringLiteral("You cannot forward to that chat.");
        f.server.world().messagePosts.setFault(StandChatWorld::Kind::Group, f.trip->id, fault);
        ForwardMessageScreen &p = f.picker(f.loaded({"Hello there"}));
        ForwardFixture::tick(p.chatsPage(), benName(f));
        ForwardFixture::tick(p.groupsPage(), QStringLiteral("Trip planners"));
        p.forwardButton()->click();
        // The prefix counts chats, not messages, and the reason after it is that of the chat that
        // failed.
        QTRY_COMPARE(shownToast(), QStringLiteral("Sent to 1 of 2. You do not have permission to forward this message."));
        QVERIFY(p.selection().conversationIds.isEmpty());
        QCOMPARE(p.selection().groupIds, QList<qint64>{f.trip->id});
        // The row is looked at as well as the selection, because the tick on screen has to follow
        // when the picker unticks a chat by itself.
        for (const PickerRow &row : p.chatsPage()->list()->rowModel().rows())
            if (row.title == benName(f))
                QCOMPARE(row.checked, std::optional<bool>(false));
    }

    // The Saved Messages row: picked by the flag when the list has the chat, else looked up, and
    // without one the forward fails before any request.
    void savedMessages()
    {
        ForwardFixture f;
        f.openSource({"Note to self"});
        ForwardMessageScreen &p = f.picker(f.loaded({"Note to self"}));
        // Ada has no chat with herself yet, but the row is offered all the same, and first.
        QCOMPARE(p.chatsPage()->list()->rowModel().rows().first().title, QStringLiteral("Saved Messages (You)"));
        p.searchField()->setText(QStringLiteral("sav"));
        QCOMPARE(p.chatsPage()->list()->rowModel().rows().first().title, QStringLiteral("Saved Messages (You)"));
        p.searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(p.chatsPage()->message(), QStringLiteral("No matching conversations"));
        p.searchField()->clear();
        ForwardFixture::tick(p.chatsPage(), QStringLiteral("Saved Messages (You)"));
        // There is no conversation id to choose at this point, so the choice is held as a flag.
        QVERIFY(p.selection().savedMessages);
        p.forwardButton()->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Failed to forward message"));
        QVERIFY(f.forwards().isEmpty());

        // With the chat of one's own in the list, it is the first row and the forward goes there.
        StandChatWorld::Chat &own = f.server.world().chats().conversationBetween(ChatViewFixture::kMe, ChatViewFixture::kMe);
        // A second picker is needed: the first one loaded its lists before this chat existed and
        // does not load them again.
        ForwardMessageScreen &again = f.picker(f.loaded({"Note to self"}));
        const QList<PickerRow> rows = again.chatsPage()->list()->rowModel().rows();
        QCOMPARE(rows.first().title, QStringLiteral("Saved Messages (You)"));
        // Exactly one such row: the real chat takes the place of the stand-alone row and is not
        // listed a second time under it.
        QCOMPARE(std::count_if(rows.begin(), rows.end(), [](const PickerRow &r) { return r.title == u"Saved Messages (You)"; }), 1);
        ForwardFixture::tick(again.chatsPage(), QStringLiteral("Saved Messages (You)"));
        // Even with the chat in the list, ticking the row chooses no conversation id; the log
        // below shows that own.id is found when the forward is made.
        QVERIFY(again.selection().conversationIds.isEmpty());
        again.forwardButton()->click();
        QTRY_COMPARE(f.forwardLog(), QStringList{QStringLiteral("%1 to conversation %2").arg(f.loaded({"Note to self"}).first().id).arg(own.id)});
    }

    // Typing and ticking filter the lists of this opening: the service is asked once; a locked
    // chat is never listed and the phone number finds a chat.
    void listsLoadOnceAndFilterLocally()
    {
        ForwardFixture f;
        f.openSource({"Hello there"});
        // Awaited before the picker opens, since the hidden ids are read while its lists load.
        await(f.container.read(hiddenChatServiceProvider).hideConversation(f.withBen->id));
        // Taken as a base because opening the source chat may already have asked for the
        // conversations; what counts is the one request more.
        const qsizetype before = f.requests("GET", "/conversations").size();
        ForwardMessageScreen &p = f.picker(f.loaded({"Hello there"}));
        QCOMPARE(f.requests("GET", "/conversations").size(), before + 1);
        QStringList titles;
        for (const PickerRow &r : p.chatsPage()->list()->rowModel().rows())
            titles.append(r.title);
        QVERIFY(!titles.contains(benName(f)));
        const QString chidi = f.server.world().userById(ChatViewFixture::kPeer)->name;
        QVERIFY(titles.contains(chidi));
        const qsizetype everyone = p.chatsPage()->list()->rowModel().rows().size();
        const QString phone = f.server.world().userById(ChatViewFixture::kPeer)->phone;
        // Typed key by key, so the filter runs on each partial text. Other phones may share the
        // first four characters, hence the check for fewer rows than before and not for exactly
        // one.
        QTest::keyClicks(p.searchField(), phone.left(4));
        QStringList found;
        for (const PickerRow &r : p.chatsPage()->list()->rowModel().rows())
            found.append(r.title);
        QVERIFY(found.contains(chidi));
        QVERIFY(found.size() < everyone);
        ForwardFixture::tick(p.chatsPage(), chidi);
        // Replaces the phone search while Chidi is ticked, so the list is filtered anew with a
        // choice already made.
        p.searchField()->setText(QStringLiteral("trip"));
        ForwardFixture::tick(p.groupsPage(), QStringLiteral("Trip planners"));
        p.searchField()->setText(QStringLiteral("nothing like it"));
        QCOMPARE(p.groupsPage()->message(), QStringLiteral("No matching groups"));
        QCOMPARE(f.requests("GET", "/conversations").size(), before + 1);
        // An absolute count works here, unlike for the conversations: nothing asks for the groups
        // before the picker does.
        QCOMPARE(f.requests("GET", "/groups").size(), 1);
    }

    // The rows fix the order and the spelling of the matches as well as the texts.
    void failureToasts_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("toast");
        QTest::newRow("not found") << "Failed to forward message: HTTP 404: Gone" << "Message not found. It may have been deleted.";
        // Contains both "Connection" and "404"; the connection text has to win, so it must be
        // tested before the status code.
        QTest::newRow("connection and 404") << "Connection refused (404)" << "No internet connection. Please try again when online.";
        QTest::newRow("socket") << "SocketException: reset" << "No internet connection. Please try again when online.";
        QTest::newRow("forbidden") << "Failed to forward message: HTTP 403: No" << "You do not have permission to forward this message.";
        QTest::newRow("no recipients") << "No recipients selected" << "Failed to forward message";
        // With a small "c" this matches none of the known errors and falls through to the general
        // text.
        QTest::newRow("case matters") << "connection lost" << "Failed to forward message";
    }
    void failureToasts()
    {
        QFETCH(QString, error);
        QFETCH(QString, toast);
        QCOMPARE(ForwardMessageScreen::failureToast(error), toast);
    }

    // The status tab posts the first message's text; a message without one cannot be posted.
    void statusTab()
    {
        ForwardFixture f;
        f.openSource({"Sunset at the beach"});
        ForwardMessageScreen &p = f.picker(f.loaded({"Sunset at the beach"}));
        QSignalSpy done(&p, &ForwardMessageScreen::done);
        // Set after the picker was opened, which works because the fake reads the flag at each
        // post.
        f.statusFails = true;
        p.shareToStatusButton()->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Failed to share: Failed to create text status: 500"));
        QCOMPARE(done.size(), 0);
        // The button must come back after a failure, or the retry below could not be pressed.
        QVERIFY(p.shareToStatusButton()->isEnabled());
        f.statusFails = false;
        p.shareToStatusButton()->click();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(shownToast(), QStringLiteral("Shared to your status"));
        // Twice the same text: the failed try and the successful one, with no further post.
        QCOMPARE(f.statusPosts, (QStringList{"Sunset at the beach", "Sunset at the beach"}));

        // A copy of the loaded message with its text removed is enough to stand for a media
        // message.
        Message media = f.loaded({"Sunset at the beach"}).first();
        media.body.clear();
        ForwardMessageScreen &empty = f.picker({media});
        QVERIFY(!empty.shareToStatusButton()->isEnabled());
        QVERIFY(empty.statusPage()->findChild<QLabel *>(QStringLiteral("StatusPreview"))->text().contains(QStringLiteral("[Media message - cannot share to status]")));
    }

    // From the chat's own menu: the program's picker opens over the window, forwards to two chats,
    // and the stand-in's pushes bring both chats the copy.
    void forwardFromTheMessageMenu()
    {
        ForwardFixture f;
        f.openSource({"See you at six"});
        const Message original = f.loaded({"See you at six"}).first();
        // Starts the menu action without waiting for it, so the modal appears some time later and
        // has to be polled for. This picker gets the program's own dependencies, not those of
        // pickerDeps().
        launchGuarded(f.view->messageActions().forwardMessage(original), QStringLiteral("test"));
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        auto *p = CentredModal::topOf(&f.window)->findChild<ForwardMessageScreen *>();
        QVERIFY(p);
        // The wait that picker() does for the other tests has to be done by hand here.
        QTRY_VERIFY(p->chatsPage()->message().isEmpty() && p->groupsPage()->message().isEmpty());
        ForwardFixture::tick(p->chatsPage(), benName(f));
        ForwardFixture::tick(p->groupsPage(), QStringLiteral("Trip planners"));
        p->forwardButton()->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Message forwarded to 2 recipients"));
        // The modal closes by itself after the forward, and `p` may go with it, so `p` is not used
        // from here on.
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        ChatSession &session = f.container.read(chatSessionProvider);
        QTRY_VERIFY(f.settledIn(ChatRef::conversation(f.withBen->id), 1));
        QTRY_VERIFY(f.settledIn(ChatRef::group(f.trip->id), 1));
        // The stored copy carries the id of the message it was made from, which shows that it went
        // as a forward and not as a new text.
        QCOMPARE(f.withBen->messages.last().forwardedFromId, std::optional<qint64>(original.id));
        QCOMPARE(session.messages().window(ChatRef::group(f.trip->id)).first().body, QStringLiteral("See you at six"));
    }

    void looks_data() { addThemeRows(); }
    // Saves one picture per tab and compares none of them, so it fails just when a list does not
    // load or a row is missing.
    void looks()
    {
        const ThemeRow theme = themeRow();
        ForwardFixture f;
        f.openSource({"Are we still meeting at the station at six?"});
        // Created without a parent, unlike in picker(), because it is handed to the modal as its
        // content.
        auto *p = new ForwardMessageScreen(f.pickerDeps(), f.loaded({"Are we still meeting at the station at six?"}), theme.dark);
        CentredModal *modal = openDesktopCenterModal(&f.window, QStringLiteral("Forward message"), p, 560, 0.85);
        QTRY_VERIFY(p->chatsPage()->message().isEmpty() && p->groupsPage()->message().isEmpty());
        ForwardFixture::tick(p->chatsPage(), benName(f));
        // The first picture waits longer, so that the modal's opening can settle; the later ones,
        // taken with the modal already open, get by with 50 ms.
        QTest::qWait(350);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("forward_picker_chats")));
        p->tabs()->setCurrentIndex(1);
        ForwardFixture::tick(p->groupsPage(), QStringLiteral("Trip planners"));
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("forward_picker_groups")));
        p->tabs()->setCurrentIndex(2);
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("forward_picker_status")));
        modal->dismiss();
    }
};

// The share pickers: one text to several chats at once, through the send road.
class SharePickersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Keeps a toast of one share test from being read by the next.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // Two chats and a group: three sends at once, the page done only after all three.
    void sharesToEveryChosenChat()
    {
        ForwardFixture f;
        f.openSource({"Hi"});
        auto *page = new ShareTextToChatsScreen(f.shareDeps(), QStringLiteral("Look at this post https://corvessa.test/p/9"), QStringLiteral("Share"),
                                                QStringLiteral("Shared successfully"), false, &f.window);
        page->resize(600, 600);
        page->show();
        QSignalSpy shared(page, &ShareToChatsPage::shared);
        QTRY_VERIFY(page->chatsPage()->message().isEmpty() && page->groupsPage()->message().isEmpty());
        QVERIFY(!page->sendButton()->isEnabled());
        const QString chidi = f.server.world().userById(ChatViewFixture::kPeer)->name;
        ForwardFixture::tick(page->chatsPage(), benName(f));
        ForwardFixture::tick(page->chatsPage(), chidi);
        // The spaces around the word and the capitals must not matter: the group is still found,
        // while the chats page runs empty.
        page->searchField()->setText(QStringLiteral("  TRIP "));
        QCOMPARE(page->chatsPage()->message(), QStringLiteral("No chats found"));
        ForwardFixture::tick(page->groupsPage(), QStringLiteral("Trip planners"));
        page->sendButton()->click();
        QTRY_COMPARE(shared.size(), 1);
        QCOMPARE(shownToast(), QStringLiteral("Shared successfully"));
        const QList<StandMessagePosts::Post> posts = f.server.world().messagePosts.posts();
        // Checked without waiting, right after shared(): all three posts have arrived by then. The
        // two chats ticked before the search are among them, so hiding a ticked row does not drop
        // it.
        QCOMPARE(posts.size(), 3);
        QCOMPARE(f.withBen->messages.last().body, QStringLiteral("Look at this post https://corvessa.test/p/9"));
        QCOMPARE(f.trip->messages.last().body, QStringLiteral("Look at this post https://corvessa.test/p/9"));
        QTRY_VERIFY(f.settledIn(ChatRef::group(f.trip->id), 1));
    }

    // One refused: only that chat stays ticked, and the next press sends to it alone, once.
    void aRetrySendsOnlyToWhatFailed()
    {
        ForwardFixture f;
        f.openSource({"Hi"});
        // A refusal of the group alone. It is not cleared before the second press, which goes
        // through, so it strikes one post.
        StandMessagePosts::Fault fault;
        fault.status = 422;
        fault.message = QStringLiteral("This group takes no messages now.");
        f.server.world().messagePosts.setFault(StandChatWorld::Kind::Group, f.trip->id, fault);
        auto *page = new ShareGroupLinkScreen(f.shareDeps(), QStringLiteral("Join Trip planners: https://corvessa.test/g/abc"), false, &f.window);
        page->resize(600, 600);
        page->show();
        QSignalSpy shared(page, &ShareToChatsPage::shared);
        QTRY_VERIFY(page->chatsPage()->message().isEmpty() && page->groupsPage()->message().isEmpty());
        // The group-link page has no search field, and searchField() returns null for it.
        QVERIFY(!page->searchField());
        const QString chidi = f.server.world().userById(ChatViewFixture::kPeer)->name;
        ForwardFixture::tick(page->chatsPage(), benName(f));
        ForwardFixture::tick(page->chatsPage(), chidi);
        ForwardFixture::tick(page->groupsPage(), QStringLiteral("Trip planners"));
        page->sendButton()->click();
        // The share pages give just the count; the service's reason is not added, as the forward
        // picker does.
        QTRY_COMPARE(shownToast(), QStringLiteral("Sent to 2 of 3"));
        QCOMPARE(shared.size(), 0);
        QVERIFY(page->selectedConversationIds().isEmpty());
        QCOMPARE(page->selectedGroupIds(), QList<qint64>{f.trip->id});
        // The server's list of posts holds the refused one too: two delivered and one refused make
        // three.
        QCOMPARE(f.server.world().messagePosts.posts().size(), 3);

        page->sendButton()->click();
        QTRY_COMPARE(shared.size(), 1);
        QCOMPARE(shownToast(), QStringLiteral("Link shared successfully"));
        // One post more than before, and the line below shows that it went to the group.
        QCOMPARE(f.server.world().messagePosts.posts().size(), 4);
        QCOMPARE(f.server.world().messagePosts.posts().last().chatId, f.trip->id);
        // One message each on the server: Ben's chat was not sent to again, and the refused post
        // was not stored.
        QCOMPARE(f.withBen->messages.size(), 1);
        QCOMPARE(f.trip->messages.size(), 1);
        QTRY_VERIFY(f.settledIn(ChatRef::group(f.trip->id), 1));
    }

    // The group-link picker shows a group's initial even when it has a picture.
    void groupLinkShowsInitials()
    {
        ForwardFixture f;
        f.openSource({"Hi"});
        // Set before the pages are built, since they read the groups when they load.
        f.trip->avatarUrl = f.server.origin() + QStringLiteral("/storage/avatars/3.png");
        // Declared after the fixture and so destroyed before it, as the references held in
        // shareDeps() require.
        ShareGroupLinkScreen link(f.shareDeps(), QStringLiteral("Join"), false);
        QTRY_VERIFY(link.groupsPage()->message().isEmpty());
        ShareTextToChatsScreen text(f.shareDeps(), QStringLiteral("Post"), QStringLiteral("Share"), QStringLiteral("Shared successfully"), false);
        QTRY_VERIFY(text.groupsPage()->message().isEmpty());
        // Returns a copy of the row, or an empty row if the group is not listed. An empty row has
        // no picture either, so the check of the initial "T" is what proves the row was found.
        const auto tripRow = [](ShareToChatsPage &page) {
            for (const PickerRow &row : page.groupsPage()->list()->rowModel().rows())
                if (row.title == u"Trip planners")
                    return row;
            return PickerRow{};
        };
        QCOMPARE(tripRow(link).avatarUrl, std::nullopt);
        QCOMPARE(tripRow(link).initial, QStringLiteral("T"));
        QVERIFY(tripRow(text).avatarUrl.has_value());
    }

    void looks_data() { addThemeRows(); }
    void looks()
    {
        const ThemeRow theme = themeRow();
        ForwardFixture f;
        f.openSource({"Hi"});
        // The QPointer is what lets the end of the test see that the page was deleted.
        QPointer<ShareToChatsPage> page = new ShareTextToChatsScreen(f.shareDeps(), QStringLiteral("Post"), QStringLiteral("Share"),
                                                                     QStringLiteral("Shared successfully"), theme.dark);
        // The window and the page are passed as parameters and not captured: the lambda object is
        // gone after this statement while its coroutine still runs, and parameters are copied into
        // the coroutine's frame where captures are not.
        launchGuarded([](QWidget *window, ShareToChatsPage *p) -> QCoro::Task<> { (void)co_await ShareToChatsPage::push(window, p); }(&f.window, page.data()),
                      QStringLiteral("test"));
        QTRY_VERIFY(page->chatsPage()->message().isEmpty() && page->groupsPage()->message().isEmpty());
        ForwardFixture::tick(page->chatsPage(), benName(f));
        QTest::qWait(400);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("share_text_to_chats")));
        // Stands in for a press of the back button; the page must then be closed and deleted,
        // which clears the pointer polled below.
        Q_EMIT page->backRequested();
        QTRY_VERIFY(!page);
    }
};

// Both classes are registered for the shared test program. The .moc include has to follow them,
// because classes with Q_OBJECT defined in a .cpp need their generated code in the same file.
CORVESSA_TEST(ForwardPickerTest)
CORVESSA_TEST(SharePickersTest)
#include "tst_pickers.moc"
