// Locking chats and the vault, driven as a person would, offscreen.
#include "account_fixture.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/hidden_chat_vault_source.h"
#include "features/chats/hidden/ui/hidden_chat_code_screen.h"
#include "features/chats/hidden/ui/hidden_chat_intro_sheet.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/hidden/ui/hidden_chats_vault_screen.h"
#include "test_registry.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_theme.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The other user's id is the conversation id plus 100, so conversation 11 carries user 111.
// Keeping the two apart means a mix-up of user id and conversation id cannot pass a comparison
// unnoticed.
QJsonObject conversation(qint64 id, const char *name, const char *preview)
{
    return {{"id", id}, {"other_user", QJsonObject{{"id", id + 100}, {"name", name}}}, {"last_message", QJsonObject{{"body", preview}}},
            {"unread_count", 0}};
}

// Members are built in the order they are declared: the service and the API take parts of the
// base's sandbox, the vault source takes the API, and the flow takes the service, the vault source
// and the theme. Keep that order, or a member would be handed something not yet built.
struct FlowFixture : AccountFixture {
    HiddenChatService hidden{sandbox.prefs()};
    ApiService api{env, sandbox.clock(), sandbox.secrets()};
    HiddenChatVaultSource vault{api, StorageUrlResolver()};
    DesktopTheme theme;
    QList<qint64> opened; // the conversations the vault asked the main window to select
    // The callback captures the fixture's address, so a fixture has to stay where it was built.
    // Designated initialisers must also follow the order of the fields in the struct.
    HiddenChatSetupFlow flow{{.service = hidden, .vaultSource = vault, .theme = theme, .openConversation = [this](qint64 id) { opened.append(id); }}};
    QWidget *caller = nullptr;

    explicit FlowFixture(bool dark = false) : AccountFixture(dark)
    {
        signIn(1);
        // The chat list reads the same locked chats.
        container.overrideWithValue(hiddenChatServiceProvider, hidden);
        // Tests lock ids from 11 to 13, and this answer holds a conversation for each of them. The
        // last one has an empty preview, so a row without message text is drawn too.
        server.overrideRoute("GET", "/api/v1/conversations", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{conversation(11, "Kofi Mensah", "See you at the market"),
                                                                       conversation(12, "Ama Owusu", "Thanks!"), conversation(13, "Yaw", "")}}});
        });
        window.resize(1100, 700);
        // The window is the parent and deletes this widget. It stands for the place in the program
        // from which a flow is started.
        caller = new QWidget(&window);
        caller->resize(window.size());
        window.show();
    }

    // Looks at the topmost surface only, whether it is a sliding route or a modal, and gives null
    // when nothing is open or the content is of another type. That makes it usable as a wait
    // condition. Fetch the page again after each step, since the top may have changed.
    template <typename Page>
    Page *page()
    {
        NavigatorSurface *top = RootNavigator::top(&window);
        if (auto *route = qobject_cast<ConstrainedSlideRightRoute *>(top))
            return qobject_cast<Page *>(route->page());
        if (auto *modal = qobject_cast<CentredModal *>(top))
            return qobject_cast<Page *>(modal->content());
        return nullptr;
    }
    // A failed QVERIFY leaves only this helper, not the test that called it. Setting the text
    // replaces what was typed before, so a second attempt needs no clearing.
    void enterCode(const QString &code)
    {
        auto *screen = page<HiddenChatCodeScreen>();
        QVERIFY(screen);
        screen->findChild<QLineEdit *>("secretCode")->setText(code);
        screen->submit();
    }
    // Expects a flow that has been started and is about to show the intro. It returns once the
    // code is submitted, without waiting for it to be stored, so the caller must wait for the next
    // page or for the flow to end.
    void createCode(const QString &code)
    {
        QTRY_VERIFY(page<HiddenChatIntroSheet>());
        buttonIn(page<HiddenChatIntroSheet>(), "Continue")->click();
        QTRY_VERIFY(page<HiddenChatCodeScreen>());
        QVERIFY(page<HiddenChatCodeScreen>()->mode() == HiddenChatCodeMode::create);
        enterCode(code);
    }
    QList<qint64> hiddenIds() { return await(hidden.hiddenConversationIds()); }
    // Lets the top page finish sliding in before a screenshot.
    void settle()
    {
        // Works for sliding routes only; with a modal or nothing on top the cast gives null and
        // the check fails.
        auto *route = qobject_cast<ConstrainedSlideRightRoute *>(RootNavigator::top(&window));
        QVERIFY(route);
        QTRY_COMPARE(route->animationValue(), 1.0);
    }
};

} // namespace

