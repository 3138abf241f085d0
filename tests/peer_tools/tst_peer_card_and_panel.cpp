#include "chat_view_fixture.h"
#include "features/chats/ui/chat_view/chat_info_panel.h"
#include "features/chats/ui/chat_view/chat_peer_card_item.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "features/chats/ui/side_panel/chat_side_panel_layout.h"
#include "features/contacts/ui/contact_info_screen.h"
#include "features/contacts/ui/contact_info_screens.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/history/history_list_widget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {


// Records what pages were asked for; each is a bare widget.
class FakeContactInfoScreens final : public ContactInfoScreens {
public:
    QWidget *contactInfoScreen(const ContactInfoScreenInputs &inputs, bool) override
    {
        // Keeps the inputs whole, with their onClose callback, so that a test can later close the
        // panel as the real page would.
        opened.append(inputs);
        // Has no parent here; the caller has to place the page in its own widget tree.
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("FakeContactInfo"));
        return page;
    }
    void showPage(QWidget *, const User &) override {}
    // In the order of asking; the tests also check its size, so a page asked for twice is noticed.
    QList<ContactInfoScreenInputs> opened;
};

// An empty phone stands for a person whose number is not known.
User peerWithPhone(const QString &phone)
{
    User user;
    user.id = 3;
    user.name = QStringLiteral("Kofi");
    user.phone = phone;
    return user;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot's _data twin first for its rows.
class PeerCardAndPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The line has three parts: the phone's region, whether the person is a contact, and the
    // groups in common. The spoken name carries the region alone, and is plain "Phone number" when
    // no region was found.
    void cardInfoLine_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("contact");
        QTest::addColumn<int>("groups");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("spoken");
        // The number is in local form, with a leading 0 and no country prefix, and still has to
        // read as Ghana. With one group in common its name follows the count.
        QTest::newRow("Ghana, contact, one named group")
            << "0241234567" << true << 1 << QStringList{"X"} << "Phone number from Ghana  ·  In your contacts  ·  1 group in common: X"
            << "Phone number from Ghana";
        // No country belongs to +999, and without a group name the line ends after the count, with
        // no colon.
        QTest::newRow("no country, stranger, one unnamed group")
            << "+999 123" << false << 1 << QStringList{} << "Phone number from unknown region  ·  Not a contact  ·  1 group in common" << "Phone number";
        // A name is given here too, but with three groups the line is expected to leave it out.
        QTest::newRow("no phone, three groups") << "" << false << 3 << QStringList{"A"}
                                                << "Phone number from unknown region  ·  Not a contact  ·  3 groups in common" << "Phone number";
    }
    void cardInfoLine()
    {
        QFETCH(QString, phone);
        QFETCH(bool, contact);
        QFETCH(int, groups);
        QFETCH(QStringList, names);
        QFETCH(QString, line);
        QFETCH(QString, spoken);
        ChatPeerCardInputs in;
        in.user = peerWithPhone(phone);
        in.isContact = contact;
        in.commonGroupCount = groups;
        in.commonGroupNames = names;
        const ChatPeerCardItem card(in, {});
        QCOMPARE(card.infoText(), line);
        QCOMPARE(card.accessibleName(), spoken);
    }

    // "@@x" keeps one "@"; the "~" line with the display name goes under it.
    void cardUsernameLine()
    {
        // The first card is built before the username is set, so the two differ in nothing else.
        ChatPeerCardInputs in;
        in.user = peerWithPhone(QString());
        ChatPeerCardItem plain(in, {});
        in.username = QStringLiteral("@@x");
        ChatPeerCardItem named(in, {});
        QCOMPARE(named.titleText(), QStringLiteral("@x"));
        // Compared at the same width, so the extra height can come only from the added line and
        // not from wrapping.
        QVERIFY(named.heightForWidth(400) > plain.heightForWidth(400));
    }

    // 840 is the narrowest width at which the panel stands beside the chat; 839 already puts it on
    // top. The width is 360 until the window gets too narrow: 92 % of 380 is 349.6, while 92 % of
    // 839 would be about 772 and 360 is kept. The column is a double because of that fraction.
    void layoutWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<double>("panel");
        QTest::newRow("840 beside") << 840 << false << 360.0;
        QTest::newRow("839 over") << 839 << true << 360.0;
        QTest::newRow("380 over") << 380 << true << 349.6;
    }
    void layoutWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, overlay);
        QFETCH(double, panel);
        QCOMPARE(ChatSidePanelLayout::panelWidthFor(width), panel);
        QWidget window;
        auto *chat = new QWidget;
        auto *layout = new ChatSidePanelLayout(chat, &window);
        layout->resize(width, 600);
        auto *side = new QWidget;
        layout->setSidePanel(side);
        // isVisible() is true only when the parents are shown as well, so the window has to be up
        // before the scrim is checked.
        window.show();
        QCOMPARE(chat->width(), width); // no panel shown yet
        layout->setShowSidePanel(true);
        QCOMPARE(layout->overlaysChat(), overlay);
        QCOMPARE(layout->scrim()->isVisible(), overlay);
        // Widgets have whole pixels: 349.6 becomes 350.
        QCOMPARE(side->width(), qRound(panel));
        // QRect::right() is the last pixel inside, so a panel flush with the right edge ends at
        // width - 1.
        QCOMPARE(side->geometry().right(), width - 1);
        QCOMPARE(side->height(), 600);
        // Beside, the chat gives up the panel's 360 px, so 840 leaves 480. Under the overlay it
        // keeps its full width and is not laid out again.
        QCOMPARE(chat->width(), overlay ? width : width - 360);
    }

    // Only the scrim asks to close; the panel takes its own clicks.
    void scrimTapCloses()
    {
        QWidget window;
        auto *layout = new ChatSidePanelLayout(new QWidget, &window);
        // 600 is below the 840 limit, so the panel lies over the chat and the scrim is there to be
        // clicked.
        layout->resize(600, 500);
        auto *side = new QWidget;
        layout->setSidePanel(side);
        layout->setShowSidePanel(true);
        window.show();
        QSignalSpy close(layout, &ChatSidePanelLayout::closeRequested);
        // A bare QWidget ignores mouse presses, and Qt then passes them on to its parents. The
        // count of 0 shows that none of them takes the press for a wish to close.
        QTest::mouseClick(side, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(close.size(), 0);
        QTest::mouseClick(layout->scrim(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(close.size(), 1);
    }

    // A known peer's card tap opens the panel without asking anything; the panel's close asks
    // the view to forget it.
    void cardTapOpensThePanelBeside()
    {
        ChatViewFixture f;
        FakeContactInfoScreens pages;
        // Has to come before the view is opened, so that the view finds the fake and not the real
        // screens.
        f.container.overrideWithValue(contactInfoScreensProvider, static_cast<ContactInfoScreens &>(pages));
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        // Both loads have to end first, or a late answer could still change the card while its
        // position is being worked out.
        QTRY_VERIFY(!view.state().isLoading && !view.state().peerProfileLoading);
        auto *card = dynamic_cast<ChatPeerCardItem *>(view.historyList()->itemAt(0));
        QVERIFY(card);
        // Forgets the requests made by opening the chat; what is counted below comes from the tap
        // alone.
        f.server.clearRequests();
        // The bubble's place is relative to its row, so the row's own offset is added to get a
        // point in the viewport. 30 px in from the bubble's corner falls on the avatar.
        const QPointF avatarArea = card->bubbleRect().topLeft() + QPointF(30, 30) + view.historyList()->rowRect(0)->topLeft();
        QTest::mouseClick(view.historyList()->viewport(), Qt::LeftButton, {}, avatarArea.toPoint());
        QTRY_VERIFY(view.infoPanel()->isOpen());
        // The view was opened with its peer, so the panel needs no lookup of the conversation.
        QVERIFY(f.requests(QStringLiteral("GET"), QStringLiteral("/conversations/%1").arg(chat.id)).isEmpty());
        QCOMPARE(pages.opened.size(), 1);
        QCOMPARE(pages.opened.first().user.id, ChatViewFixture::kPeer);
        QVERIFY(pages.opened.first().embedded);
        QCOMPARE(pages.opened.first().conversationId, chat.id);
        QVERIFY(!view.sidePanelLayout()->overlaysChat()); // 1280 wide
        QVERIFY(view.sidePanelLayout()->sidePanel()->isVisible());
        // Stands for the page's close control. The checks after it do not wait, so closing has to
        // take effect at once.
        pages.opened.first().onClose();
        QVERIFY(!view.infoPanel()->isOpen());
        QVERIFY(!view.sidePanelLayout()->showsSidePanel());
    }

    // When no person is found, the page gets a placeholder: the chat's title as the name and 0 as
    // the id. Saved messages have no other person, so nothing is asked for them.
    void panelWithoutAPeer_data()
    {
        QTest::addColumn<bool>("lookupFails");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("id");
        QTest::newRow("looked up") << false << false << 1 << "Chidi Test" << ChatViewFixture::kPeer;
        QTest::newRow("lookup fails: placeholder") << true << false << 1 << "DM #7" << qint64(0);
        QTest::newRow("saved messages: no request") << false << true << 0 << "DM #7" << qint64(0);
    }
    void panelWithoutAPeer()
    {
        QFETCH(bool, lookupFails);
        QFETCH(bool, saved);
        QFETCH(int, requests);
        QFETCH(QString, name);
        QFETCH(qint64, id);
        ChatViewFixture f;
        FakeContactInfoScreens pages;
        f.container.overrideWithValue(contactInfoScreensProvider, static_cast<ContactInfoScreens &>(pages));
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        if (lookupFails)
            f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}"), 500);
        // Filled by hand, not through the fixture's open(), because the view must start without a
        // peer.
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(chat.id);
        inputs.title = QStringLiteral("DM #7");
        inputs.isSavedMessages = saved;
        f.view = new ChatView(f.deps(), inputs, &f.window);
        f.view->resize(f.window.size());
        f.window.show();
        QTRY_VERIFY(!f.view->state().isLoading);
        // The conversation may have been read while the chat loaded; from here on only the panel's
        // own lookup is counted.
        f.server.clearRequests();
        Q_EMIT f.view->header()->peerAreaClicked();
        // The panel opens after the lookup has ended, also when it failed, hence the wait.
        QTRY_VERIFY(f.view->infoPanel()->isOpen());
        // A failed lookup counts as one request as well, so this also shows that it is not tried
        // again.
        QCOMPARE(f.requests(QStringLiteral("GET"), QStringLiteral("/conversations/%1").arg(chat.id)).size(), requests);
        QCOMPARE(pages.opened.size(), 1);
        QCOMPARE(pages.opened.first().user.name, name);
        QCOMPARE(pages.opened.first().user.id, id);
        QCOMPARE(pages.opened.first().isSavedMessages, saved);
        QVERIFY(f.view->sidePanelLayout()->showsSidePanel());
    }

    // The information panel: its person, its close control and a clear that empties the chat.
    void infoPanelClearsTheChat()
    {
        // Nothing is overridden here, so the panel holds the real details page.
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Hello"), QDateTime::currentDateTime().addSecs(-60));
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        // 700 is below 840, so the panel covers part of the chat in this test.
        f.window.resize(700, 600);
        view.resize(700, 600);
        QTRY_COMPARE(view.state().messages.size(), 1);
        Q_EMIT view.header()->peerAreaClicked();
        QTRY_VERIFY(view.infoPanel()->isOpen());
        // findChild() searches the descendants and not the widget itself, so the case where the
        // side panel is the page is tried next.
        auto *page = view.sidePanelLayout()->sidePanel()->findChild<ContactInfoScreen *>();
        if (!page)
            page = qobject_cast<ContactInfoScreen *>(view.sidePanelLayout()->sidePanel());
        QVERIFY(page);
        QTRY_VERIFY(!page->state().isLoadingProfile());
        QCOMPARE(page->state().user().name, QStringLiteral("Chidi Test"));
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("Clear chat")), Qt::LeftButton);
        // The first half guards the second: until the question opens there is no modal to search
        // for its button.
        QTRY_VERIFY(CentredModal::topOf(&f.window) && buttonIn(CentredModal::topOf(&f.window), QStringLiteral("Clear chat")));
        QTest::mouseClick(buttonIn(CentredModal::topOf(&f.window), QStringLiteral("Clear chat")), Qt::LeftButton);
        // The messages go after the service has answered, not with the click.
        QTRY_VERIFY(view.state().messages.isEmpty());
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/clear").arg(chat.id)).size(), 1);
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("ContactInfoClose")), Qt::LeftButton);
        QVERIFY(!view.infoPanel()->isOpen());
    }

    void pictures_data()
    {
        addThemeRows();
    }
    // The card and the panel beside (wide) and over (narrow) the chat.
    void pictures()
    {
        // Taken before the fixture exists, so that the widgets are built under the row's theme.
        const ThemeRow theme = useThemeRow();
        {
            ChatViewFixture f;
            StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
            ChatView &view = f.open(chat, ChatViewFixture::kPeer);
            QTRY_VERIFY(!view.state().isLoading && !view.state().peerProfileLoading);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("peer_card")));
            Q_EMIT view.header()->peerAreaClicked();
            QTRY_VERIFY(view.infoPanel()->isOpen());
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("peer_panel_beside")));
            // The panel stays open while the width falls below 840, so the same panel moves from
            // beside the chat to over it.
            f.window.resize(760, 640);
            view.resize(760, 640);
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("peer_panel_over")));
        }
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its .moc has to be included here, after the
// class.
CORVESSA_TEST(PeerCardAndPanelTest)
#include "tst_peer_card_and_panel.moc"
