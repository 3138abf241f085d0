#include "chat_list_fixture.h"
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/connectivity/realtime_link.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "core/session/session_keys.h"
#include "fake_chat_list_source.h"
#include "features/birthdays/ui/birthday_chat_banner.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/ui/hidden_chat_intro_sheet.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/chats/ui/channels_sidebar.h"
#include "features/chats/ui/chat_list_delegate.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/chats/ui/chat_view/chat_open_warm_up.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/ui/contact_list_model.h"
#include "features/contacts/ui/contacts_screen.h"
#include "data/navigation/group_navigation.h"
#include "features/notices/ui/in_app_notice_strip.h"
#include "features/search/sidebar_search.h"
#include "features/search/ui/desktop_sidebar_search_results.h"
#include "data/navigation/status_navigation.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/fake_app_lifecycle.h"
#include "platform/fake_taskbar_overlay.h"
#include "platform/fake_tray_icon.h"
#include "platform/fake_window_control.h"
#include "platform/ui/widget_app_lifecycle.h"
#include "services/shell_providers.h"
#include "shell/chat_list_sidebar.h"
#include "shell/chat_main_pane.h"
#include "shell/desktop_chat_screen.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/colored_avatar.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_filter_pill.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/desktop_typography.h"
#include "widgets/navigator_surface.h"
#include "widgets/resizable_sidebar_panel.h"
#include "widgets/snackbar_helper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ChatListFixture;

namespace {

// The row of the open glass menu that reads `label`, if one is open.
DesktopGlassMenuRow *menuRowOf(const QWidget &window, const QString &label)
{
    // A row that is hidden but still a child of the window is passed over. Null means no such row
    // is showing, so callers can poll this until the menu is up.
    for (DesktopGlassMenuRow *row : window.findChildren<DesktopGlassMenuRow *>())
        if (row->accessibleName() == label && row->isVisible())
            return row;
    return nullptr;
}

// Runs `seen` once, as the watched widget's first paint event arrives (before it paints).
class FirstPaintHook final : public QObject {
public:
    // Qt drops an event filter when either object is destroyed, so the hook need not be removed by
    // hand, but it has to be kept alive until the paint it waits for.
    FirstPaintHook(QWidget &widget, std::function<void()> seen) : _seen(std::move(seen)) { widget.installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The callback is taken out before it runs, so a second paint, even one caused by the
        // callback itself, finds nothing to run.
        if (event->type() == QEvent::Paint && _seen)
            std::exchange(_seen, nullptr)();
        // False passes the event on, so the widget still paints as usual.
        return false;
    }

private:
    std::function<void()> _seen;
};

// Stands in for the program's routing: it records where the screen asks to go, and the last place
// asked for becomes the current path. Before any move the path is /chats.
class FakeNavigator final : public ChatScreenNavigator {
public:
    void go(const QString &location) override { locations.append(location); }
    QString path() const override { return locations.isEmpty() ? QStringLiteral("/chats") : locations.last(); }
    QStringList locations;
};

// The screen over hand-set lists, against a stand-in for search, with a fake clock, network
// state and lifecycle, in a 1280 × 720 window; or, with `Lists::service`, over the program's own
// lists of the stand-in, signed in as user 1.
struct ScreenFixture {
    enum class Lists { handSet, service };

    // The order matters in places: the server runs before its addresses are put into the
    // configuration, and the sign-in of `Lists::service` needs both the server and the sandbox's
    // secrets. The screen itself is made later, in open().
    explicit ScreenFixture(Lists lists = Lists::handSet)
    {
        sandbox.install(container);
        sandbox.clock().setNow(noon());
        sandbox.prefs().setInt(SessionKeys::currentAccountId, 1);
        server.start();
        // The program's configuration: the realtime link the open group views use reads it.
        sandbox.env().loadFromText(server.envFileText());
        env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        // A factory and not a value: it runs when the service is made, with the fixture's own
        // configuration, clock and secrets. It captures the fixture, which therefore has to stay
        // where it is.
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets());
        });
        container.overrideWith(mediaOriginPolicyProvider,
                               [this](ProviderContainer &) { return std::make_unique<MediaOriginPolicy>(MediaOriginPolicy::fromConfig(env)); });
        // With hand-set lists the fake replaces the program's own list source. With
        // `Lists::service` that source is left in place and needs a signed-in user to load
        // anything.
        if (lists == Lists::handSet)
            container.overrideWithValue(chatListSourceProvider, source);
        else
            signIn();
        container.overrideWithValue(appLifecycleProvider, lifecycle);
        container.overrideWithValue(connectivitySourceProvider, connectivity);
        container.overrideWithValue(windowControlProvider, windowControl);
        container.overrideWithValue(trayIconProvider, tray);
        container.overrideWithValue(taskbarOverlayProvider, overlay);
        container.overrideWith(manualUnreadMarkerStoreProvider,
                               [this](ProviderContainer &) { return std::make_unique<ManualUnreadMarkerStore>(sandbox.prefs()); });
        // Default flags from a task that ends at once, so no test waits for them or sees a request
        // for them.
        container.overrideWith(featureFlagsProvider, [](ProviderContainer &) {
            return std::make_unique<FutureCell<FeatureFlags>>([]() -> QCoro::Task<FeatureFlags> { co_return FeatureFlags{}; });
        });
        container.overrideWith(currentUserProvider, [this](ProviderContainer &) {
            // The profile is made each time the task runs, from the value `userId` has then. A
            // test can therefore set another id and refresh the provider to play a change of
            // account.
            return std::make_unique<FutureCell<UserProfile>>([this]() -> QCoro::Task<UserProfile> {
                UserProfile profile;
                profile.id = userId;
                profile.name = QStringLiteral("Abena Mensah");
                co_return profile;
            });
        });
        // The numbers after the name are the minutes since the last message and the unread count;
        // `true` makes the group a channel. Newest first this gives Ama (1), Book club (5), Kofi
        // (30), Yaw (200), with "Accra news" kept for the channels pill. Many tests count on this
        // order and on unread 2 + 1 + 3.
        source.setLists({conversation(1, "Ama Owusu", 1, 2), conversation(2, "Kofi Boateng", 30), conversation(3, "Yaw Darko", 200, 1)},
                        {group(11, "Book club", 5, 3), group(12, "Accra news", 60, 1, true)});
    }

    // Waits until what the last step posted has run, no request is under way and the stand-in
    // holds no answer back: after it, what has not happened will not without a new cause.
    void settled()
    {
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(server.isIdle() && container.read(apiServiceProvider).isSettled(), kSettleMs);
    }

    // `beforeShow` sees the screen made and not yet shown.
    DesktopChatScreen &open(const std::function<void(DesktopChatScreen &)> &beforeShow = {})
    {
        window.resize(1280, 720);
        // The screen is a child of the window, which is destroyed before the container and the
        // fakes because it is declared after them. So the screen goes while everything it reads
        // still exists.
        screen = new DesktopChatScreen(container, navigator, &window);
        screen->resize(window.size());
        // The last moment before anything can be painted, for tests that have to watch the first
        // frame.
        if (beforeShow)
            beforeShow(*screen);
        window.show();
        // Focus is only reported in an active window, so the tests on Escape and Ctrl+K depend on
        // this. A window that does not become active gives a warning here and no failure.
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        // The screen asks for its labels, notices and birthdays at once; their answers land
        // before the test goes on, so no request outlives the stand-in.
        for (const char *path : {"/api/v1/labels", "/api/v1/in-app-notices", "/api/v1/birthdays/summary"})
            if (!QTest::qWaitFor([this, path] { return !server.requestsTo(QStringLiteral("GET"), QString::fromLatin1(path)).isEmpty(); }))
                qWarning("%s was never asked for", path);
        // The loop above has seen each request arrive, and this waits for the answers. Settling
        // alone would not do, because before the first request is sent everything looks idle too.
        settled();
        return *screen;
    }

    // Called from the constructor, so the token and the user id are stored before the program's
    // own lists are first read.
    void signIn()
    {
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(userId)));
        sandbox.prefs().setInt(SessionKeys::userId, userId);
    }

    ChatListSidebar &sidebar() { return *screen->sidebar(); }
    // The names as the model holds them, in display order and after the pill and the hidden set
    // have been applied. Rows outside the visible part are included.
    QStringList rows()
    {
        QStringList names;
        for (int i = 0; i < sidebar().model()->rowCount(); ++i)
            names.append(sidebar().model()->row(i).name);
        return names;
    }
    // Clicks where the row is on the viewport, 30 pixels in from its top left corner. It does not
    // scroll, so the row has to be in view already.
    void tapRow(int row)
    {
        DesktopChatListView *list = sidebar().listView();
        const QRect box = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(30, 30));
    }

    // Members are destroyed from the last to the first: the window with its screen goes before the
    // container, and the container before the fakes, the server and the sandbox it refers to. Keep
    // this order when adding one.
    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    FakeChatListSource source;
    FakeAppLifecycle lifecycle;
    FakeConnectivitySource connectivity;
    FakeNavigator navigator;
    FakeWindowControl windowControl;
    FakeTrayIcon tray;
    FakeTaskbarOverlay overlay;
    // Read again whenever the current user is loaded, and used for the token in signIn(). Changing
    // it has no effect until the provider is refreshed.
    qint64 userId = 1;
    ProviderContainer container;
    QWidget window;
    // Null until open() has run; sidebar(), rows() and tapRow() need it.
    DesktopChatScreen *screen = nullptr;
};

} // namespace

class ChatScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        DesktopTypography::preloadNow();
        // Fixes how dates and numbers are written, so texts and pictures do not depend on the
        // machine's own locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        useClassicTheme(false);
    }

    // The rows together give the rule: one list that has arrived is enough to show the list,
    // whatever became of the other. Without any list, a failure of the conversations gives a
    // message, both still loading gives the skeleton, and the hidden set has to be known before
    // anything is listed.
    void listAreaBySourceState_data()
    {
        QTest::addColumn<QString>("conversations");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("hiddenKnown");
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("text");
        using A = ChatListSidebar::ListArea;
        QTest::newRow("both lists") << "list" << "list" << true << int(A::list) << "";
        QTest::newRow("groups failed") << "list" << "failed" << true << int(A::list) << "";
        QTest::newRow("groups loading") << "list" << "loading" << true << int(A::list) << "";
        QTest::newRow("conversations failed, groups listed") << "failed" << "list" << true << int(A::list) << "";
        // The wording depends on the groups: when they have failed too, the message speaks of the
        // data as a whole; while they still load, it names the conversations alone.
        QTest::newRow("both failed") << "failed" << "failed" << true << int(A::message) << "Error loading data";
        QTest::newRow("conversations failed, groups loading") << "failed" << "loading" << true << int(A::message)
                                                              << "Error loading conversations";
        QTest::newRow("conversations loading, groups listed") << "loading" << "list" << true << int(A::list) << "";
        // Not the mirror image of the row above with the roles swapped: here the groups' failure
        // is not reported, and the area reads as empty although the conversations are still
        // loading.
        QTest::newRow("conversations loading, groups failed") << "loading" << "failed" << true << int(A::empty)
                                                              << "No conversations yet";
        QTest::newRow("both loading") << "loading" << "loading" << true << int(A::skeleton) << "";
        // Showing the lists before the hidden set is known would let a hidden chat be seen for a
        // moment, so the skeleton stays although both lists are there.
        QTest::newRow("lists ready, hidden set not yet") << "list" << "list" << false << int(A::skeleton) << "";
    }

    void listAreaBySourceState()
    {
        QFETCH(QString, conversations);
        QFETCH(QString, groups);
        QFETCH(bool, hiddenKnown);
        QFETCH(int, area);
        QFETCH(QString, text);
        ScreenFixture f;
        // Generic in the list, so one helper makes the state for conversations and for groups. The
        // three fields are the loading flag, the data and the error, and each state sets one of
        // them.
        const auto stateOf = [](const QString &name, auto list) {
            using Value = std::decay_t<decltype(list)>;
            if (name == QLatin1String("loading"))
                return AsyncValue<Value>{true, std::nullopt, std::nullopt};
            if (name == QLatin1String("failed"))
                return AsyncValue<Value>{false, std::nullopt, QStringLiteral("offline")};
            return AsyncValue<Value>{false, list, std::nullopt};
        };
        // The fixture's own list is copied out of the state before the state is replaced, so
        // "list" keeps the rows set in the constructor.
        f.source.conversationState = stateOf(conversations, f.source.conversationState.data.value());
        f.source.groupState = stateOf(groups, f.source.groupState.data.value());
        // An unset set means "not known yet", which differs from an empty set, where nothing is
        // hidden.
        if (!hiddenKnown)
            f.source.hidden.reset();
        f.open();
        QCOMPARE(int(f.sidebar().listArea()), area);
        QCOMPARE(f.sidebar().areaMessage(), text);
        // The hidden set arrives: the list shows.
        if (!hiddenKnown) {
            // Chat 2 is Kofi's, so he is the one missing from the rows below. announce() is what
            // tells the screen that the source has changed.
            f.source.hidden = QSet<qint64>{2};
            f.source.announce();
            QCOMPARE(int(f.sidebar().listArea()), int(ChatListSidebar::ListArea::list));
            QCOMPARE(f.rows(), (QStringList{"Ama Owusu", "Book club", "Yaw Darko"}));
        }
    }

    void pillsFilterAndCountUnread()
    {
        ScreenFixture f;
        // Chat 2 has no unread messages, so the mark alone is what can bring it under the unread
        // pill. The store is read from the preferences, so this has to come before open().
        f.sandbox.prefs().setStringList(ManualUnreadMarkerStore::conversationKey(1), {"2"});
        DesktopChatScreen &screen = f.open();
        QCOMPARE(f.rows(), (QStringList{"Ama Owusu", "Book club", "Kofi Boateng", "Yaw Darko"}));
        // 2 + 1 + 3; the marked row and the channel do not count.
        QCOMPARE(f.sidebar().pill("unread")->badgeText(), QStringLiteral("6"));
        QTest::mouseClick(f.sidebar().pill("unread"), Qt::LeftButton);
        QCOMPARE(screen.filterKey(), QStringLiteral("unread"));
        // Kofi stays because of his mark, so the rows are the same as without the pill.
        QCOMPARE(f.rows(), (QStringList{"Ama Owusu", "Book club", "Kofi Boateng", "Yaw Darko"}));
        // A marked row has no number to show, and the model gives "0" for it.
        QCOMPARE(f.sidebar().model()->row(2).badgeText(), QStringLiteral("0"));
        // Opening the marked chat takes its mark away, for good.
        f.tapRow(2);
        QCOMPARE(screen.selectedConversationId(), std::optional<qint64>(2));
        // Without the mark nothing keeps Kofi under the unread pill, so his row leaves while his
        // chat stays open.
        QCOMPARE(f.rows(), (QStringList{"Ama Owusu", "Book club", "Yaw Darko"}));
        QCOMPARE(f.sandbox.prefs().getStringList(ManualUnreadMarkerStore::conversationKey(1)), QStringList());
        QTest::mouseClick(f.sidebar().pill("channels"), Qt::LeftButton);
        QCOMPARE(f.rows(), (QStringList{"Accra news"}));
        QTest::mouseClick(f.sidebar().pill("archived"), Qt::LeftButton);
        // The archived chats are loaded when their pill is chosen, once for the click.
        QCOMPARE(f.source.archivedReloads, 1);
        QCOMPARE(f.sidebar().areaMessage(), QStringLiteral("No archived conversations"));
        // Broadcast opens its lists and leaves the pill as it was.
        QTest::mouseClick(f.sidebar().pill("broadcast"), Qt::LeftButton);
        QCOMPARE(screen.filterKey(), QStringLiteral("archived"));
    }

    // A change of one chat moves or repaints its row alone, counts in the unread pill and
    // follows the pill; the archived pill's list is not the session's.
    void oneChatsChangeTouchesItsRowAlone()
    {
        ScreenFixture f;
        f.open();
        QAbstractItemModel *model = f.sidebar().model();
        // The tester checks on every signal that the model keeps Qt's rules, for instance that a
        // move is announced with the right rows. A breach fails the test.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies are attached after the first load, so they count only what the changes below
        // cause.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy repaints(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);
        // From 200 minutes ago with 1 unread to just now with 2. The row goes from last to first
        // with one move and one repaint, and the pill counts 2 + 2 + 3 = 7.
        f.source.changeConversation(conversation(3, "Yaw Darko", 0, 2));
        QCOMPARE(f.rows(), (QStringList{"Yaw Darko", "Ama Owusu", "Book club", "Kofi Boateng"}));
        QCOMPARE(moves.size(), 1);
        QCOMPARE(repaints.size(), 1);
        QCOMPARE(resets.size() + inserts.size() + removes.size(), 0);
        QCOMPARE(f.sidebar().pill("unread")->badgeText(), QStringLiteral("7"));

        QTest::mouseClick(f.sidebar().pill("unread"), Qt::LeftButton);
        QCOMPARE(f.rows(), (QStringList{"Yaw Darko", "Ama Owusu", "Book club"}));
        // With nothing unread Ama no longer belongs under this pill, so her row goes, and the
        // badge drops by her 2, from 7 to 5.
        f.source.changeConversation(conversation(1, "Ama Owusu", 1, 0));
        QCOMPARE(f.rows(), (QStringList{"Yaw Darko", "Book club"}));
        QCOMPARE(f.sidebar().pill("unread")->badgeText(), QStringLiteral("5"));

        QTest::mouseClick(f.sidebar().pill("archived"), Qt::LeftButton);
        // Kofi is now the newest chat and has unread messages, yet the archived pill must not pick
        // him up: its list is loaded separately.
        f.source.changeConversation(conversation(2, "Kofi Boateng", 0, 4));
        QCOMPARE(f.sidebar().model()->rowCount(), 0);
        QCOMPARE(f.sidebar().areaMessage(), QStringLiteral("No archived conversations"));
    }

    // With a thousand chats only the top of the list and the rows around the screen are followed
    // for typing; once a scroll to the end rests, the last rows are followed and the ones scrolled
    // past are released.
    void typingIsFollowedForTheChatsInSight()
    {
        ScreenFixture f;
        QList<ConversationSummary> many;
        // Chat i is i minutes old, so the rows come in the order of their ids: row 0 is chat 1 and
        // row 999 is chat 1000.
        for (int i = 1; i <= 1000; ++i)
            many.append(conversation(i, QStringLiteral("Chat %1").arg(i), i));
        f.source.setLists(many, {});
        f.open();
        const auto idAt = [&f](int row) { return f.sidebar().model()->row(row).id; };
        QVERIFY(f.source.followedConversations.contains(idAt(0)));
        // Row 49 is far below what fits in the window, so the top fifty are followed whether they
        // are in sight or not.
        QVERIFY(f.source.followedConversations.contains(idAt(49)));
        QVERIFY(!f.source.followedConversations.contains(idAt(999)));
        // A limit and not an exact number, because how many rows around the screen are added
        // depends on the height of the rows.
        QVERIFY2(f.source.followedConversations.size() <= 80, qPrintable(QString::number(f.source.followedConversations.size())));

        f.sidebar().listView()->scrollToBottom();
        // Still not followed right after the jump: the set is renewed once the scrolling has
        // rested, so a quick scroll does not follow and release every row it passes.
        QVERIFY(!f.source.followedConversations.contains(idAt(999)));
        // The rest is measured on the sandbox clock, so it is over at once and without real
        // waiting.
        f.sandbox.clock().advance(250);
        QVERIFY(f.source.followedConversations.contains(idAt(999)));
        QVERIFY(f.source.followedConversations.contains(idAt(0)));
        QVERIFY(!f.source.followedConversations.contains(idAt(500)));
        // Now the top rows and those around the end are held together, so the limit is a little
        // wider than before.
        QVERIFY(f.source.followedConversations.size() <= 100);
    }

    // A chat deleted from its view leaves the pane; another chat's deletion leaves the selection.
    void deletedChatLeavesThePane()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        f.tapRow(0);
        QCOMPARE(screen.selectedConversationId(), std::optional<qint64>(1));
        // Sent in the name of the chat view, which would report a deletion this way. Chat 2 is not
        // the open one.
        Q_EMIT screen.mainPane()->conversationDeleted(2);
        // The selection is meant to stay, so a wrong change gets the time to show before it is
        // compared.
        f.settled();
        QCOMPARE(screen.selectedConversationId(), std::optional<qint64>(1));
        Q_EMIT screen.mainPane()->conversationDeleted(1);
        QTRY_VERIFY(!screen.selectedConversationId());
        // The screen's own selection and the shared one are separate values, and both have to be
        // cleared, or other readers would still see the deleted chat as open.
        QVERIFY(!f.container.read(selectedConversationProvider).value());
        QCOMPARE(screen.mainPane()->contentKey(), ChatMainPane::kEmptyKey);
    }

    // Each press undoes one thing: the first empties the search field and keeps the focus, the
    // second gives up the focus, the third closes the chat. The chat has to stay open through the
    // first two.
    void escapeInThreeSteps()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        f.tapRow(0);
        QCOMPARE(screen.selectedConversationId(), std::optional<qint64>(1));
        QCOMPARE(f.container.read(selectedConversationProvider).value(), std::optional<qint64>(1));
        QCOMPARE(screen.mainPane()->headline(), QStringLiteral("Ama Owusu"));
        QLineEdit *field = f.sidebar().searchField();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QString());
        QVERIFY(field->hasFocus());
        QCOMPARE(screen.selectedConversationId(), std::optional<qint64>(1));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->hasFocus());
        QCOMPARE(screen.selectedConversationId(), std::optional<qint64>(1));
        // The field has lost the focus, so the key goes to whichever widget has it now, as a real
        // key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(screen.selectedConversationId(), std::nullopt);
        QCOMPARE(f.container.read(selectedConversationProvider).value(), std::nullopt);
        QCOMPARE(screen.mainPane()->contentKey(), QStringLiteral("empty-chat-pane"));
    }

    void ctrlKFocusesTheSearchOnlyInChats()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        // The section is changed through the provider and not by a click, which is how the screen
        // learns of it. In the world section the shortcut must leave the focus alone.
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/world"));
        // Takes the focus away from the field, so that a focus found there later can only come
        // from the shortcut.
        screen.setFocus();
        QTest::keyClick(&screen, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!f.sidebar().searchField()->hasFocus());
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/chats"));
        QTest::keyClick(&screen, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f.sidebar().searchField()->hasFocus());
    }

    void oneSearchAfterTheLastKeyAndStaleAnswersDropped()
    {
        ScreenFixture f;
        f.server.world().addUser(QStringLiteral("+233200000001"));
        DesktopChatScreen &screen = f.open();
        QLineEdit *field = f.sidebar().searchField();
        field->setFocus();
        // Typed in two goes, to show that a later key starts the wait afresh. The space in front
        // stays in the query but is not sent: the request asks for "abc".
        QTest::keyClicks(field, QStringLiteral(" ab"));
        QTest::keyClicks(field, QStringLiteral("c"));
        QVERIFY(!f.sidebar().pillRow()->isVisible());
        // Progress shows from the first key on, before any request has gone out.
        QCOMPARE(f.sidebar().searchResults()->shown(), DesktopSidebarSearchResults::Shown::progress);
        // One millisecond short of the 400 ms wait nothing may be sent, and the next millisecond
        // sends exactly one request. Settling in between gives a request sent too early the time
        // to arrive.
        f.sandbox.clock().advance(399);
        f.settled();
        QCOMPARE(f.server.requestsTo("GET", "/api/v1/search").size(), 0);
        f.sandbox.clock().advance(1);
        QTRY_COMPARE(f.server.requestsTo("GET", "/api/v1/search").size(), 1);
        const StandRequest sent = f.server.requestsTo("GET", "/api/v1/search").first();
        QCOMPARE(sent.query.queryItemValue("q"), QStringLiteral("abc"));
        QCOMPARE(sent.query.queryItemValue("limit"), QStringLiteral("50"));
        QVERIFY(!sent.query.hasQueryItem("filters"));
        QTRY_COMPARE(f.sidebar().searchResults()->shown(), DesktopSidebarSearchResults::Shown::none);
        QCOMPARE(f.sidebar().searchResults()->text(), QStringLiteral("No results for \"abc\""));

        // A slow answer for "abc" arrives after the user typed on: it is dropped.
        f.server.delay("GET", "/api/v1/search", 300);
        // Asks again at once, as the second request. The "d" typed next makes that answer out of
        // date and starts a new wait, after which the third request goes out.
        screen.search().searchNow();
        QTest::keyClicks(field, QStringLiteral("d"));
        f.server.clearOverrides();
        f.sandbox.clock().advance(400);
        QTRY_COMPARE(f.server.requestsTo("GET", "/api/v1/search").size(), 3);
        f.settled();
        QCOMPARE(screen.search().query(), QStringLiteral(" abcd"));
        QCOMPARE(f.sidebar().searchResults()->text(), QStringLiteral("No results for \"abcd\""));

        // A blank query sends nothing and shows the list again.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("   "));
        // Well past the 400 ms, so a search for the blanks would have been sent by now. The count
        // staying at 3 shows that none was.
        f.sandbox.clock().advance(500);
        f.settled();
        QCOMPARE(f.server.requestsTo("GET", "/api/v1/search").size(), 3);
        QVERIFY(f.sidebar().pillRow()->isVisible());
        QCOMPARE(int(f.sidebar().listArea()), int(ChatListSidebar::ListArea::empty));
    }

    // In the world section the field asks the world feed after 500 ms; the spinner ends with the
    // answer, and the search filters button is gone.
    void worldSectionSearchesTheFeed()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/world"));
        QVERIFY(!f.sidebar().filtersButton()->isVisible());
        // The feed shown in the section loads its own pages: only the asks with a query are the field's.
        const auto feedSearches = [&f] {
            QList<StandRequest> searches;
            for (const StandRequest &request : f.server.requestsTo("GET", "/api/v1/world-feed/posts"))
                if (request.query.hasQueryItem(QStringLiteral("q")))
                    searches.append(request);
            return searches;
        };
        QTest::keyClicks(f.sidebar().searchField(), QStringLiteral("accra"));
        // The chats' search would go out after this long. In the world section the wait is 500 ms,
        // so there is nothing yet, and the next 100 ms complete it.
        f.sandbox.clock().advance(400);
        f.settled();
        QCOMPARE(feedSearches().size(), 0);
        f.sandbox.clock().advance(100);
        QTRY_COMPARE(feedSearches().size(), 1);
        QCOMPARE(feedSearches().first().query.queryItemValue("q"), QStringLiteral("accra"));
        QTRY_VERIFY(!screen.search().isSearching());
        // The text goes to the feed instead of the chat search, not to both.
        QCOMPARE(f.server.requestsTo("GET", "/api/v1/search").size(), 0);
    }

    // A hit in a locked chat asks for the code and leaves the search as it was; a plain hit
    // clears the search and opens its chat at the message.
    void conversationHitsRespectLockedChats()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        // Locks chat 3 without setting a code, which is why the way in below begins with the
        // introduction.
        await(f.container.read(hiddenChatServiceProvider).hideConversation(3));
        QTest::keyClicks(f.sidebar().searchField(), QStringLiteral("yaw"));
        // The hit is sent as the sidebar would report it: chat 3, message 17. No real search
        // answer is needed for this.
        Q_EMIT f.sidebar().conversationHitChosen(3, 17);
        // No code yet: the vault's way in starts with the introduction; closing it ends there.
        const auto intro = [&] {
            // The introduction can come as a sliding route or inside a centred modal, so both are
            // looked into. With anything else on top, or nothing, the result is null, and the
            // lambda can be polled.
            auto *route = qobject_cast<ConstrainedSlideRightRoute *>(RootNavigator::top(&f.window));
            auto *modal = qobject_cast<CentredModal *>(RootNavigator::top(&f.window));
            return route ? qobject_cast<HiddenChatIntroSheet *>(route->page())
                         : modal ? qobject_cast<HiddenChatIntroSheet *>(modal->content()) : nullptr;
        };
        QTRY_VERIFY(intro());
        // The search and the selection are left alone until the code is given, so a user who turns
        // back finds the hits still there.
        QCOMPARE(screen.search().query(), QStringLiteral("yaw"));
        QCOMPARE(screen.selectedConversationId(), std::nullopt);
        intro()->findChild<QAbstractButton *>("closeIntro")->click();
        QTRY_VERIFY(!intro());
        QTRY_VERIFY_WITH_TIMEOUT(!RootNavigator::top(&f.window), kSettleMs); // the sheet's way out ends the flow
        Q_EMIT f.sidebar().conversationHitChosen(2, 17);
        QTRY_COMPARE(screen.selectedConversationId(), std::optional<qint64>(2));
        // The message of the hit becomes the place the opened chat scrolls to.
        QCOMPARE(screen.conversationScrollTarget(), std::optional<qint64>(17));
        QCOMPARE(screen.search().query(), QString());
        // The opened chat's requests end before the test does.
        auto *view = qobject_cast<ChatView *>(screen.mainPane()->currentView());
        QVERIFY(view);
        QTRY_VERIFY(!view->state().peerProfileLoading && !view->state().isLoading);
        QCOMPARE(f.sidebar().searchField()->text(), QString());
        QCOMPARE(f.container.read(selectedConversationProvider).value(), std::optional<qint64>(2));
    }

    void filtersGoWithTheSearch()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        // The signal carries the dialog itself. That is how the test gets hold of it below, as the
        // first argument of the first emission.
        QSignalSpy opened(&screen, &DesktopChatScreen::searchFiltersDialogOpened);
        QTest::keyClicks(f.sidebar().searchField(), QStringLiteral("kofi"));
        screen.showSearchFilters();
        QTRY_COMPARE(opened.size(), 1);
        auto *dialog = qobject_cast<QDialog *>(opened.first().first().value<QWidget *>());
        dialog->findChild<QCheckBox *>(QStringLiteral("filter:messages"))->setChecked(true);
        dialog->findChild<QCheckBox *>(QStringLiteral("filter:contacts"))->setChecked(true);
        // The clock has not moved since the last key, so the typed search is still waiting and the
        // one request seen next comes from applying the filters.
        dialog->accept();
        // Applying searches again at once, without the wait.
        QTRY_COMPARE(f.server.requestsTo("GET", "/api/v1/search").size(), 1);
        // The filters go as one repeated query item each, so all values of the key are read, and
        // their order is part of the check.
        QCOMPARE(f.server.requestsTo("GET", "/api/v1/search").first().query.allQueryItemValues("filters", QUrl::FullyDecoded),
                 (QStringList{"messages", "contacts"}));
        QCOMPARE(screen.search().filters(), std::optional<QStringList>({"messages", "contacts"}));
        QTRY_VERIFY(!screen.search().isSearching());
    }

    void resumeRefreshesQuietly()
    {
        ScreenFixture f;
        f.open();
        // The three refreshes are counted right after the call, so they have to start within it
        // and not in a later pass of the loop.
        f.lifecycle.resume();
        QCOMPARE(f.source.conversationRefreshes, 1);
        QCOMPARE(f.source.groupRefreshes, 1);
        QCOMPARE(f.source.archivedReloads, 1);
        // The analytics session restarts too; let its request finish before the stand goes.
        QTRY_COMPARE(f.server.requestsTo("POST", "/api/v1/analytics/session/start").size(), 1);
        f.settled();
    }

    // The rows show the limits: 250 is raised to 300, 900 is cut to 520, and 444 lies between and
    // is kept. With nothing stored the width is 380.
    void sidebarWidthIsClamped_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("width");
        QTest::newRow("none") << -1.0 << 380;
        QTest::newRow("250") << 250.0 << 300;
        QTest::newRow("900") << 900.0 << 520;
        QTest::newRow("444") << 444.0 << 444;
    }

    void sidebarWidthIsClamped()
    {
        QFETCH(double, stored);
        QFETCH(int, width);
        ScreenFixture f;
        // The negative value is this test's sign for "nothing stored"; it is not written to the
        // preferences.
        if (stored >= 0)
            f.sandbox.prefs().setDouble(DesktopChatScreen::kPanelWidthKey, stored);
        DesktopChatScreen &screen = f.open();
        QCOMPARE(screen.sidebarWidth(), width);
        // The number the screen reports and the one the panel really uses are compared separately,
        // so a limit kept in only one of them would be noticed.
        QCOMPARE(screen.sidebarPanel()->effectiveWidth(), width);
    }

    void markAllAsReadClearsMarksAndRefreshes()
    {
        ScreenFixture f;
        // Two manual marks, one on a chat without unread messages and one on a group that has
        // some, so that both kinds can be seen to survive the failure and to go with the success.
        f.sandbox.prefs().setStringList(ManualUnreadMarkerStore::conversationKey(1), {"2"});
        f.sandbox.prefs().setStringList(ManualUnreadMarkerStore::groupKey(1), {"11"});
        DesktopChatScreen &screen = f.open();
        f.source.failReadOf = 11;
        await(screen.markAllChatsAsRead());
        // Requests go one at a time and stop at the first failure; nothing is cleared then.
        QCOMPARE(f.source.readMarks, (QList<QPair<bool, qint64>>{{false, 1}, {false, 3}}));
        QCOMPARE(f.container.read(manualUnreadMarkerStoreProvider).markers().conversationIds, QList<qint64>{2});
        QCOMPARE(f.source.conversationRefreshes, 0);
        f.source.failReadOf.reset();
        f.source.readMarks.clear();
        await(screen.markAllChatsAsRead());
        // The second run begins again from the first chat and now gets through all four. The
        // channel, group 12, is included although the unread pill does not count it.
        QCOMPARE(f.source.readMarks, (QList<QPair<bool, qint64>>{{false, 1}, {false, 3}, {true, 11}, {true, 12}}));
        QCOMPARE(f.container.read(manualUnreadMarkerStoreProvider).markers(), ManualUnreadMarkers{});
        QCOMPARE(f.source.conversationRefreshes, 1);
        QCOMPARE(f.source.groupRefreshes, 1);
    }

    void anAccountChangeReloadsTheMarks()
    {
        ScreenFixture f;
        f.sandbox.prefs().setStringList(ManualUnreadMarkerStore::conversationKey(1), {"2"});
        f.sandbox.prefs().setStringList(ManualUnreadMarkerStore::conversationKey(2), {"3"});
        f.open();
        // The first user has to be known before the switch, or the screen would see a first
        // sign-in and not a change from one account to another.
        QTRY_VERIFY(f.container.read(currentUserProvider).value().hasValue());
        // Row 2 is Kofi, chat 2, and row 3 is Yaw, chat 3. The mark moves from one to the other
        // because each account has its own stored list.
        QCOMPARE(f.sidebar().model()->row(2).manuallyUnread, true);
        // The stored account and `userId` both change before the refresh: the user task reads one
        // when it runs, and the marks are looked up under the other.
        f.sandbox.prefs().setInt(SessionKeys::currentAccountId, 2);
        f.userId = 2;
        f.container.read(currentUserProvider).refresh();
        QTRY_COMPARE(f.source.conversationRefreshes, 1);
        QCOMPARE(f.sidebar().model()->row(2).manuallyUnread, false);
        QCOMPARE(f.sidebar().model()->row(3).manuallyUnread, true);
        // The new account's labels are asked for too; the answer lands before the test ends.
        QTRY_COMPARE(f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/labels")).size(), 2);
        f.settled();
    }

    // The strip says what the program's connection is: no network, or the network up and the
    // realtime link coming back; nothing once the link is up or was never asked for.
    void stripTellsTheConnection_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("text");
        // The link is reconnecting here too, so this row also shows that a missing network takes
        // precedence over "Connecting…".
        QTest::newRow("no network") << false << int(RealtimeLink::Connecting) << "You are offline. Showing saved conversations.";
        QTest::newRow("reconnecting") << true << int(RealtimeLink::Connecting) << "Connecting…";
        QTest::newRow("connected") << true << int(RealtimeLink::Up) << "";
        QTest::newRow("signed out of the link") << true << int(RealtimeLink::Down) << "";
    }
    void stripTellsTheConnection()
    {
        QFETCH(bool, network);
        QFETCH(int, link);
        QFETCH(QString, text);
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        // The link is set before the network changes, so the strip has to weigh both and not just
        // show the latest news.
        f.container.read(realtimeLinkProvider).set(static_cast<RealtimeLink>(link));
        if (!network)
            f.connectivity.change({ConnectionKind::None});
        QTRY_COMPARE(screen.offlineStrip()->isVisible(), !text.isEmpty());
        // A hidden strip has no text to compare, so the rows without one end here.
        if (text.isEmpty())
            return;
        QCOMPARE(screen.offlineStrip()->findChild<QLabel *>(QStringLiteral("OfflineStripText"))->text(), text);
        if (network)
            saveScreenshot(screen.window(), QStringLiteral("chat_screen_connecting"));
    }

    void offlineStripAndChannels()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        QVERIFY(!screen.offlineStrip()->isVisible());
        f.connectivity.change({ConnectionKind::None});
        QTRY_VERIFY(screen.offlineStrip()->isVisible());
        // Going offline may cause refreshes of its own, so the count is compared with its value at
        // this point and not with a fixed number.
        const int before = f.source.groupRefreshes;
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/channels"));
        QVERIFY(screen.channelsSidebar()->isVisible());
        // Entering the section refreshes the groups once. The repaint below must not do it again,
        // or every paint of the sidebar would send a request.
        QCOMPARE(f.source.groupRefreshes, before + 1);
        QCOMPARE(screen.channelsSidebar()->model()->rowCount(), 1);
        screen.channelsSidebar()->update();
        f.settled();
        QCOMPARE(f.source.groupRefreshes, before + 1);
        // Nothing has been chosen yet, so the pane shows the section's own prompt instead of the
        // chats' empty pane.
        QCOMPARE(screen.mainPane()->headline(), QStringLiteral("Select a channel to view"));
    }

    void groupDeepLinks_data()
    {
        QTest::addColumn<qint64>("groupId");
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<std::optional<qint64>>("selected");
        QTest::addColumn<std::optional<qint64>>("scrollTarget");
        const std::optional<qint64> none;
        // Message 0 stands for "no particular message": the group opens without a place to scroll
        // to.
        QTest::newRow("listed, message 0: no scroll target") << qint64(11) << qint64(0) << false << std::optional<qint64>(11) << none;
        QTest::newRow("listed, with a message") << qint64(11) << qint64(55) << false << std::optional<qint64>(11) << std::optional<qint64>(55);
        // Group 21 is not in the lists but the service knows it, so it is fetched and opened. With
        // the service offline, the last row expects the same link to change nothing.
        QTest::newRow("known only to the service") << qint64(21) << qint64(3) << false << std::optional<qint64>(21) << std::optional<qint64>(3);
        QTest::newRow("known nowhere: nothing changes") << qint64(99) << qint64(3) << false << none << none;
        QTest::newRow("service unreachable: nothing changes") << qint64(21) << qint64(3) << true << none << none;
    }

    void groupDeepLinks()
    {
        QFETCH(qint64, groupId);
        QFETCH(qint64, messageId);
        QFETCH(bool, offline);
        QFETCH(std::optional<qint64>, selected);
        QFETCH(std::optional<qint64>, scrollTarget);
        ScreenFixture f;
        f.source.serviceGroups.insert(21, group(21, "Old school friends", 9000));
        f.source.offline = offline;
        DesktopChatScreen &screen = f.open();
        // Starts away from the chats, so that the move to them on success, and its absence on
        // failure, can be told apart at the end.
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/channels"));
        auto &request = f.container.read(pendingDesktopGroupDeepLinkProvider);
        request.set(GroupMessageTarget{groupId, messageId});
        // The request is cleared as soon as the screen has taken it, so the same link is not
        // handled a second time.
        QCOMPARE(request.value(), std::nullopt); // taken at once
        // For the rows that expect no group this holds at once and proves nothing yet. The second
        // comparison, after settling, is the one that would catch a group opened late.
        QTRY_COMPARE(screen.selectedGroupId(), selected);
        f.settled();
        QCOMPARE(screen.selectedGroupId(), selected);
        QCOMPARE(screen.groupScrollTarget(), scrollTarget);
        QCOMPARE(f.container.read(selectedGroupIdProvider).value(), selected);
        // Opening a group moves to the chats section; a failed one stays where it was.
        QCOMPARE(f.container.read(currentSectionProvider).value(), selected ? QStringLiteral("/chats") : QStringLiteral("/channels"));
    }

    // A deep link that comes while the group list loads waits for it: a list that arrives opens
    // the group, one that fails says so in a toast and changes nothing.
    void groupDeepLinkWaitsForTheList_data()
    {
        QTest::addColumn<QString>("failure"); // empty: the list arrives
        QTest::addColumn<std::optional<qint64>>("selected");
        QTest::addColumn<QString>("toast");
        QTest::newRow("the list arrives") << "" << std::optional<qint64>(11) << "";
        QTest::newRow("the list fails") << "Failed to load groups: offline" << std::optional<qint64>() << "Could not open group: Failed to load groups: offline";
    }
    void groupDeepLinkWaitsForTheList()
    {
        QFETCH(QString, failure);
        QFETCH(std::optional<qint64>, selected);
        QFETCH(QString, toast);
        ScreenFixture f;
        // Kept before the loading state replaces it, so that the list which arrives later is the
        // fixture's own.
        const ChatListSource::Groups loaded = f.source.groupState;
        DesktopChatScreen &screen = f.open();
        f.source.groupState = {true, std::nullopt, std::nullopt};
        f.source.announce();
        f.container.read(pendingDesktopGroupDeepLinkProvider).set(GroupMessageTarget{11, 7});
        // A screen that did not wait for the list would have opened the group or shown a toast by
        // now.
        f.settled();
        QCOMPARE(screen.selectedGroupId(), std::nullopt);
        f.source.groupState = failure.isEmpty() ? loaded : ChatListSource::Groups{false, std::nullopt, failure};
        f.source.announce();
        // When the list arrives no toast is expected, so that row passes here at once and the wait
        // for the selection below does the work.
        QTRY_COMPARE(shownToast(), toast);
        QTRY_COMPARE(screen.selectedGroupId(), selected);
        QCOMPARE(screen.groupScrollTarget(), selected ? std::optional<qint64>(7) : std::nullopt);
        // The toast is shared by the whole process and this class has no cleanup() of its own, so
        // it is removed before the next row starts.
        SnackbarHelper::removeCurrent();
    }

    void otherScreensAskForAChat()
    {
        ScreenFixture f;
        // Known to the service but missing from the lists, so opening it takes a fetch before the
        // headline can name the person.
        f.source.serviceConversations.insert(40, conversation(40, "Adwoa Sarpong", 4000));
        DesktopChatScreen &screen = f.open();
        // A notification tap on a chat the lists do not hold yet.
        f.container.read(selectedConversationProvider).selectConversation(40);
        QTRY_COMPARE(screen.selectedConversationId(), std::optional<qint64>(40));
        QCOMPARE(screen.mainPane()->headline(), QStringLiteral("Adwoa Sarpong"));
        // It ends in that conversation's own chat view.
        auto *view = qobject_cast<ChatView *>(screen.mainPane()->currentView());
        QVERIFY(view);
        QCOMPARE(view->inputs().chat, ChatRef::conversation(40));
        QCOMPARE(view->inputs().title, QStringLiteral("Adwoa Sarpong"));
        QTRY_VERIFY(!view->state().peerProfileLoading && !view->state().isLoading);
        // A newly created group is opened as given.
        f.container.read(pendingDesktopGroupOpenProvider).set(group(77, "New crew", 0));
        QCOMPARE(screen.selectedGroupId(), std::optional<qint64>(77));
        // A group and a conversation are not selected together, so opening the group clears the
        // chat on the screen and in the shared provider.
        QCOMPARE(screen.selectedConversationId(), std::nullopt);
        QCOMPARE(f.container.read(selectedConversationProvider).value(), std::nullopt);
        QCOMPARE(f.container.read(pendingDesktopGroupOpenProvider).value(), std::nullopt);
        // A status reply opens its conversation and leaves the request for the chat view.
        f.container.read(pendingDesktopStatusChatOpenProvider).set(DesktopPendingStatusChatOpen::make(2, {}, std::nullopt));
        QTRY_COMPARE(screen.selectedConversationId(), std::optional<qint64>(2));
        // Unlike the group request above, this one is not taken by the screen. Clearing it here
        // would lose the status that the chat view still has to show.
        QVERIFY(f.container.read(pendingDesktopStatusChatOpenProvider).value().has_value());
    }

    // What the first chat opened pays once is paid after the screen's first frame, one step a
    // pass of the loop: the first frame waits for none of it, and a chat tapped before it is
    // over opens as any other.
    void chatWarmUpWaitsForTheFirstFrameAndLetsAClickThrough()
    {
        ScreenFixture f;
        // Left unset until the first paint, so a frame that never came is not mistaken for one
        // with zero steps.
        std::optional<std::size_t> stepsAtFirstFrame;
        bool warmingAtTap = false;
        std::unique_ptr<FirstPaintHook> hook;
        // The hook has to be attached before the window is shown, because the first paint can come
        // while open() is still running.
        DesktopChatScreen &screen = f.open([&](DesktopChatScreen &made) {
            hook = std::make_unique<FirstPaintHook>(made, [&] {
                stepsAtFirstFrame = made.chatOpenWarmUp()->stepsDone();
                // The user's click comes in the pass after the first frame, with the warm-up's
                // first step.
                QTimer::singleShot(0, &made, [&] {
                    // Read before the tap, since opening a chat could itself change how far the
                    // warm-up is.
                    warmingAtTap = !made.chatOpenWarmUp()->isFinished();
                    // The row is found by name, so the click does not depend on the order of the
                    // list.
                    f.tapRow(static_cast<int>(f.rows().indexOf(QStringLiteral("Kofi Boateng"))));
                });
            });
        });
        // By the time open() returns it has settled, so both the first frame and the tap lie
        // behind us.
        QCOMPARE(stepsAtFirstFrame, std::optional<std::size_t>(0));
        QVERIFY(warmingAtTap);
        auto *view = qobject_cast<ChatView *>(screen.mainPane()->currentView());
        QVERIFY(view);
        QCOMPARE(view->inputs().chat, ChatRef::conversation(2));
        QCOMPARE(view->inputs().title, QStringLiteral("Kofi Boateng"));
        QTRY_VERIFY(!view->state().peerProfileLoading && !view->state().isLoading);
        // The chat opened in between must not cut the warm-up short: it still runs to its end.
        QTRY_VERIFY(screen.chatOpenWarmUp()->isFinished());
        QVERIFY(view->isVisible());
    }

    // A person without a picture has one colour: the row's gradient in the list and the disc in
    // the open chat's header are of the same hue.
    void onePersonHasOneAvatarColour()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        const int row = static_cast<int>(f.rows().indexOf(QStringLiteral("Ama Owusu")));
        QVERIFY(row >= 0);
        // With a picture there would be no colour to compare, so the test first makes sure that
        // this person has none.
        QVERIFY(f.sidebar().model()->row(row).avatarUrl.value_or(QString()).isEmpty());
        f.tapRow(row);
        auto *view = qobject_cast<ChatView *>(screen.mainPane()->currentView());
        QVERIFY(view);
        QTRY_VERIFY(!view->state().peerProfileLoading && !view->state().isLoading);
        DesktopChatListView *list = f.sidebar().listView();
        const QRect rowBox = list->visualRect(f.sidebar().model()->index(row));
        // The delegate works out where the avatar lies within the row, so the probe follows the
        // layout instead of repeating its numbers.
        const QRect avatar = f.sidebar().delegate()->geometry(rowBox, f.sidebar().model()->row(row), false).avatar;
        // Just inside the top of each circle, above the initials.
        const QColor inList = list->viewport()->grab().toImage().pixelColor(avatar.center().x(), avatar.top() + 5);
        auto *disc = view->header()->findChild<ColoredAvatar *>();
        QVERIFY(disc);
        const QColor inHeader = disc->grab().toImage().pixelColor(disc->width() / 2, 5);
        // The hue runs round a circle, so the shorter way is taken: 355° and 3° are 352° apart by
        // subtraction, but 360 - 352 = 8° in truth. Up to 12° are allowed, because a gradient is
        // compared with a flat disc.
        const double apart = std::abs(inList.hslHueF() - inHeader.hslHueF()) * 360;
        QVERIFY2(std::min(apart, 360 - apart) < 12, qPrintable(inList.name() + QStringLiteral(" in the list, ") + inHeader.name() + QStringLiteral(" in the header")));
    }

    void pictures_data()
    {
        addThemeRows();
    }

    // The screen at 1280 × 720 with a realistic inbox, in each state worth looking at.
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        ScreenFixture f;
        f.source.setLists(realisticConversations(f.server.origin()), realisticGroups());
        // Chat 6 of the inbox below has nothing unread, so the mark is what puts it into the
        // picture of the unread pill.
        f.sandbox.prefs().setStringList(ManualUnreadMarkerStore::conversationKey(1), {"6"});
        DesktopChatScreen &screen = f.open();
        // Set after open(), which has waited for the screen's own label answer, so that answer
        // does not replace these. Label 3 is the one the rows below carry.
        f.sidebar().setLabels({{3, QStringLiteral("Work")}, {4, QStringLiteral("Family")}});
        // Pictures come from the stand-in through the shared loader; rows repaint as they land.
        ImageLoader &loader = f.container.read(imageLoaderProvider);
        DesktopChatListView *list = f.sidebar().listView();
        for (int row = 0; row < f.sidebar().model()->rowCount(); ++row) {
            const ChatListRow &data = f.sidebar().model()->row(row);
            // Only rows in sight are waited for, since a row that is not painted may never ask for
            // its picture. The size is part of the lookup and has to be the one the list uses.
            if (data.avatarUrl && list->viewport()->rect().intersects(list->visualRect(f.sidebar().model()->index(row))))
                QTRY_VERIFY(!loader.cached(*data.avatarUrl, QSize(48, 48)).isNull());
        }
        f.settled();
        // Settles before each picture, so none is taken half loaded, and returns the image for the
        // tests on single pixels.
        const auto shoot = [&](const QString &name) {
            f.settled();
            return saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_screen_") + name));
        };
        shoot(QStringLiteral("all"));
        QTest::mouseClick(f.sidebar().pill("unread"), Qt::LeftButton);
        shoot(QStringLiteral("unread"));
        QTest::mouseClick(f.sidebar().pill("label-3"), Qt::LeftButton);
        shoot(QStringLiteral("label"));
        QTest::mouseClick(f.sidebar().pill("all"), Qt::LeftButton);
        f.tapRow(1);
        // The pointer rests on another row than the selected one, so the picture shows both states
        // side by side.
        QTest::mouseMove(f.sidebar().listView()->viewport(), f.sidebar().listView()->visualRect(f.sidebar().model()->index(3)).center());
        shoot(QStringLiteral("selected"));
        QTest::keyClicks(f.sidebar().searchField(), QStringLiteral("a"));
        f.sandbox.clock().advance(400);
        QTRY_COMPARE(f.sidebar().searchResults()->shown(), DesktopSidebarSearchResults::Shown::hits);
        QVERIFY(f.sidebar().searchResults()->sectionTitles().contains(QStringLiteral("Contacts")));
        shoot(QStringLiteral("search"));
        // The search has to go before the section changes, or its results would still stand in the
        // next pictures.
        screen.search().clear();
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/channels"));
        shoot(QStringLiteral("channels"));
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/chats"));
        f.connectivity.change({ConnectionKind::None});
        QTRY_VERIFY(screen.offlineStrip()->isVisible());
        const QImage offline = shoot(QStringLiteral("offline"));
        // The strip is orange across the top of the window.
        const QColor strip = offline.pixelColor(4, 4);
        // The limits are wide enough for the orange of either theme and still rule out a plain
        // background.
        QVERIFY2(strip.red() > 200 && strip.green() > 120 && strip.blue() < 90, qPrintable(strip.name()));
    }

