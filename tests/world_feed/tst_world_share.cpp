#include "features/world_feed/ui/world_post_actions.h"
#include "features/world_feed/ui/world_share_dialog.h"
#include "platform/files/fake_url_opener.h"
#include "platform/share/fake_share_service.h"
#include "test_registry.h"
#include "world_feed_pager_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace {

const QString kShareBase = QStringLiteral("https://api.corvessa.test/api/v1");

// The other user's id is the chat id plus 100 (chat 11 has user 111), so code that mixed up the
// two would not pass by accident. Without `at` the chat has no last activity, and `archived`
// stamps it with the current time.
ConversationSummary shareConversation(qint64 id, const QString &name, std::optional<QDateTime> at, bool archived = false,
                                      std::optional<QString> avatar = std::nullopt)
{
    ConversationSummary c;
    c.id = id;
    c.otherUser.id = id + 100;
    c.otherUser.name = name;
    c.otherUser.avatarUrl = avatar;
    c.lastMessageAt = at;
    if (archived)
        c.archivedAt = QDateTime::currentDateTimeUtc();
    return c;
}

GroupSummary shareGroup(qint64 id, const QString &name, std::optional<QDateTime> at)
{
    GroupSummary g;
    g.id = id;
    g.name = name;
    g.lastMessageAt = at;
    return g;
}

// The feed in a window with fake chat lists, a scripted quick send and recording outside roads.
struct ShareRun {
    // `window` is declared last, so when deps() runs in this initialiser the lists, `urls` and
    // `sheet` it points to already exist. Being last, it is also destroyed first, before anything
    // its screen still refers to.
    explicit ShareRun(WorldFeedPagerFixture &fixture, bool dark = false) : f(fixture), window(fixture, deps(dark)) {}
    // Starts from the fixture's screen deps and replaces the share parts. The lambdas capture
    // `this` and read the members when called, so a test may change `sendFailure` between two
    // sends, but the ShareRun must stay in place as long as the screen lives.
    WorldFeedScreen::Deps deps(bool dark)
    {
        WorldFeedScreen::Deps d = f.screenDeps();
        d.dark = [dark] { return dark; };
        WorldFeedShareDialog::Deps &share = d.actions.share;
        share.conversations = [this]() -> QCoro::Task<QList<ConversationSummary>> { co_return conversations; };
        share.groups = [this]() -> QCoro::Task<QList<GroupSummary>> { co_return groups; };
        share.hiddenConversationIds = [this]() -> QCoro::Task<QList<qint64>> { co_return hidden; };
        share.sendText = [this](ChatRef chat, QString text) -> QCoro::Task<> {
            // Recorded before the failure check, so a refused attempt is in `sent` too; tests look
            // at the last entry.
            sent.append({chat, text});
            if (!sendFailure.isEmpty())
                throw CorvessaException(sendFailure);
            // Makes the lambda a coroutine. Without it the exception above would be thrown at the
            // call itself instead of reaching whoever awaits the task.
            co_return;
        };
        // Stands for the chat picker: keeps the text it was handed and answers with `pickerSends`,
        // which is true unless a test changes it.
        d.actions.shareToChats = [this](QWidget *, QString text) -> QCoro::Task<bool> {
            pickerTexts.append(text);
            co_return pickerSends;
        };
        d.actions.urls = &urls;
        d.actions.shareSheet = &sheet;
        d.actions.reportUser = [this](qint64 userId, QString reason, std::optional<QString> details, bool block) -> QCoro::Task<> {
            co_await f.api->reportUser(userId, std::move(reason), std::move(details), block);
        };
        return d;
    }
    // Pages to `id` and presses its share button; the dialog once its chats are in.
    WorldFeedShareDialog *open(qint64 id)
    {
        // Gives nullptr both when the post is not among those held and when no dialog appears
        // within the five seconds dialog() waits, so callers check the result first.
        if (!window.showPost(id))
            return nullptr;
        window.click(WorldPostTarget::share);
        return window.dialog<WorldFeedShareDialog>();
    }
    // The screen's actions on their own, for the menu's entries.
    [[nodiscard]] WorldPostActions actions()
    {
        // These deps point to the same `urls`, `sheet` and lists as the window's, so whatever runs
        // through either is recorded in one place. deps() sets no repository for the actions,
        // hence the next line.
        WorldPostActions::Deps d = deps(false).actions;
        d.repository = f.repository.get();
        return WorldPostActions(std::move(d));
    }
    // The server's own count for the post, whereas shareCalls counts the requests that arrived.
    // The post must exist, as the lookup is dereferenced unchecked.
    [[nodiscard]] int sharesOf(qint64 id) const { return f.server.world().worldFeed.byId(id)->shares; }
    [[nodiscard]] int shareCalls(qint64 id) const { return static_cast<int>(f.requests("POST", QStringLiteral("/world-feed/posts/%1/share").arg(id)).size()); }
    [[nodiscard]] bool dialogOpen() const { return CentredModal::topOf(window.screen.get()) != nullptr; }
    void choose(WorldFeedShareDialog *dialog, const QString &key)
    {
        // A real mouse click on the middle of the tile, so the grid's hit testing is covered along
        // with the action.
        QTest::mouseClick(dialog->actionGrid(), Qt::LeftButton, Qt::NoModifier, dialog->actionGrid()->tileRect(key).center());
    }
    // Builds the expected text from the post currently shown and the link of post `id`, so the
    // window has to be on that same post.
    [[nodiscard]] QString shareTextOf(qint64 id) const
    {
        return WorldPost::shareText(window.post(), f.server.origin() + QStringLiteral("/wf/") + f.server.world().worldFeed.byId(id)->shareCode);
    }

