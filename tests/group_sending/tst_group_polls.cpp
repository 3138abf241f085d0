// A poll made from a group's attachment menu: the composer sheet, the entry shown at once, the
// service's copy in its place, and a failure that takes the entry away.
#include "group_send_fixture.h"

#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "data/chat_sender.h"
#include "data/chats/conversation_message_list.h"
#include "features/chats/ui/attach/chat_attachment_menu_sheet.h"
#include "features/chats/ui/chat_view/desktop_message_composer_pill.h"
#include "features/polls/ui/poll_composer_sheet.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/desktop_switch.h"
#include "widgets/navigator_surface.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The group chat with the attach button's tiles caught instead of shown as a sheet.
struct PollChat : GroupSendFixture {
    PollChat()
        : GroupSendFixture([this](ChatViewDeps &deps) {
              deps.showAttachmentMenu = [this](QWidget *, QWidget *, ChatAttachmentMenuCallbacks callbacks) { tiles = std::move(callbacks); };
          })
    {
    }

    // The attach button, then the "Poll" tile: the poll composer sheet over the chat.
    PollComposerSheet *openComposer()
    {
        view.composerPill()->attachButton()->click();
        if (!tiles.onPoll)
            return nullptr;
        tiles.onPoll();
        (void)QTest::qWaitFor([this] { return composerSheet() != nullptr; }, 5000);
        return composerSheet();
    }
    [[nodiscard]] PollComposerSheet *composerSheet() const
    {
        auto *surface = qobject_cast<BottomSheetSurface *>(RootNavigator::top(&f.window));
        return surface ? surface->findChild<PollComposerSheet *>() : nullptr;
    }
    // Composes "Lunch where?" with three places, several answers allowed, and sends it.
    void composeLunchPoll(PollComposerSheet &sheet)
    {
        sheet.questionField()->setText(QStringLiteral("Lunch where?"));
        sheet.addOption();
        const QStringList options{QStringLiteral("Kitchen"), QStringLiteral("Canteen"), QStringLiteral("Out")};
        for (int i = 0; i < options.size(); ++i)
            sheet.optionFields().at(i)->setText(options.at(i));
        sheet.multipleSwitch()->click();
        sheet.sendButton()->click();
    }
    [[nodiscard]] QList<Message> polls() const
    {
        QList<Message> found;
        for (const Message &m : shown())
            if (m.messageType == QStringLiteral("poll"))
                found.append(m);
        return found;
    }

    ChatAttachmentMenuCallbacks tiles;
};

} // namespace

class GroupPollsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The poll shows at once as the user's own "sending" poll with its question, then becomes
    // the service's copy in the same row ("Poll sent"); the group's echo adds no second one.
    void pollFromTheMenuIsReplacedByTheServiceCopy()
    {
        PollChat g;
        g.f.server.delay(QStringLiteral("POST"), g.pattern("/polls"), 400);
        PollComposerSheet *sheet = g.openComposer();
        QVERIFY(sheet);
        g.composeLunchPoll(*sheet);
        QTRY_COMPARE(g.polls().size(), 1);
        const Message pending = g.polls().first();
        const QString uuid = pending.clientId.value_or(QString());
        QCOMPARE(pending.id, 0);
        QCOMPARE(pending.body, QStringLiteral("Lunch where?"));
        QCOMPARE(pending.sendState, std::optional<SendState>(SendState::Sending));
        QCOMPARE(pending.senderId, GroupViewFixture::kMe);
        QVERIFY(pending.parts.has<Poll>());
        QCOMPARE(pending.parts.find<Poll>()->question, std::optional<QString>(QStringLiteral("Lunch where?")));
        QVERIFY(!g.composerSheet());

        QTRY_VERIFY(g.entry(uuid).id > 0);
        QVERIFY(!ConversationMessageList::isUnsent(g.entry(uuid)));
        QTRY_COMPARE(g.toast(), QStringLiteral("Poll sent"));
        const QList<StandRequest> posts = g.posts("/polls");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().json();
        QCOMPARE(body.value("question").toString(), QStringLiteral("Lunch where?"));
        QCOMPARE(body.value("options").toArray(), (QJsonArray{"Kitchen", "Canteen", "Out"}));
        QCOMPARE(body.value("allow_multiple").toBool(), true);
        QCOMPARE(body.value("is_anonymous").toBool(), false);
        QCOMPARE(body.value("client_id").toString(), uuid);
        QVERIFY(g.f.server.world().polls.byMessage(true, g.entry(uuid).id));
        QTest::qWait(200); // the group's echo
        QCOMPARE(g.polls().size(), 1);
        QCOMPARE(g.shown().size(), 1);
    }

    // A poll the service does not take leaves no entry: the error toast says why, nothing waits
    // in the account's file and nothing is tried again.
    void failedPollIsTakenAway_data()
    {
        QTest::addColumn<int>("status"); // 0: an answer without a message
        QTest::addColumn<QString>("cause"); // what the toast tells after "Failed to send poll: "
        QTest::newRow("service error") << 500 << QStringLiteral("Polls are resting");
        QTest::newRow("refused") << 422 << QStringLiteral("Polls are resting");
        QTest::newRow("no message in the answer") << 0 << QStringLiteral("Message missing sender_id");
    }
    void failedPollIsTakenAway()
    {
        QFETCH(int, status);
        QFETCH(QString, cause);
        PollChat g;
        if (status)
            g.f.server.failWith(QStringLiteral("POST"), g.pattern("/polls"), status, QJsonObject{{"message", "Polls are resting"}});
        else
            g.f.server.overrideRoute(QStringLiteral("POST"), g.pattern("/polls"), [](const StandRequest &) { return StandResponse::json(QJsonObject{{"ok", true}}); });
        PollComposerSheet *sheet = g.openComposer();
        QVERIFY(sheet);
        g.composeLunchPoll(*sheet);
        QTRY_VERIFY2(g.toast().startsWith(QStringLiteral("Failed to send poll: ")) && g.toast().contains(cause), qPrintable(g.toast()));
        QCOMPARE(g.toast().count(QStringLiteral("Failed to send poll")), 1);
        QTRY_VERIFY(g.polls().isEmpty());
        QVERIFY(g.shown().isEmpty());
        QVERIFY(g.f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty());
        g.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        QTest::qWait(200);
        QCOMPARE(g.posts("/polls").size(), 1);
        QVERIFY(g.shown().isEmpty());
    }

    // An answer that carries the message but not its poll still shows the composed poll.
    void answerWithoutPollDataKeepsTheComposedPoll()
    {
        PollChat g;
        g.f.server.overrideRoute(QStringLiteral("POST"), g.pattern("/polls"), [&g](const StandRequest &r) {
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 98765},
                                                                        {"group_id", g.chat.id},
                                                                        {"sender_id", GroupViewFixture::kMe},
                                                                        {"body", "Lunch where?"},
                                                                        {"client_uuid", r.json().value("client_id")},
                                                                        {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}}}},
                                       201);
        });
        PollComposerSheet *sheet = g.openComposer();
        QVERIFY(sheet);
        g.composeLunchPoll(*sheet);
        QTRY_COMPARE(g.toast(), QStringLiteral("Poll sent"));
        QCOMPARE(g.shown().size(), 1);
        const Message sent = g.shown().first();
        QCOMPARE(sent.id, 98765);
        QCOMPARE(sent.messageType, std::optional<QString>(QStringLiteral("poll")));
        QVERIFY(sent.parts.has<Poll>());
        QCOMPARE(sent.parts.find<Poll>()->question, std::optional<QString>(QStringLiteral("Lunch where?")));
    }

    // Without a network a poll is not kept for later: a toast, nothing shown, nothing posted.
    void offlinePollIsNotQueued()
    {
        PollChat g;
        g.f.network.change({ConnectionKind::None});
        QTRY_VERIFY(!g.f.container.read(connectivityProvider).isOnline());
        PollComposerSheet *sheet = g.openComposer();
        QVERIFY(sheet);
        g.composeLunchPoll(*sheet);
        QTRY_COMPARE(g.toast(), QStringLiteral("Failed to send poll: No internet connection"));
        QVERIFY(g.shown().isEmpty());
        QVERIFY(g.f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty());
        QTest::qWait(100);
        QVERIFY(g.posts("/polls").isEmpty());
    }

    // The poll composer over the group chat, in both themes.
    void composerOverTheChat_data() { addThemeRows(); }
    void composerOverTheChat()
    {
        const ThemeRow theme = useThemeRow();
        PollChat g;
        g.f.window.resize(1000, 720);
        g.view.resize(g.f.window.size());
        PollComposerSheet *sheet = g.openComposer();
        QVERIFY(sheet);
        sheet->questionField()->setText(QStringLiteral("Which pattern do we weave for the festival?"));
        sheet->addOption();
        const QStringList options{QStringLiteral("Adweneasa"), QStringLiteral("Oyokoman"), QStringLiteral("Sika Futoro")};
        for (int i = 0; i < options.size(); ++i)
            sheet->optionFields().at(i)->setText(options.at(i));
        sheet->anonymousSwitch()->click();
        QTest::qWait(300);
        saveScreenshot(&g.f.window, theme.picture(QStringLiteral("group_poll_composer")));
        QTest::keyClick(RootNavigator::top(&g.f.window), Qt::Key_Escape);
        QTRY_VERIFY(!g.composerSheet());
    }
};

CORVESSA_TEST(GroupPollsTest)
#include "tst_group_polls.moc"