private:
    static QList<ConversationSummary> realisticConversations(const QString &origin)
    {
        struct Row {
            const char *name;
            const char *preview;
            int minutesAgo;
            qint64 unread;
            const char *status; // own last message's status, or null
            bool pinned;
            bool online;
        };
        // Chosen for variety: counts of 0, 2, 5 and 1200, a pinned chat, the statuses an own
        // message can show here, and ages from 4 minutes to 60 * 24 * 30 minutes, which is 30
        // days.
        const Row rows[] = {
            {"Ama Owusu", "Are we still on for lunch at 1?", 4, 2, nullptr, true, true},
            {"Kofi Boateng", "I sent the invoice this morning", 18, 0, "read", false, false},
            {"Yaw Darko", "Haha, that was brilliant", 55, 0, "delivered", false, true},
            {"Efua Asante", "Can you send me the photos from Saturday?", 130, 5, nullptr, false, false},
            {"Kwame Mensah", "Okay, see you at the station", 60 * 20, 0, "sent", false, false},
            {"Abena Ofori", "The meeting moved to Thursday", 60 * 26, 0, nullptr, false, false},
            {"Kojo Appiah", "Sending...", 60 * 50, 0, "queued", false, false},
            {"Akosua Frimpong", "Happy birthday!! 🎉", 60 * 24 * 4, 1200, nullptr, false, true},
            {"Nana Agyeman", "Could not send", 60 * 24 * 9, 0, "failed", false, false},
            {"Esi Quaye", "Thanks a lot", 60 * 24 * 30, 0, "read", false, false},
        };
        QList<ConversationSummary> list;
        qint64 id = 1;
        for (const Row &row : rows) {
            ConversationSummary c = conversation(id++, QString::fromUtf8(row.name), row.minutesAgo, row.unread);
            c.lastMessagePreview = QString::fromUtf8(row.preview);
            // A status is only given for own messages, so its presence also decides who wrote the
            // last one.
            c.lastMessageFromMe = row.status != nullptr;
            if (row.status)
                c.lastMessageOutgoingStatus = QString::fromLatin1(row.status);
            c.isPinned = row.pinned;
            c.otherUser.isOnline = row.online;
            // `id` has already moved on to the next row, so an odd value here means an even chat:
            // 2, 4, 6, 8 and 10 get a picture, the others keep their initials.
            if (id % 2 == 1)
                c.otherUser.avatarUrl = origin + QStringLiteral("/storage/avatars/%1.png").arg(c.otherUser.id);
            // The same shift applies: `id` is 3, 6 and 9 for the chats 2, 5 and 8, and those carry
            // label 3.
            if (id % 3 == 0)
                c.labelIds = {3};
            list.append(c);
        }
        return list;
    }

    static QList<GroupSummary> realisticGroups()
    {
        // The ids start at 101, well clear of the conversations' 1 to 10. The third group is the
        // channel.
        QList<GroupSummary> list{group(101, "Family 🏡", 9, 3), group(102, "Accra runners", 240, 0), group(103, "Ghana Tech News", 35, 12, true),
                                 group(104, "Book club", 60 * 24 * 2, 0)};
        list[1].lastMessagePreview = QStringLiteral("Sunday 6am at the stadium");
        list[0].labelIds = {3};
        return list;
    }