    WorldFeedPagerFixture &f;
    QList<ConversationSummary> conversations;
    QList<GroupSummary> groups;
    QList<qint64> hidden;
    QList<std::pair<ChatRef, QString>> sent;
    QString sendFailure;
    QStringList pickerTexts;
    bool pickerSends = true;
    FakeUrlOpener urls;
    FakeShareService sheet;
    FeedWindow window;
};

// A seeded post on the first page that the service has a link for.
constexpr qint64 kSharedPost = 1060;

} // namespace

// Sharing a world post: the ranking of the recent chats, the share dialog over the feed with its
// quick send and each action carried out (recorded at the stand-in when it went), the post menu's
// copy link and the report form, and a post without a link never shared or copied.
class WorldShareTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recentChatsAreRankedNewestFirst()
    {
        // A fixed start keeps the order independent of the clock. People land on whole minutes and
        // groups thirty seconds after, so no two times are equal: Person 8 is at 7:00 and Group 8
        // at 7:30.
        const QDateTime t0 = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        QList<ConversationSummary> conversations;
        QList<GroupSummary> groups;
        for (int i = 0; i < 12; ++i)
            conversations.append(shareConversation(i + 1, QStringLiteral("Person %1").arg(i + 1), t0.addSecs(i * 60)));
        for (int i = 0; i < 8; ++i)
            groups.append(shareGroup(i + 50, QStringLiteral("Group %1").arg(i + 1), t0.addSecs(i * 60 + 30)));
        // Five days newer than the rest, so it would come first if archived chats were not left
        // out.
        conversations.append(shareConversation(99, QStringLiteral("Archived"), t0.addDays(5), true));
        groups.append(shareGroup(98, QStringLiteral("Quiet group"), std::nullopt));
        const QList<WorldFeedShareTarget> ranked = WorldFeedShareTarget::mergeAndRank(kShareBase, conversations, groups);
        // 22 chats go in and 16 come out. By time alone these run from Person 12 at minute 11 down
        // to Person 3 at minute 2, which leaves no room for the group without a time.
        QCOMPARE(ranked.size(), 16);
        QCOMPARE(ranked.first().name, QStringLiteral("Person 12"));
        QCOMPARE(ranked.at(1).name, QStringLiteral("Person 11"));
        QVERIFY(std::ranges::any_of(ranked, [](const WorldFeedShareTarget &t) { return t.isGroup; }));
        QVERIFY(std::ranges::none_of(ranked, [](const WorldFeedShareTarget &t) { return t.id == 99 || t.id == 98; }));
        // The times can be dereferenced because the one chat lacking a time was just shown to be
        // absent.
        for (int i = 1; i < ranked.size(); ++i)
            QVERIFY(*ranked.at(i - 1).lastActivityAt >= *ranked.at(i).lastActivityAt);

        // A group without a time comes after every one with one.
        const QList<WorldFeedShareTarget> few = WorldFeedShareTarget::mergeAndRank(
            kShareBase, {shareConversation(1, QStringLiteral("Ada"), t0)}, {shareGroup(2, QStringLiteral("Quiet"), std::nullopt)});
        QCOMPARE(few.last().name, QStringLiteral("Quiet"));
    }

    // A relative path is placed under `/storage/` of the base URL and an absolute one stays as it
    // is. An empty string counts as no avatar, the same as a missing one.
    void avatarPaths_data()
    {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<std::optional<QString>>("resolved");
        QTest::newRow("storage path") << std::optional<QString>("avatars/a.jpg") << std::optional<QString>(kShareBase + "/storage/avatars/a.jpg");
        QTest::newRow("absolute") << std::optional<QString>("https://cdn.test/a.jpg") << std::optional<QString>("https://cdn.test/a.jpg");
        QTest::newRow("empty") << std::optional<QString>("") << std::optional<QString>();
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
    }
    void avatarPaths()
    {
        QFETCH(std::optional<QString>, raw);
        const QList<WorldFeedShareTarget> ranked =
            WorldFeedShareTarget::mergeAndRank(kShareBase, {shareConversation(1, QString(), QDateTime::currentDateTimeUtc(), false, raw)}, {});
        QTEST(ranked.first().avatarUrl, "resolved");
        // The chat was given a null name, so there is no letter to take and the initial falls back
        // to a question mark.
        QCOMPARE(ranked.first().initial(), QStringLiteral("?"));
    }

    void aQuickSendGoesToTheChatAndIsCounted()
    {
        WorldFeedPagerFixture f;
        ShareRun run(f);
        run.conversations = {shareConversation(11, QStringLiteral("Ben Sample"), QDateTime::currentDateTimeUtc())};
        // A minute older than Ben's chat, so the group is row 1, the row both sends below use.
        run.groups = {shareGroup(31, QStringLiteral("Harbour walkers"), QDateTime::currentDateTimeUtc().addSecs(-60))};
        run.hidden = {};
        WorldFeedShareDialog *dialog = run.open(kSharedPost);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->targetsShown());
        QCOMPARE(dialog->targets().rowCount(), 2);
        // Read before the refused send, so the final `before + 1` also shows that the refusal
        // added nothing.
        const int before = run.sharesOf(kSharedPost);

        // A refused send: the toast, the dialog stays, the tile takes taps again.
        run.sendFailure = QStringLiteral("Failed to send message: blocked");
        dialog->sendQuick(1);
        QTRY_COMPARE(shownToast(), QStringLiteral("Could not send: Failed to send message: blocked"));
        QVERIFY(run.dialogOpen());
        QVERIFY(!dialog->targets().index(1).data(WorldShareTargetsModel::SendingRole).toBool());

        run.sendFailure.clear();
        dialog->sendQuick(1);
        QTRY_VERIFY(!run.dialogOpen());
        QCOMPARE(run.sent.last().first, ChatRef::group(31));
        QCOMPARE(run.sent.last().second, run.shareTextOf(kSharedPost));
        QTRY_COMPARE(shownToast(), QStringLiteral("Link sent in chat"));
        // Compared without waiting: the share has to be counted by the time the toast is up.
        QCOMPARE(run.sharesOf(kSharedPost), before + 1);
    }

    void hiddenAndNoChatsLeaveTheRowOut()
    {
        WorldFeedPagerFixture f;
        ShareRun run(f);
        // The only chat is also the hidden one, so no targets remain; the action grid must still
        // be there.
        run.conversations = {shareConversation(11, QStringLiteral("Locked"), QDateTime::currentDateTimeUtc())};
        run.hidden = {11};
        WorldFeedShareDialog *dialog = run.open(kSharedPost);
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->targetsList()->isVisible(), false);
        QCOMPARE(dialog->targets().rowCount(), 0);
        QVERIFY(!dialog->targetsShown());
        QVERIFY(dialog->actionGrid()->isVisible());
    }

    // An empty `opened` or `toast` means that column is not checked for the row. `recorded` is the
    // number of share requests expected: 1 when the action went through, 0 when the opener refused
    // the URL.
    void eachActionIsCarriedOut_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("opened");  // the start of the URL handed to the desktop
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("recorded");
        QTest::newRow("copy") << "copy" << false << "" << "Link copied to clipboard" << 1;
        QTest::newRow("whatsapp") << "whatsapp" << false << "https://wa.me/?text=" << "" << 1;
        QTest::newRow("whatsapp refused") << "whatsapp" << true << "" << "Could not open WhatsApp" << 0;
        QTest::newRow("telegram") << "telegram" << false << "https://t.me/share/url?url=" << "" << 1;
        QTest::newRow("x refused") << "twitter" << true << "" << "Could not open X" << 0;
        QTest::newRow("facebook") << "facebook" << false << "https://www.facebook.com/sharer/sharer.php?u=" << "" << 1;
        QTest::newRow("email refused") << "email" << true << "" << "Could not open email app" << 0;
        QTest::newRow("more") << "more" << false << "" << "" << 1;
        QTest::newRow("corvessa") << "corvessa" << false << "" << "" << 1;
    }
    void eachActionIsCarriedOut()
    {
        QFETCH(QString, key);
        QFETCH(bool, refuse);
        QFETCH(QString, opened);
        QFETCH(QString, toast);
        QFETCH(int, recorded);
        WorldFeedPagerFixture f;
        ShareRun run(f);
        run.urls.setRefuse(refuse);
        WorldFeedShareDialog *dialog = run.open(kSharedPost);
        QVERIFY(dialog);
        const QString text = run.shareTextOf(kSharedPost);
        run.choose(dialog, key);
        QTRY_VERIFY(!run.dialogOpen());
        if (!toast.isEmpty())
            QTRY_COMPARE(shownToast(), toast);
        QTRY_COMPARE(run.shareCalls(kSharedPost), recorded);
        if (!opened.isEmpty()) {
            // Exactly one URL may be handed over. It is compared in encoded form and only up to
            // the parameter that carries the shared content.
            QCOMPARE(run.urls.opened().size(), 1);
            QVERIFY2(run.urls.opened().first().toString(QUrl::FullyEncoded).startsWith(opened), qPrintable(run.urls.opened().first().toString()));
        }
        if (key == QLatin1String("copy"))
            QCOMPARE(QGuiApplication::clipboard()->text(), text);
        if (key == QLatin1String("more"))
            QCOMPARE(run.sheet.shared().first().text, text);
        if (key == QLatin1String("corvessa"))
            QCOMPARE(run.pickerTexts, QStringList{text});
    }

    // Opening the dialog must not count as a share by itself; only a carried out action does.
    void closingWithoutAChoiceRecordsNothing()
    {
        WorldFeedPagerFixture f;
        ShareRun run(f);
        WorldFeedShareDialog *dialog = run.open(kSharedPost);
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton *>(QStringLiteral("WorldShareClose"))->click();
        QTRY_VERIFY(!run.dialogOpen());
        QCOMPARE(run.shareCalls(kSharedPost), 0);
        QVERIFY(run.urls.opened().isEmpty());
    }

    // The service gives this post no link: nothing is shared, copied or counted.
    void aPostWithoutALinkIsNeverSharedOrCopied()
    {
        WorldFeedPagerFixture f;
        StandWorldFeed &feed = f.server.world().worldFeed;
        // The posts must be seeded before one can be found and moved.
        feed.seedOnce();
        const auto linkless = std::ranges::find_if(feed.posts, [](const StandWorldFeed::Post &p) { return p.id == StandWorldFeed::kPostWithoutLink; });
        // showPost steps only through the posts already held, so the post is brought to the front
        // to be on the first page.
        feed.posts.move(std::distance(feed.posts.begin(), linkless), 0);
        ShareRun run(f);
        QVERIFY(run.window.showPost(StandWorldFeed::kPostWithoutLink));
        run.window.click(WorldPostTarget::share);
        QTRY_COMPARE(shownToast(), QStringLiteral("Failed to share: This post has no share link"));
        QVERIFY(!run.dialogOpen());

        // A known text on the clipboard, so that the later comparison proves the failed copy left
        // it alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        WorldPostActions actions = run.actions();
        await(actions.copyLink(run.window.screen.get(), run.window.post()));
        QCOMPARE(shownToast(), QStringLiteral("Failed to copy link: This post has no share link"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(run.shareCalls(StandWorldFeed::kPostWithoutLink), 0);
    }

    // The menu's entry differs from the dialog's copy action: it puts the bare link on the
    // clipboard, not the whole share text, and records no share.
    void copyLinkCopiesTheLinkAlone()
    {
        WorldFeedPagerFixture f;
        ShareRun run(f);
        QVERIFY(run.window.showPost(kSharedPost));
        WorldPostActions actions = run.actions();
        await(actions.copyLink(run.window.screen.get(), run.window.post()));
        QCOMPARE(QGuiApplication::clipboard()->text(), f.server.origin() + QStringLiteral("/wf/") + f.server.world().worldFeed.byId(kSharedPost)->shareCode);
        QCOMPARE(shownToast(), QStringLiteral("Link copied to clipboard"));
        QCOMPARE(run.shareCalls(kSharedPost), 0);
    }

    void theReportForm_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("block");
        QTest::newRow("no details, no block") << "   " << false;
        QTest::newRow("details and block") << "  Sends me spam links " << true;
    }
    void theReportForm()
    {
        QFETCH(QString, details);
        QFETCH(bool, block);
        WorldFeedPagerFixture f;
        ShareRun run(f);
        QVERIFY(run.window.showPost(kSharedPost));
        WorldPostActions actions = run.actions();
        const QVariantMap post = run.window.post();
        // Started without waiting for its end, since the task finishes only after the form it
        // opens has been filled in below; awaiting it here would block the test.
        const auto pending = startPending(actions.reportCreator(run.window.screen.get(), post));
        QTRY_VERIFY(run.dialogOpen());
        QWidget *form = CentredModal::topOf(run.window.screen.get())->content();
        QCOMPARE(form->objectName(), QStringLiteral("WorldReportDialog"));
        QPushButton *report = buttonIn(form, QStringLiteral("Report"));
        QVERIFY(report && !report->isEnabled());
        // Report stays disabled until a reason is chosen. The first entry is the one sent as
        // `spam`.
        form->findChild<QComboBox *>()->setCurrentIndex(0);
        QVERIFY(report->isEnabled());
        form->findChild<QPlainTextEdit *>()->setPlainText(details);
        form->findChild<QCheckBox *>()->setChecked(block);
        report->click();
        QTRY_VERIFY(pending->done);
        QCOMPARE(shownToast(), QStringLiteral("User reported successfully"));
        const QList<StandRequest> sent = f.requests("POST", QStringLiteral("/reports/%1").arg(WorldPost::creatorId(post).value()));
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().json();
        QCOMPARE(body.value("reason").toString(), QStringLiteral("spam"));
        QCOMPARE(body.value("block").toBool(), block);
        // A missing key would also read as false above, so the row without a block needs this
        // check to show that the key was sent.
        QVERIFY(body.contains("block"));
        // Details are trimmed, and left out of the body when nothing remains: three spaces send no
        // key, while `  Sends me spam links ` arrives without its outer spaces.
        QCOMPARE(body.contains("details"), !details.trimmed().isEmpty());
        if (!details.trimmed().isEmpty())
            QCOMPARE(body.value("details").toString(), details.trimmed());
    }

    void aPostWithoutCreatorCannotBeReported()
    {
        WorldFeedPagerFixture f;
        // One page with a single post that has no `creator`, set up before the window opens so
        // that the feed loads it.
        f.answerPages({feedPage({QJsonObject{{"id", 5}, {"type", "image"}, {"media_url", "storage/chat/p.jpg"}}}, 1, 1)});
        ShareRun run(f);
        QVERIFY(run.window.showPost(5));
        WorldPostActions actions = run.actions();
        // Can be awaited directly, as no form opens that would need an answer.
        await(actions.reportCreator(run.window.screen.get(), run.window.post()));
        QCOMPARE(shownToast(), QStringLiteral("Unable to report: user information not available"));
        QVERIFY(!run.dialogOpen());
    }

    void theDialogInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theDialogInLightAndDark()
    {
        QFETCH(bool, dark);
        WorldFeedPagerFixture f;
        ShareRun run(f, dark);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QStringList names{"Ben Sample", "Chidi Test", "Efua Mensah", "Kofi Boateng", "Ama Owusu", "Yaw Darko", "Abena Asante"};
        for (int i = 0; i < names.size(); ++i)
            run.conversations.append(shareConversation(i + 1, names.at(i), now.addSecs(-i * 600)));
        // Five minutes old, so it falls between the first person (now) and the second (ten minutes
        // ago) and the row shows a group among people.
        run.groups = {shareGroup(31, QStringLiteral("Harbour walkers"), now.addSecs(-300))};
        WorldFeedShareDialog *dialog = run.open(kSharedPost);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->targetsShown());
        // The picture is only saved, not compared; what the test itself asserts is that the dialog
        // opens and shows its chats.
        saveScreenshot(run.window.screen.get(), dark ? QStringLiteral("world_share_dark") : QStringLiteral("world_share_light"));
    }
};

CORVESSA_TEST(WorldShareTest)
#include "tst_world_share.moc"
