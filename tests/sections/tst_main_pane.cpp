// The main pane's table of sections and selections, its keyed views and cross-fade, and the
// archived chats page over the stand-in.
#include "../chats/chat_fixture.h"
#include "core/providers/core_providers.h"
#include "core/theme/theme_service.h"
#include "data/chats/chat_repository.h"
#include "features/chats/archive/archived_conversations_provider.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/chats/ui/chat_pane_views.h"
#include "shell/archived_conversations_deps.h"
#include "shell/chat_main_pane.h"
#include "shell/section_screens.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_theme.h"

#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

namespace {

// Records what the pane asked for, so a test sees the arguments a chat view gets.
class RecordingViews final : public ChatPaneViews {
public:
    // One entry is added for each view built, so the size of these lists tells a test whether the
    // pane built a new view or kept the old one.
    QList<ConversationViewInputs> conversations;
    QList<GroupViewInputs> groups;
    QWidget *conversationView(const ConversationViewInputs &chat, bool dark, QWidget *parent) override
    {
        conversations.append(chat);
        return _standIn.conversationView(chat, dark, parent);
    }
    QWidget *groupView(const GroupViewInputs &chat, bool dark, QWidget *parent) override
    {
        groups.append(chat);
        return _standIn.groupView(chat, dark, parent);
    }
    // Recorded apart from the built views: a new scroll target for a chat already shown must
    // arrive here and leave the conversations list unchanged.
    void updateConversationView(QWidget *, const ConversationViewInputs &chat) override { updates.append(chat); }
    QList<ConversationViewInputs> updates;

private:
    StandInChatPaneViews _standIn;
};

// The peer's id is 100 more than the conversation's, for example 107 for conversation 7, so a
// mix-up of the two ids cannot pass unnoticed.
ConversationSummary conversation(qint64 id, const QString &name, bool saved = false)
{
    ConversationSummary c;
    c.id = id;
    c.otherUser.id = 100 + id;
    c.otherUser.name = name;
    c.isSavedMessages = saved;
    return c;
}

// Wraps a chat in a selection with no group and no scroll target, for the tests that care only
// about which chat is chosen.
ChatPaneSelection chosen(const ConversationSummary &chat)
{
    ChatPaneSelection selection;
    selection.conversation = chat;
    return selection;
}

GroupSummary group(qint64 id, const QString &name)
{
    GroupSummary g;
    g.id = id;
    g.name = name;
    return g;
}

// A bare window with the pane inside, no chat list and no server. The window is declared after the
// sandbox, sections and views, so it and the pane are destroyed before the objects the pane was
// built with.
struct PaneFixture {
    TestSandbox sandbox;
    TitledSectionScreens sections;
    RecordingViews views;
    QWidget window;
    ChatMainPane *pane = nullptr;
    PaneFixture()
    {
        window.resize(800, 600);
        pane = new ChatMainPane(sections, views, sandbox.prefs(), DesktopTheme::isDark(), &window);
        // The window has no layout, so the pane must be sized by hand.
        pane->resize(window.size());
        window.show();
    }
};

struct ArchivedFixture : ChatFixture {
    ArchivedFixture()
    {
        sandbox.install(container);
        container.overrideWithValue(chatRepositoryProvider, *repository);
        container.overrideWithValue(chatPaneViewsProvider, views);
        window.resize(1100, 640);
    }
    // Builds a new screen over the same container, so it may be called again once the earlier
    // screen has been deleted. A window that does not become active is only logged, and the test
    // goes on.
    ArchivedConversationsScreen &open()
    {
        screen = new ArchivedConversationsScreen(archivedConversationsDeps(container), &window);
        screen->resize(window.size());
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        return *screen;
    }
    void tap(int row)
    {
        DesktopChatListView *list = screen->listView();
        // The click goes to the viewport because that is where an item view receives its mouse
        // events, and visualRect is given in viewport coordinates. The row must exist and lie in
        // the visible part.
        const QRect box = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }
    // Declared before the container and the window, so the recorder outlives both the container
    // that was given it and the screen inside the window.
    RecordingViews views;
    ProviderContainer container;
    QWidget window;
    ArchivedConversationsScreen *screen = nullptr;
};

} // namespace

class MainPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableOfSections_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("selected"); // conversation 7 and group 31 selected
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("headline");
        QTest::newRow("settings") << "/settings" << true << "/settings" << "Settings";
        // A path below /settings shares the key "/settings", so moving between its sub-sections
        // does not change the pane's key. The last row shows that /world has no such rule.
        QTest::newRow("settings sub-section") << "/settings/x" << false << "/settings" << "Settings";
        QTest::newRow("channels, nothing selected") << "/channels" << false << "channel-placeholder" << "Select a channel to view";
        // In the channels section the key is made from the group's id, here channel-31, and the
        // headline is the group's name.
        QTest::newRow("channels with a group") << "/channels" << true << "channel-31" << "Book club";
        QTest::newRow("world") << "/world" << true << "/world" << "World";
        QTest::newRow("mail") << "/mail" << false << "/mail" << "Mail";
        QTest::newRow("ai") << "/ai" << false << "/ai" << "AI";
        QTest::newRow("calls") << "/calls" << false << "/calls" << "Calls";
        QTest::newRow("live") << "/live-broadcast" << false << "/live-broadcast" << "Live broadcast";
        QTest::newRow("status") << "/status" << false << "/status" << "Status";
        // Both a conversation and a group are selected, and the conversation decides the key:
        // conv-7, not group-31.
        QTest::newRow("chats, conversation wins") << "/chats" << true << "conv-7" << "Ama Owusu";
        QTest::newRow("chats, nothing") << "/chats" << false << "empty-chat-pane" << "Select a conversation to start chatting";
        // An unknown section falls back to the empty chat pane instead of failing.
        QTest::newRow("a section with no screen") << "/contacts" << false << "empty-chat-pane" << "Select a conversation to start chatting";
        QTest::newRow("world sub-path is no section") << "/world/5" << false << "empty-chat-pane" << "Select a conversation to start chatting";
    }
    void tableOfSections()
    {
        QFETCH(QString, section);
        QFETCH(bool, selected);
        QFETCH(QString, key);
        QFETCH(QString, headline);
        PaneFixture f;
        ChatPaneSelection selection;
        if (selected) {
            // In the channels section the screen keeps only the group.
            if (!section.startsWith(QLatin1String("/channels")))
                selection.conversation = conversation(7, QStringLiteral("Ama Owusu"));
            selection.group = group(31, QStringLiteral("Book club"));
        }
        // Key and headline are read straight after the call: both follow the choice at once and do
        // not wait for a cross-fade.
        f.pane->showContent(section, selection);
        QCOMPARE(f.pane->contentKey(), key);
        QCOMPARE(f.pane->headline(), headline);
    }

    void chatViewGetsItsArguments()
    {
        PaneFixture f;
        ChatPaneSelection selection;
        // The last argument marks the chat as saved messages. The view then gets the title "Saved
        // Messages" in place of the peer's name, while the peer itself is still passed along.
        selection.conversation = conversation(7, QStringLiteral("Ama Owusu"), true);
        selection.conversationScrollTarget = 55;
        QSignalSpy handled(f.pane, &ChatMainPane::conversationScrollHandled);
        f.pane->showContent(QStringLiteral("/chats"), selection);
        QCOMPARE(f.views.conversations.size(), 1);
        const ConversationViewInputs chat = f.views.conversations.first();
        QCOMPARE(chat.conversationId, 7);
        QCOMPARE(chat.title, QStringLiteral("Saved Messages"));
        QVERIFY(chat.savedMessages);
        QCOMPARE(chat.peer->name, QStringLiteral("Ama Owusu"));
        QCOMPARE(chat.scrollToMessageId, std::optional<qint64>(55));
        // Calls the callback as a chat view would once it has scrolled; the pane turns it into its
        // own signal.
        chat.onScrollTargetHandled();
        QCOMPARE(handled.size(), 1);
        QSignalSpy deleted(f.pane, &ChatMainPane::conversationDeleted);
        chat.onChatDeleted();
        QCOMPARE(deleted.size(), 1);
        // The callback takes no argument, so the conversation id in the signal is supplied by the
        // pane.
        QCOMPARE(deleted.first().first().toLongLong(), 7);
        // The same chat with a new target keeps its view and is handed the target.
        selection.conversationScrollTarget = 66;
        f.pane->showContent(QStringLiteral("/chats"), selection);
        // Still one view built, plus one update carrying target 66. Building a new view here would
        // lose the state of the open chat, such as its scroll position.
        QCOMPARE(f.views.conversations.size(), 1);
        QCOMPARE(f.views.updates.size(), 1);
        QCOMPARE(f.views.updates.first().scrollToMessageId, std::optional<qint64>(66));
    }

    // Inside the chat pane a new key fades over; the same key keeps its view; sections and
    // channels swap at once.
    void crossFadeByKey()
    {
        PaneFixture f;
        QVERIFY(!f.pane->isCrossFading());
        ChatPaneSelection first;
        first.conversation = conversation(1, QStringLiteral("Ama"));
        f.pane->showContent(QStringLiteral("/chats"), first);
        // The first chat already fades in, over the empty pane that was showing before.
        QVERIFY(f.pane->isCrossFading());
        QTRY_VERIFY(!f.pane->isCrossFading());
        QWidget *view = f.pane->currentView();
        // The same key again: the view must be the identical widget, and no fade may start.
        f.pane->showContent(QStringLiteral("/chats"), first);
        QCOMPARE(f.pane->currentView(), view);
        QVERIFY(!f.pane->isCrossFading());
        ChatPaneSelection second;
        second.conversation = conversation(2, QStringLiteral("Kofi"));
        f.pane->showContent(QStringLiteral("/chats"), second);
        QVERIFY(f.pane->isCrossFading());
        QVERIFY(f.pane->currentView() != view);
        // The fade to the second chat is still running here. Leaving the chat pane ends it at once
        // rather than letting it finish over the settings.
        f.pane->showContent(QStringLiteral("/settings"), second);
        QVERIFY(!f.pane->isCrossFading());

        // A group seen as a channel, then in the chats section, is a new view.
        ChatPaneSelection channel;
        channel.group = group(31, QStringLiteral("News"));
        f.pane->showContent(QStringLiteral("/channels"), channel);
        QVERIFY(!f.pane->isCrossFading());
        QCOMPARE(f.views.groups.size(), 1);
        f.pane->showContent(QStringLiteral("/chats"), channel);
        QCOMPARE(f.pane->contentKey(), QStringLiteral("group-31"));
        // The same group gets a second view because the key differs: channel-31 in one section and
        // group-31 in the other. No fade starts either, since the pane was in another section
        // before.
        QCOMPARE(f.views.groups.size(), 2);
        QVERIFY(!f.pane->isCrossFading());
    }

    // The outgoing picture is taken in the pass after the click: a second chat chosen before it
    // (two rows tapped in one pass) comes in instead of the first, which is never shown; a
    // section chosen meanwhile swaps at once; a pane closed meanwhile takes the waiting view along.
    void choiceBeforeTheFadeStarts()
    {
        PaneFixture f;
        f.pane->showContent(QStringLiteral("/chats"), chosen(conversation(1, QStringLiteral("Ama"))));
        // A QPointer turns null when its widget is destroyed. The check below runs without
        // returning to the event loop, so the skipped view must be deleted immediately, not by a
        // deferred delete.
        const QPointer<QWidget> skipped = f.pane->currentView();
        f.pane->showContent(QStringLiteral("/chats"), chosen(conversation(2, QStringLiteral("Kofi"))));
        QVERIFY(skipped.isNull());
        QVERIFY(f.pane->isCrossFading());
        QTRY_VERIFY(!f.pane->isCrossFading());
        const QPointer<QWidget> kofi = f.pane->currentView();
        // After the fade the view on screen is the second choice, and it belongs to the pane like
        // any other.
        QCOMPARE(qobject_cast<PaneStandIn *>(kofi.data())->title(), QStringLiteral("Kofi"));
        QCOMPARE(kofi->parentWidget(), f.pane);
        QTRY_VERIFY(kofi->isVisible());

        // Kofi is on screen and Esi is waiting for her fade when the settings are chosen. Both
        // views must be gone by the time the call returns.
        f.pane->showContent(QStringLiteral("/chats"), chosen(conversation(3, QStringLiteral("Esi"))));
        const QPointer<QWidget> waiting = f.pane->currentView();
        f.pane->showContent(QStringLiteral("/settings"), {});
        QVERIFY(waiting.isNull() && kofi.isNull());
        QVERIFY(!f.pane->isCrossFading());
        QCOMPARE(f.pane->currentView()->parentWidget(), f.pane);

        f.pane->showContent(QStringLiteral("/chats"), chosen(conversation(4, QStringLiteral("Yaw"))));
        // Choosing twice without an event pass replaces the waiting view, so the one left at the
        // deletion below is Abena's.
        f.pane->showContent(QStringLiteral("/chats"), chosen(conversation(5, QStringLiteral("Abena"))));
        const QPointer<QWidget> leftWaiting = f.pane->currentView();
        QVERIFY(f.pane->isCrossFading());
        // Deleting the pane by hand is fine for the fixture: a destroyed widget removes itself
        // from its parent, so the window does not delete it again.
        delete f.pane;
        QVERIFY(leftWaiting.isNull());
    }

    // The cross-fade starts from the outgoing view as it was on screen (the pane beside the chat
    // list, as in the window), whether the picture's memory was written ahead while idle, at the
    // pane's size or at a size since left, or not; and a chat chosen while a fade still runs
    // starts its own from the blend on screen, not from the view under it.
    void fadeStartsFromWhatWasShown_data()
    {
        QTest::addColumn<bool>("writtenAhead");
        QTest::addColumn<QSize>("resizedTo");
        QTest::addColumn<bool>("midFade");
        QTest::newRow("not written ahead") << false << QSize() << false;
        QTest::newRow("written ahead") << true << QSize() << false;
        // The two resized rows leave prepared memory that no longer matches the pane, once too
        // small and once too large; neither may show in the picture.
        QTest::newRow("written ahead, then the pane grew") << true << QSize(860, 650) << false;
        QTest::newRow("written ahead, then the pane shrank") << true << QSize(500, 400) << false;
        QTest::newRow("a fade still running") << true << QSize() << true;
    }
    void fadeStartsFromWhatWasShown()
    {
        QFETCH(bool, writtenAhead);
        QFETCH(QSize, resizedTo);
        QFETCH(bool, midFade);
        PaneFixture f;
        f.window.resize(1100, 700);
        // Places the pane 240 pixels from the window's left edge. An error in mapping between
        // window and pane coordinates would go unseen with the pane at the origin.
        f.pane->setGeometry(QRect(QPoint(240, 0), QSize(800, 600)));
        // The pane must really be on screen first, because the fade starts from what was painted
        // there.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // A band is time-boxed: a quick machine may write the whole picture in the first.
        while (writtenAhead && !f.pane->prepareCrossFade()) {
        }
        // A default QSize is invalid, so the rows without a new size skip this. The resize comes
        // after the writing above, which leaves the prepared memory at the old size of 800 by 600.
        if (resizedTo.isValid())
            f.pane->resize(resizedTo);
        QCoreApplication::processEvents();
        if (midFade) {
            f.pane->showContent(QStringLiteral("/chats"), chosen(conversation(2, QStringLiteral("Kofi"))));
            // Delivers just the calls queued for the pane, which starts the fade without running
            // the rest of the event loop.
            QCoreApplication::sendPostedEvents(f.pane, QEvent::MetaCall);
            // The incoming view shows in the loop's next pass; the fade is then held three
            // quarters through.
            QCoreApplication::processEvents();
            auto *fade = f.pane->findChild<QVariantAnimation *>();
            QVERIFY(fade);
            // Sets the animation's time directly, so the blend does not depend on how fast the
            // machine is.
            fade->setCurrentTime(ChatMainPane::kCrossFadeMs * 3 / 4);
            QVERIFY(f.pane->isCrossFading());
            // Paints synchronously, so the blend held above is on screen before the next chat is
            // chosen.
            f.window.repaint();
        }
        // Taken before the choice: this is the reference the first frame of the new fade is
        // compared with.
        const QImage shown = f.pane->grab().toImage();

        f.pane->showContent(QStringLiteral("/chats"), chosen(conversation(1, QStringLiteral("Ama"))));
        // The pass after the click: the incoming view goes in under the outgoing one's picture.
        QCoreApplication::sendPostedEvents(f.pane, QEvent::MetaCall);
        // The fade is running but its first frame must still equal the earlier picture pixel for
        // pixel. A stale size, a wrong offset or a jump to the incoming view would all show up as
        // a difference.
        QVERIFY(f.pane->isCrossFading());
        QCOMPARE(f.pane->grab().toImage(), shown);
        QTRY_VERIFY(!f.pane->isCrossFading());
        QCOMPARE(qobject_cast<PaneStandIn *>(f.pane->currentView())->title(), QStringLiteral("Ama"));
    }

    void archivedPageOpensTheChosenChat()
    {
        ArchivedFixture f;
        // Another chat of user 1 goes to the archive, as if from a row menu.
        await(f.repository->archiveConversation(f.chats().conversationsOf(1, false).first()->id));
        ArchivedConversationsScreen &screen = f.open();
        // The list is loaded from the server asynchronously, so the view is polled rather than
        // checked once.
        QTRY_COMPARE(screen.view(), ArchivedConversationsScreen::View::list);
        const int rows = screen.model()->rowCount();
        // The taps below need rows 0 and 1 to exist.
        QVERIFY(rows >= 2);
        QCOMPARE(screen.listView()->parentWidget()->width(), ArchivedConversationsScreen::kListWidth);
        QVERIFY(!screen.chosenConversationId());
        f.tap(0);
        const qint64 first = *screen.chosenConversationId();
        QCOMPARE(f.views.conversations.last().conversationId, first);
        // The archived page hands over no peer and no saved-messages flag, unlike the main pane's
        // chat view tested above.
        QVERIFY(!f.views.conversations.last().peer);
        QVERIFY(!f.views.conversations.last().savedMessages);
        f.tap(1);
        QVERIFY(screen.chosenConversationId() != first);
        QCOMPARE(screen.model()->row(0).selected, false);
        QCOMPARE(screen.model()->row(1).selected, true);
        // Two taps on two rows built two views, one for each choice, and the selection moved from
        // row 0 to row 1.
        QCOMPARE(f.views.conversations.size(), 2);
    }

    void archivedListStaysUntilRefreshed()
    {
        ArchivedFixture f;
        {
            ArchivedConversationsScreen &screen = f.open();
            QTRY_COMPARE(screen.view(), ArchivedConversationsScreen::View::list);
            // Closes the page but keeps the container, and with it the list that was loaded for
            // the page.
            delete f.screen;
        }
        const int before = f.container.read(archivedPageConversationsProvider).value().data->size();
        // The chat is archived while no page is open, so the kept list does not contain it.
        await(f.repository->archiveConversation(f.chats().conversationsOf(1, false).first()->id));
        ArchivedConversationsScreen &again = f.open();
        // The reopened page shows the kept list straight away, one row short of what the server
        // now has. Just a refresh brings the new row in, which is the behaviour this test pins
        // down.
        QCOMPARE(again.model()->rowCount(), before);
        // F5 loads the list again.
        for (QShortcut *shortcut : again.findChildren<QShortcut *>())
            if (shortcut->key() == QKeySequence(Qt::Key_F5))
                Q_EMIT shortcut->activated();
        QTRY_COMPARE(again.model()->rowCount(), before + 1);
    }

    void archivedPageStates()
    {
        ArchivedFixture f;
        // Set before the page is opened, because opening it starts the load.
        f.server.failWith("GET", "/api/v1/conversations/archived", 500);
        ArchivedConversationsScreen &screen = f.open();
        QTRY_COMPARE(screen.view(), ArchivedConversationsScreen::View::failed);
        f.server.overrideRoute("GET", "/api/v1/conversations/archived", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        // Retry loads again from the route replaced above. It now returns an empty list with
        // success, so the page must move from failed to empty rather than stay on the error.
        screen.findChild<QPushButton *>(QStringLiteral("archivedRetry"))->click();
        QTRY_COMPARE(screen.view(), ArchivedConversationsScreen::View::empty);
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        {
            // Each picture has its own scope, so the first window and its fixture are gone before
            // the second is built.
            ArchivedFixture f;
            await(f.repository->archiveConversation(f.chats().conversationsOf(1, false).first()->id));
            ArchivedConversationsScreen &screen = f.open();
            QTRY_COMPARE(screen.view(), ArchivedConversationsScreen::View::list);
            // Choosing a row puts both the selected state and an open chat into the picture.
            f.tap(0);
            QTest::qWait(100);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("archived_page")));
        }
        {
            PaneFixture f;
            // An empty selection in the chats section gives the placeholder asking the user to
            // select a conversation.
            f.pane->showContent(QStringLiteral("/chats"), {});
            saveScreenshot(&f.window, theme.picture(QStringLiteral("empty_pane")));
        }
    }
};

CORVESSA_TEST(MainPaneTest)
#include "tst_main_pane.moc"
