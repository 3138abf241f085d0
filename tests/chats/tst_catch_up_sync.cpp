#include "core/providers/core_providers.h"
#include "data/chats/chat_providers.h"
#include "data/chats/message_sync_service.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "live_chat_fixture.h"
#include "log_capture.h"
#include "services/background_sync_worker.h"
#include "services/delivery_confirmation_service.h"
#include "test_registry.h"

#include <QTest>

namespace {

// A worker whose catch-up only counts its runs.
struct WorkerFixture {
    WorkerFixture()
    {
        // Each run appends its force flag and finishes at once, so the size of `runs` is the
        // number of runs let through.
        worker.setCatchUpSync([this](bool force) -> QCoro::Task<> {
            runs << force;
            co_return;
        });
    }
    // The clock and the source stay above the worker: members are built in declaration order, and
    // the worker is constructed from both.
    FakeClock clock;
    FakeConnectivitySource connectivity;
    BackgroundSyncWorker worker{clock, connectivity};
    QList<bool> runs;
};

struct CatchUpFixture : LiveChatFixture {
    // The stand-in stamps messages with the real time; the cursor must be comparable.
    CatchUpFixture() { sandbox.clock().setNow(QDateTime::currentDateTime()); }
    MessageSyncService &sync() { return container.read(messageSyncServiceProvider); }
    // Every chat of user 1 opened once, so that each is cached with its messages, and the lists
    // caught up.
    void cacheEverything()
    {
        // Opening a chat means fetching its messages through the repository. Archived
        // conversations come from a separate call, so they need their own loop.
        for (const ConversationSummary &c : await(repository->getConversations()))
            await(repository->getMessages(ChatRef::conversation(c.id)));
        for (const ConversationSummary &c : await(repository->getArchivedConversations()))
            await(repository->getMessages(ChatRef::conversation(c.id)));
        for (const GroupSummary &g : await(repository->getGroups()))
            await(repository->getMessages(ChatRef::group(g.id)));
        // Runs last, over the filled cache, and leaves the first cursor behind; the failed-pull
        // test relies on it being set.
        await(sync().syncInbox(true));
    }
    // Empty when no cursor has been stored.
    QString cursor() { return sandbox.prefs().getString(MessageSyncService::kCursorKey).value_or(QString()); }
    void setCursorDaysAgo(int days)
    {
        sandbox.prefs().setString(MessageSyncService::kCursorKey,
                                  sandbox.clock().now().toUTC().addDays(-days).toString(Qt::ISODateWithMs));
    }
    int pulls(const QString &path) { return int(requests(QStringLiteral("GET"), path).size()); }
    int pulls(qint64 conversation) { return pulls(QStringLiteral("/conversations/%1/messages").arg(conversation)); }
};

} // namespace