// Each case starts a flow with startPending, which hands control back while the flow waits for the
// person. The test then acts on the pages and watches the done flag to see the flow finish.
class HiddenChatFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFirstLockTeachesThenTheSecondIsQuiet()
    {
        FlowFixture f;
        auto first = startPending(f.flow.start(f.caller, 11));
        // The spaces are there on purpose: the check with plain "2468" below passes only if the
        // code was trimmed before it was stored.
        f.createCode("  2468 ");
        QTRY_VERIFY(first->done);
        QCOMPARE(f.toast(), QStringLiteral("Chat locked and hidden on this device"));
        QCOMPARE(f.hiddenIds(), QList<qint64>{11});
        QVERIFY(await(f.hidden.verifySecretCode("2468")));
        QVERIFY(!RootNavigator::top(&f.window));

        // With a code already stored, nothing is clicked here. If the intro or the code screen
        // came up, nobody would answer it and the wait for done would time out.
        auto second = startPending(f.flow.start(f.caller, 12));
        QTRY_VERIFY(second->done);
        QVERIFY(!RootNavigator::top(&f.window));
        QCOMPARE(f.hiddenIds(), (QList<qint64>{11, 12}));
    }

    void closingEitherScreenHidesNothing_data()
    {
        QTest::addColumn<bool>("atIntro");
        QTest::newRow("intro") << true;
        QTest::newRow("code screen") << false;
    }
    void closingEitherScreenHidesNothing()
    {
        QFETCH(bool, atIntro);
        FlowFixture f;
        auto flow = startPending(f.flow.start(f.caller, 11));
        QTRY_VERIFY(f.page<HiddenChatIntroSheet>());
        if (atIntro) {
            f.page<HiddenChatIntroSheet>()->findChild<QAbstractButton *>("closeIntro")->click();
        } else {
            buttonIn(f.page<HiddenChatIntroSheet>(), "Continue")->click();
            QTRY_VERIFY(f.page<HiddenChatCodeScreen>());
            f.page<HiddenChatCodeScreen>()->findChild<QAbstractButton *>("backButton")->click();
        }
        // Backing out must still end the flow. Nothing may be left behind: a locked chat without a
        // code would mean the id was stored before the person had finished.
        QTRY_VERIFY(flow->done);
        QVERIFY(!await(f.hidden.hasSecretCode()));
        QVERIFY(f.hiddenIds().isEmpty());
    }

    void theVaultWithoutACodeCreatesThenAsksThenOpens()
    {
        FlowFixture f;
        // Locking through the service skips the flow, which gives a locked chat while no code
        // exists yet.
        await(f.hidden.hideConversation(12));
        auto flow = startPending(f.flow.openVault(f.caller));
        f.createCode("2468");
        // Creating and unlocking use the same screen type, so the mode has to be part of the wait.
        // The type alone could match the create screen while it is still on top.
        QTRY_VERIFY(f.page<HiddenChatCodeScreen>() && f.page<HiddenChatCodeScreen>()->mode() == HiddenChatCodeMode::unlock);
        // Too short, then wrong: the screen stays with its error.
        f.enterCode("12");
        QCOMPARE(f.page<HiddenChatCodeScreen>()->error(), QStringLiteral("Enter at least 4 characters"));
        f.enterCode("1357");
        // A code of sufficient length is checked asynchronously, so the screen is busy right after
        // submitting and the error needs a wait. The length error above is there at once.
        QVERIFY(f.page<HiddenChatCodeScreen>()->isBusy());
        QTRY_COMPARE(f.page<HiddenChatCodeScreen>()->error(), QStringLiteral("Incorrect secret code"));
        QVERIFY(!f.page<HiddenChatCodeScreen>()->isBusy());
        f.settle();
        saveScreenshot(&f.window, "hidden_chat_code_light");
        f.enterCode("2468");
        QTRY_VERIFY(f.page<HiddenChatsVaultScreen>() && !f.page<HiddenChatsVaultScreen>()->isLoading());
        QCOMPARE(f.page<HiddenChatsVaultScreen>()->lockedChats().size(), 1);
        QCOMPARE(f.page<HiddenChatsVaultScreen>()->lockedChats().first().id, qint64(12));
        // The flow lasts as long as the vault is open, so it is still pending here.
        QVERIFY(!flow->done);
    }

    void unlockingTheLastChatLeavesAnEmptyVault()
    {
        FlowFixture f(true);
        await(f.hidden.setSecretCode("2468"));
        await(f.hidden.hideConversation(11));
        await(f.hidden.hideConversation(13));
        auto flow = startPending(f.flow.openVault(f.caller));
        QTRY_VERIFY(f.page<HiddenChatCodeScreen>());
        f.settle();
        saveScreenshot(&f.window, "hidden_chat_code_dark");
        f.enterCode("2468");
        QTRY_VERIFY(f.page<HiddenChatsVaultScreen>() && !f.page<HiddenChatsVaultScreen>()->isLoading());
        QTRY_COMPARE(f.page<HiddenChatsVaultScreen>()->findChildren<QFrame *>("lockedChat").size(), 2);
        f.settle();
        saveScreenshot(&f.window, "hidden_chat_vault_dark");
        // The button is looked up again on each pass, because the rows change after an unlock.
        // With two chats the expected sizes are 1, then 0.
        for (int left = 2; left > 0; --left) {
            f.page<HiddenChatsVaultScreen>()->findChildren<QAbstractButton *>("unlockChat").first()->click();
            QTRY_COMPARE(f.page<HiddenChatsVaultScreen>()->lockedChats().size(), left - 1);
        }
        QCOMPARE(f.toast(), QStringLiteral("Chat moved back to inbox"));
        QTRY_VERIFY(textsOf(f.page<HiddenChatsVaultScreen>()).contains("No locked chats"));
        QVERIFY(f.hiddenIds().isEmpty());
        // An empty vault does not close by itself; the flow ends after the back button.
        f.page<HiddenChatsVaultScreen>()->findChild<QAbstractButton *>("backButton")->click();
        QTRY_VERIFY(flow->done);
    }

    // The chat list reads the locked chats of whoever is signed in.
    void theChatListLeavesLockedChatsOut()
    {
        FlowFixture f;
        ChatListSource &lists = f.container.read(chatListSourceProvider);
        // No value means the ids are not loaded yet, which differs from an empty set. Waiting here
        // keeps the first load out of the signal count below.
        QTRY_VERIFY(lists.hiddenConversationIds().has_value());
        QSignalSpy changed(&lists, &ChatListSource::changed);
        await(f.hidden.hideConversation(12));
        QTRY_COMPARE(lists.hiddenConversationIds(), std::optional<QSet<qint64>>(QSet<qint64>{12}));
        QVERIFY(changed.count() > 0);
        f.sandbox.prefs().setInt(SessionKeys::userId, 2);
        // The session key was written directly, so the provider is told to read again. User 2 has
        // locked nothing, hence an empty set and not a missing value.
        f.container.invalidate(hiddenConversationIdsProvider);
        QTRY_COMPARE(lists.hiddenConversationIds(), std::optional<QSet<qint64>>(QSet<qint64>{}));
    }

    void openingALockedChatSelectsItAndClosesTheVault()
    {
        FlowFixture f;
        await(f.hidden.setSecretCode("2468"));
        await(f.hidden.hideConversation(11));
        await(f.hidden.hideConversation(12));
        auto flow = startPending(f.flow.openVault(f.caller));
        QTRY_VERIFY(f.page<HiddenChatCodeScreen>());
        f.enterCode("2468");
        QTRY_VERIFY(f.page<HiddenChatsVaultScreen>() && !f.page<HiddenChatsVaultScreen>()->isLoading());
        QTRY_COMPARE(f.page<HiddenChatsVaultScreen>()->findChildren<QFrame *>("lockedChat").size(), 2);
        f.settle();
        saveScreenshot(&f.window, "hidden_chat_vault_light");
        // Two chats are locked, so the single id recorded below shows that the chosen one was
        // passed on.
        f.page<HiddenChatsVaultScreen>()->open(12);
        // The vault slides away before the flow ends; on a loaded machine that takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(flow->done, 20000);
        QCOMPARE(f.opened, QList<qint64>{12});
        // Still locked: the chat list keeps leaving it out.
        QCOMPARE(f.hiddenIds(), (QList<qint64>{11, 12}));
    }

    // The program's own flow selects the opened chat in the main window.
    void theProgramsVaultSelectsTheOpenedChat()
    {
        FlowFixture f;
        await(f.hidden.setSecretCode("2468"));
        await(f.hidden.hideConversation(12));
        // This flow comes from the container and not from the fixture. Its selection lands in the
        // provider, and the fixture's own list of opened chats must stay empty.
        auto flow = startPending(f.container.read(hiddenChatSetupFlowProvider).openVault(f.caller));
        QTRY_VERIFY(f.page<HiddenChatCodeScreen>());
        f.enterCode("2468");
        QTRY_VERIFY(f.page<HiddenChatsVaultScreen>() && !f.page<HiddenChatsVaultScreen>()->isLoading());
        f.page<HiddenChatsVaultScreen>()->open(12);
        QTRY_VERIFY_WITH_TIMEOUT(flow->done, 20000);
        QCOMPARE(f.container.read(selectedConversationProvider).value(), std::optional<qint64>(12));
        QVERIFY(f.opened.isEmpty());
    }
};

CORVESSA_TEST(HiddenChatFlowTest)
#include "tst_hidden_chat_flow.moc"