private Q_SLOTS:
    // "Archived" in the empty pane only switches the sidebar's filter; the pane stays empty.
    void emptyPaneArchivedSetsOnlyTheFilter()
    {
        ScreenFixture f;
        DesktopChatScreen &screen = f.open();
        QCOMPARE(screen.mainPane()->contentKey(), ChatMainPane::kEmptyKey);
        // The button is found by its text. If it were missing nothing would be clicked, and the
        // filter compared below would show it.
        for (QToolButton *action : screen.mainPane()->findChildren<QToolButton *>())
            if (action->text() == QStringLiteral("Archived"))
                action->click();
        QCOMPARE(screen.filterKey(), QStringLiteral("archived"));
        QCOMPARE(screen.mainPane()->contentKey(), ChatMainPane::kEmptyKey);
        QCOMPARE(screen.selectedConversationId(), std::nullopt);
    }

    // On the service's own lists: "New contact" in the new-chat menu opens the contacts; scrolling
    // reaches the third page, where a person saved last is listed; a click on them starts a chat,
    // and the chat list gets its row.
    void aContactOnTheThirdPageStartsAChatWithItsRow()
    {
        ScreenFixture f(ScreenFixture::Lists::service);
        // Esi joins after the chats and Ada's directory were seeded: she has no chat yet, and
        // her entry, saved now, comes after the 120 seeded ones.
        f.server.world().contactDirectory.seeded = 120;
        f.server.world().chats();
        ContactsRepository &directory = f.container.read(contactsRepositoryProvider);
        (void)await(directory.listContacts(1, 1));
        const StandWorld::User esi = f.server.world().addUser(QStringLiteral("0244000123"), QStringLiteral("Esi Newcomer"));
        (void)await(directory.saveContact(esi.name, esi.phone, esi.id));
        DesktopChatScreen &screen = f.open();
        QTRY_VERIFY(!f.rows().isEmpty());
        QVERIFY(!f.rows().contains(esi.name));

        QTest::mouseClick(f.sidebar().newChatButton(), Qt::LeftButton);
        DesktopGlassMenuRow *newContact = nullptr;
        // The assignment inside the macro is meant: it is tried again until the row exists, and
        // the pointer is then kept for the click. The wait for the contacts screen works the same
        // way.
        QTRY_VERIFY(newContact = menuRowOf(f.window, QStringLiteral("New contact")));
        newContact->click();
        ContactsScreen *contacts = nullptr;
        QTRY_VERIFY(contacts = f.window.findChild<ContactsScreen *>());
        // Pages hold 50 contacts, so the list grows from 50 to 100 and then to 120 + 1 = 121, the
        // last one being the contact just saved. Each scroll to the bottom calls for the next
        // page.
        for (int shown : {50, 100, 121}) {
            QTRY_COMPARE(contacts->contacts().size(), shown);
            QTRY_VERIFY(!contacts->isLoading());
            // After the list's pending layout, as a user's scroll is: the bar's range of the rows
            // just added can still be the old one.
            contacts->listView()->scrollToBottom();
        }
        QCOMPARE(contacts->contacts().last().contactUserId, esi.id);
        QListView *list = contacts->listView();
        const QModelIndex row = contacts->model()->index(contacts->model()->rowCount() - 1);
        // Brought into view first, since a click at the place of a row outside the viewport would
        // hit nothing.
        list->scrollTo(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        QTRY_COMPARE(shownToast(), QStringLiteral("Conversation started! Find it in your chats."));
        // One click may start one conversation only, although the toast would read the same after
        // two.
        QCOMPARE(f.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/start")).size(), 1);
        QTRY_VERIFY(!f.window.findChild<ContactsScreen *>());
        // The row arrives with the refresh of the list, after the contacts have closed, so it is
        // waited for; on failure the message names the rows that are there.
        QTRY_VERIFY2(f.rows().contains(esi.name), qPrintable(f.rows().join(u',')));
        Q_UNUSED(screen)
    }

    // Signed in on the stand-in: its labels become pills, its notices and birthday fill the slots,
    // and a dismissed notice leaves the strip at once.
    void sidebarCarriesLabelsNoticesAndBirthdays()
    {
        ScreenFixture f;
        // Signed in before open(), so that the screen's first requests for labels, notices and
        // birthdays already carry the token. The chat lists stay the hand-set ones.
        await(f.container.read(apiServiceProvider).saveToken(f.server.world().issueToken(1)));
        DesktopChatScreen &screen = f.open();
        QTRY_VERIFY(f.sidebar().pill(QStringLiteral("label-1")));
        QTRY_COMPARE(screen.noticeStrip()->notices().size(), 3);
        QVERIFY(f.sidebar().noticeSlot()->isVisible());
        QTRY_VERIFY(screen.birthdayBanner()->isVisible());
        // Emitted in place of a click on the notice's close button, with the notice's key.
        emit screen.noticeStrip()->dismissRequested(QStringLiteral("security-check"));
        QTRY_COMPARE(screen.noticeStrip()->notices().size(), 2);
        // The dismissal is also written down, as a JSON list of keys in text form.
        QCOMPARE(f.sandbox.prefs().getString(QStringLiteral("in_app_notice_dismissed_1")), QStringLiteral(R"(["security-check"])"));
    }
};

// Registers the class above; the moc include after it supplies the meta-object code that Qt Test
// uses to find the private slots and run them by name.
CORVESSA_TEST(ChatScreenTest)
#include "tst_chat_screen.moc"