// When the catch-up runs, what it pulls, what it moves, and the delivery reports.
class CatchUpSyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void throttledForAMinuteUnlessForced_data()
    {
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("runs");
        // One millisecond short of the minute is still throttled: the count stays at the first
        // run. At exactly 60,000 ms the second run goes through.
        QTest::newRow("59 s") << qint64(59'999) << false << 1;
        QTest::newRow("60 s") << qint64(60'000) << false << 2;
        QTest::newRow("forced at 1 s") << qint64(1'000) << true << 2;
    }
    void throttledForAMinuteUnlessForced()
    {
        QFETCH(qint64, afterMs);
        QFETCH(bool, force);
        QFETCH(int, runs);
        WorkerFixture f;
        f.worker.attach();
        await(f.worker.triggerSync());
        f.clock.advance(afterMs);
        LogCapture log;
        await(f.worker.triggerSync(force));
        QCOMPARE(f.runs.size(), runs);
        // The 59,999 ms are reported as 59 s, rounded down. The other two rows must not log the
        // line at all.
        QCOMPARE(log.has(QStringLiteral("⏭️ Desktop sync throttled (last 59s ago)")), afterMs == 59'999);
    }

    void aDetachedWorkerSkips()
    {
        // attach() is left out on purpose: even a forced trigger must not run.
        WorkerFixture f;
        LogCapture log;
        await(f.worker.triggerSync(true));
        QVERIFY(f.runs.isEmpty());
        QVERIFY(log.has(QStringLiteral("⏭️ Desktop sync skipped (worker not attached)")));
    }

    void theNetworkComingBackTriggers_data()
    {
        QTest::addColumn<ConnectionReport>("report");
        QTest::addColumn<bool>("triggers");
        QTest::newRow("wifi") << ConnectionReport{ConnectionKind::Wifi} << true;
        // A report without any kind still counts as a connection; only the report that says None
        // does not trigger.
        QTest::newRow("empty list") << ConnectionReport{} << true;
        QTest::newRow("only none") << ConnectionReport{ConnectionKind::None} << false;
    }
    void theNetworkComingBackTriggers()
    {
        QFETCH(ConnectionReport, report);
        QFETCH(bool, triggers);
        WorkerFixture f;
        f.worker.attach();
        f.connectivity.setCurrent({ConnectionKind::Mobile});
        f.worker.initialize();
        // This first run comes from initialize() itself, with the mobile connection already
        // current.
        QTRY_COMPARE(f.runs.size(), 1);
        f.worker.initialize(); // once per process
        // Moves past the minimum interval; otherwise the throttle would swallow the run that the
        // report should start.
        f.clock.advance(BackgroundSyncWorker::kMinIntervalMs);
        // The worker starts its run from the report's signal, before change() returns.
        f.connectivity.change(report);
        QCOMPARE(f.runs.size(), triggers ? 2 : 1);
    }

    // Five messages that were never pushed are pulled; the chat's row counts them all.
    void missedMessagesArePulledAndCounted()
    {
        CatchUpFixture f;
        f.cacheEverything();
        ChatListSource &lists = f.container.read(chatListSourceProvider);
        QTRY_VERIFY(lists.conversations().hasValue() && !lists.conversations().isLoading());
        // Looks the row up afresh on each call, so the retrying comparison below sees list
        // updates. A missing chat gives an empty summary.
        const auto row = [&lists] {
            for (const ConversationSummary &c : *lists.conversations().data)
                if (c.id == 11)
                    return c;
            return ConversationSummary{};
        };
        const qint64 before = row().unreadCount;
        QVERIFY(f.control(QStringLiteral("miss 11 5")).startsWith(QStringLiteral("5 message(s)")));
        LogCapture log;
        await(f.sync().syncInbox(true));
        QVERIFY(log.has(QStringLiteral("✅ Desktop message sync pulled 5 message(s)")));
        // The list follows the store with a delay, hence the retry. A row that showed 2 unread
        // must show 7.
        QTRY_COMPARE(row().unreadCount, before + 5);
        QCOMPARE(row().lastMessagePreview, f.chats().chat(StandChatWorld::Kind::Conversation, 11)->messages.last().body);
    }

    // The cursor names what changed; a week-old one, or none, pulls every cached conversation.
    void theCursorPicksTheConversations_data()
    {
        QTest::addColumn<int>("cursorDaysAgo");
        QTest::addColumn<bool>("everyConversation");
        QTest::newRow("6 days: only the changed ones") << 6 << false;
        QTest::newRow("8 days: all") << 8 << true;
    }
    void theCursorPicksTheConversations()
    {
        QFETCH(int, cursorDaysAgo);
        QFETCH(bool, everyConversation);
        CatchUpFixture f;
        f.cacheEverything();
        f.control(QStringLiteral("miss 11 1"));
        f.setCursorDaysAgo(cursorDaysAgo);
        // Everything else of user 1 is older than the cursor.
        const QList<qint64> cached = await(f.storage->getCachedConversationIds());
        // Any cached conversation but 11 will do, as 11 is the one with a new message.
        const qint64 quiet = *std::find_if(cached.begin(), cached.end(), [](qint64 id) { return id != 11; });
        for (const bool archived : {false, true})
            for (StandChatWorld::Chat *chat : f.chats().conversationsOf(1, archived))
                for (StandChatWorld::Message &m : chat->messages)
                    if (chat->id != 11)
                        m.createdAt = f.sandbox.clock().now().toUTC().addDays(-30);
        // Caching has already pulled this chat, so only an increase over this count shows a pull
        // by the next sync.
        const int quietPulls = f.pulls(quiet);
        await(f.sync().syncInbox(false));
        QCOMPARE(f.pulls(quiet) > quietPulls, everyConversation);
        // The count covers the whole test. In the 8-day row the sync inside cacheEverything(),
        // which starts without a cursor, must not have asked for changes either; in the 6-day row
        // the last sync must have.
        QCOMPARE(f.requests(QStringLiteral("GET"), QStringLiteral("/sync/changes")).isEmpty(), everyConversation);
    }

    // A failed pull keeps the old cursor, so the next run asks for that chat again.
    void aFailedPullKeepsTheCursor()
    {
        CatchUpFixture f;
        f.cacheEverything();
        const QString first = f.cursor();
        QVERIFY(!first.isEmpty());
        // Without this step a cursor moved by mistake could carry the same time as the old one and
        // go unnoticed.
        f.sandbox.clock().advance(5'000);
        f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/11/messages"), 500);
        await(f.sync().syncInbox(true));
        QCOMPARE(f.cursor(), first);
        f.server.clearOverrides();
        await(f.sync().syncInbox(true));
        // The cursors are compared as text, which follows time order as long as both are written
        // in the same ISO format.
        QVERIFY(f.cursor() > first);
    }

    void aGroupNoLongerJoinedIsDropped()
    {
        CatchUpFixture f;
        f.cacheEverything();
        f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/31/messages"), 403, QJsonObject{{"message", "Forbidden"}});
        const int laterGroupPulls = f.pulls(QStringLiteral("/groups/32/messages"));
        await(f.sync().syncInbox(true));
        // Exactly one more pull shows that the refusal for group 31 did not end the run before
        // group 32.
        QCOMPARE(f.pulls(QStringLiteral("/groups/32/messages")), laterGroupPulls + 1);
        const QList<GroupSummary> groups = await(f.storage->loadGroups());
        QVERIFY(std::none_of(groups.begin(), groups.end(), [](const GroupSummary &g) { return g.id == 31; }));
    }

    void notSignedInOrOfflineSkips()
    {
        CatchUpFixture f;
        f.container.read(connectivityProvider);
        f.connectivity.change({ConnectionKind::None});
        QTRY_VERIFY(!f.container.read(connectivityProvider).isOnline());
        LogCapture log;
        await(f.sync().syncInbox(true));
        QVERIFY(log.has(QStringLiteral("⏭️ Desktop message sync skipped (offline)")));
        // The connection is still down here, so the message expected next also shows that the
        // sign-in check comes before the offline check.
        await(f.sandbox.secrets().remove(SessionKeys::authToken));
        await(f.sync().syncInbox(true));
        QVERIFY(log.has(QStringLiteral("⏭️ Desktop message sync skipped (not logged in)")));
        // Neither skipped run may store a cursor.
        QVERIFY(f.cursor().isEmpty());
    }

    void deliveryReports_data()
    {
        QTest::addColumn<QList<qint64>>("reports");
        QTest::addColumn<int>("requestsFor5");
        QTest::newRow("twice the same id") << QList<qint64>{5, 5} << 1;
        QTest::newRow("zero and negative") << QList<qint64>{0, -5} << 0;
    }
    void deliveryReports()
    {
        QFETCH(QList<qint64>, reports);
        QFETCH(int, requestsFor5);
        ChatFixture f;
        DeliveryConfirmationService service(*f.api);
        for (const qint64 id : reports)
            service.reportDelivered(id);
        // The reports go out once the events pending now are handled.
        QTRY_COMPARE_WITH_TIMEOUT(f.requests(QStringLiteral("POST"), QStringLiteral("/messages/5/delivered")).size(), requestsFor5, kSettleMs);
        // Gives a late duplicate the chance to go out before the second count. The row that
        // expects 0 needs this most, because its first comparison passes before anything could be
        // sent.
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(f.api->isSettled(), kSettleMs);
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/messages/5/delivered")).size(), requestsFor5);
        QVERIFY(f.requests(QStringLiteral("POST"), QStringLiteral("/messages/0/delivered")).isEmpty());
    }

    void aFailedReportIsSentAgainAndOldIdsAreForgotten()
    {
        ChatFixture f;
        DeliveryConfirmationService service(*f.api);
        f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/messages/7/delivered"), 500);
        service.reportDelivered(7);
        // A failed report is forgotten, which is what lets the same id be reported again below.
        QTRY_VERIFY(!service.remembers(7));
        f.server.clearOverrides();
        service.reportDelivered(7);
        // Two requests: the one answered with 500 and the repeat.
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/messages/7/delivered")).size(), 2);
        const qsizetype requestsBefore = f.server.requests().size();
        // Reports as many new ids as the memory holds. That pushes out 7, while 100, the oldest of
        // the new ones, just stays.
        for (qint64 id = 100; id < 100 + DeliveryConfirmationService::kMemory; ++id)
            service.reportDelivered(id);
        QVERIFY(!service.remembers(7));
        QVERIFY(service.remembers(100));
        // Every report answered before the service goes.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.requests().size(), requestsBefore + DeliveryConfirmationService::kMemory, kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.api->isSettled(), kSettleMs);
    }
};

CORVESSA_TEST(CatchUpSyncTest)
#include "tst_catch_up_sync.moc"
