// A poll made from a group's attachment menu: the composer sheet, the entry shown at once, the
// service's copy in its place, and a failure that takes the entry away.
#include "group_send_fixture.h"

#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "data/chat_sender.h"
#include "data/chat_session.h"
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
    [[nodiscard]] QList<Message> polls() const { return pollsIn(view); }
    [[nodiscard]] static QList<Message> pollsIn(const ChatView &chatView)
    {
        QList<Message> found;
        for (const Message &m : chatView.state().messages)
            if (m.messageType == QStringLiteral("poll"))
                found.append(m);
        return found;
    }
    [[nodiscard]] bool outboxIsEmpty() { return f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty(); }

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

    // A poll the service does not take leaves no entry: the error toast tells the service's own
    // words, or only that it failed when the answer held no message (never what the reader made
    // of it); nothing waits in the account's file and nothing is tried again.
    void failedPollIsTakenAway_data()
    {
        QTest::addColumn<int>("status"); // 200: the service took it, with the answer below
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("toast");
        const QJsonObject resting{{"message", "Polls are resting"}};
        QTest::newRow("service error") << 500 << resting << "Failed to send poll: Polls are resting";
        QTest::newRow("refused") << 422 << QJsonObject{{"message", "The options must be different."}, {"errors", QJsonObject{{"options", QJsonArray{"The options must be different."}}}}}
                                 << "Failed to send poll: The options must be different.";
        QTest::newRow("service error without words") << 503 << QJsonObject() << "Failed to send poll: The server answered with status 503";
        QTest::newRow("answer without a message") << 200 << QJsonObject{{"ok", true}} << "Failed to send poll";
        QTest::newRow("answer that is not a message") << 200 << QJsonObject{{"data", QJsonObject{{"id", 5}}}} << "Failed to send poll";
        QTest::newRow("empty answer") << 200 << QJsonObject{{"data", QJsonObject()}} << "Failed to send poll";
    }
    void failedPollIsTakenAway()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, toast);
        PollChat g;
        if (status != 200)
            g.f.server.failWith(QStringLiteral("POST"), g.pattern("/polls"), status, answer);
        else
            g.f.server.overrideRoute(QStringLiteral("POST"), g.pattern("/polls"), [answer](const StandRequest &) { return StandResponse::json(answer); });
        PollComposerSheet *sheet = g.openComposer();
        QVERIFY(sheet);
        g.composeLunchPoll(*sheet);
        QTRY_COMPARE(g.toast(), toast);
        QTRY_VERIFY(g.polls().isEmpty());
        QVERIFY(g.shown().isEmpty());
        QVERIFY(g.outboxIsEmpty());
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
        // The service's copy takes the composed one's row when the chat's changes are next
        // flushed, which may come just after the toast.
        QTRY_VERIFY(g.shown().size() == 1 && g.shown().first().id == 98765);
        const Message sent = g.shown().first();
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

    // A poll whose chat was closed while it was on its way still settles in the chat: opened
    // again, the chat shows the service's copy in the poll's place, or no poll at all when the
    // service failed it, and nothing is left to send.
    void pollFromAClosedViewSettlesInTheChat_data()
    {
        QTest::addColumn<int>("status"); // 0: the service takes it
        QTest::newRow("taken") << 0;
        QTest::newRow("service error") << 500;
        QTest::newRow("refused") << 422;
    }
    void pollFromAClosedViewSettlesInTheChat()
    {
        QFETCH(int, status);
        PollChat g;
        if (status)
            g.f.server.failWith(QStringLiteral("POST"), g.pattern("/polls"), status, QJsonObject{{"message", "Polls are resting"}});
        g.f.server.delay(QStringLiteral("POST"), g.pattern("/polls"), 400);
        PollComposerSheet *sheet = g.openComposer();
        QVERIFY(sheet);
        g.composeLunchPoll(*sheet);
        QTRY_COMPARE(g.polls().size(), 1);
        const QString uuid = g.polls().first().clientId.value_or(QString());
        QVERIFY(!uuid.isEmpty());
        delete g.f.view;
        g.f.view = nullptr;
        ChatSession *session = g.f.deps().session();
        QVERIFY(session);
        QTRY_COMPARE(g.posts("/polls").size(), 1);
        QTRY_COMPARE(session->sender().pendingCount(), 0);
        QVERIFY(g.outboxIsEmpty());
        g.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        QTest::qWait(200); // a second post would reach the stand-in by now
        QCOMPARE(g.posts("/polls").size(), 1);

        ChatView &again = g.reopen();
        QTRY_VERIFY(!again.state().isLoading);
        const QList<Message> polls = PollChat::pollsIn(again);
        if (status) {
            QVERIFY(polls.isEmpty());
            return;
        }
        QCOMPARE(polls.size(), 1);
        QVERIFY(polls.first().id > 0);
        QCOMPARE(polls.first().clientId, std::optional<QString>(uuid));
        QVERIFY(!ConversationMessageList::isUnsent(polls.first()));
        QVERIFY(polls.first().parts.has<Poll>());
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
