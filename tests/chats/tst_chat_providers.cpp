#include "chat_fixture.h"
#include "core/async/launch.h"
#include "data/chats/chat_providers.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kList = QStringLiteral("/api/v1/conversations");

struct ProvidersFixture : ChatProvidersFixture {
    OptimizedConversationsNotifier &conversations() { return container.read(optimizedConversationsProvider); }
    // A silent refresh, as the sidebar asks for one.
    void refresh() { launchGuarded(conversations().refreshSilently(), QStringLiteral("refresh")); }
    [[nodiscard]] int listRequests() const { return int(requests(kGet, "/conversations").size()); }
    [[nodiscard]] bool shows(qint64 id)
    {
        const auto &rows = conversations().value().data;
        return rows && std::any_of(rows->begin(), rows->end(), [id](const ConversationSummary &c) { return c.id == id; });
    }
    void loaded()
    {
        await(conversations().result());
        QVERIFY2(conversations().value().hasValue(), qPrintable(conversations().value().error.value_or(QString())));
    }
};

} // namespace

// The chat list providers over the stand-in, with its delay control.
class ChatProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLoadShowsTheSortedList()
    {
        ProvidersFixture f;
        QVERIFY(f.conversations().value().isLoading());
        f.loaded();
        QCOMPARE(f.conversations().value().data->size(), 11);
        QVERIFY(f.conversations().value().data->first().isPinned);
        QCOMPARE(await(f.container.read(optimizedGroupsProvider).result()).size(), 6);
        QCOMPARE(await(f.container.read(optimizedArchivedConversationsProvider).result()).size(), 1);
    }

    void aRefreshDuringTheFirstLoadDoesNothing()
    {
        ProvidersFixture f;
        f.server.delay(kGet, kList, 200);
        f.conversations();
        f.refresh();
        f.loaded();
        QTest::qWait(50);
        QCOMPARE(f.listRequests(), 1);
        QSignalSpy answered(&f.conversations(), &StateCellBase::changed);
        f.refresh();
        QTRY_COMPARE(f.listRequests(), 2);
        QTRY_COMPARE(answered.count(), 1); // nothing left waiting at the end
    }

    // Two quick refreshes: the later load's list stays, even when the earlier one answers last.
    void twoQuickRefreshesShowTheLaterLoad()
    {
        ProvidersFixture f;
        f.loaded();
        f.server.delay(kGet, kList, 400);
        f.refresh();
        QTRY_COMPARE(f.listRequests(), 2);
        StandChatWorld::Chat &fresh = f.chats().conversationBetween(1, 15);
        f.chats().addMessage(fresh, 15, QStringLiteral("Hello from a new chat"));
        f.server.delay(kGet, kList, 0);
        f.refresh();
        QTRY_VERIFY(f.shows(fresh.id));
        QTest::qWait(600); // the first answer has arrived by now
        QVERIFY(f.shows(fresh.id));
        QVERIFY(!f.conversations().value().isLoading());
    }

    // Offline: the repository is replaced, the list reloads keeping its rows, then shows the cache.
    void goingOfflineKeepsTheRowsWhileReloading()
    {
        ProvidersFixture f;
        f.loaded();
        QPointer<ChatRepository> online(&f.container.read(chatRepositoryProvider));
        f.server.clearRequests();
        QList<QPair<bool, qsizetype>> states; // loading, rows shown
        QObject::connect(&f.conversations(), &StateCellBase::changed, &f.container, [&states, &f] {
            const auto &value = f.conversations().value();
            states.append({value.isLoading(), value.data ? value.data->size() : -1});
        });
        f.connectivity.change({ConnectionKind::None});
        f.loaded();
        QCOMPARE(states.first(), (QPair<bool, qsizetype>(true, 11)));
        QCOMPARE(f.conversations().value().data->size(), 11);
        QCOMPARE(f.listRequests(), 0);
        QCOMPARE(&f.container.read(chatRepositoryProvider), online.data()); // the same repository, now offline
        QVERIFY(!online->isOnline());
    }

    // The network coming and going keeps one repository for the account: a flip never leaves
    // another one behind, and the list still loads from the service once the network is back.
    void connectivityFlipsKeepOneRepository()
    {
        ProvidersFixture f;
        f.loaded();
        ChatRepository *repository = &f.container.read(chatRepositoryProvider);
        QSet<ChatRepository *> handedOut{repository};
        QList<QPointer<ChatRepository>> instances{repository};
        for (int i = 0; i < 100; ++i) {
            f.connectivity.change({i % 2 == 0 ? ConnectionKind::None : ConnectionKind::Wifi});
            // Every list and chat that loads after a flip asks for the repository again.
            ChatRepository *read = &f.container.read(chatRepositoryProvider);
            if (!handedOut.contains(read)) {
                handedOut.insert(read);
                instances.append(read);
            }
        }
        QCOMPARE(std::count_if(instances.cbegin(), instances.cend(), [](const QPointer<ChatRepository> &r) { return !r.isNull(); }), 1);
        QCOMPARE(&f.container.read(chatRepositoryProvider), repository);
        f.loaded();
        QVERIFY(repository->isOnline());
        QVERIFY(f.shows(11));
    }

    void theListAsksTheServiceWhenTheNetworkReturns()
    {
        ProvidersFixture f;
        f.loaded();
        f.connectivity.change({ConnectionKind::None});
        f.loaded();
        f.server.clearRequests();
        f.connectivity.change({ConnectionKind::Wifi});
        f.loaded();
        QCOMPARE(f.listRequests(), 1);
    }

    void aFailedSilentRefreshKeepsTheRows()
    {
        ProvidersFixture f;
        f.loaded();
        f.server.failWith(kGet, kList, 500, QJsonObject{{"message", "boom"}});
        f.database->close(); // and no cache to fall back on
        await(f.conversations().refreshSilently());
        QVERIFY(f.conversations().value().hasError());
        QCOMPARE(f.conversations().value().data->size(), 11);
        QVERIFY(!f.conversations().value().isLoading());
    }

    // A list asked for under one account and answered after a switch leaves the new account's
    // list and cache alone.
    void aDelayedListAfterASwitchIsDropped()
    {
        ProvidersFixture f;
        f.loaded();
        StandChatWorld::Chat &fresh = f.chats().conversationBetween(1, 15);
        f.chats().addMessage(fresh, 15, QStringLiteral("Only for account A"));
        f.server.delay(kGet, kList, 300);
        QObject::connect(&f.server, &StandServer::requestRecorded, &f.server, [&f](const StandRequest &) { f.signIn(2); },
                         Qt::SingleShotConnection);
        QSignalSpy changes(&f.conversations(), &StateCellBase::changed);
        f.refresh();
        QTRY_COMPARE(f.listRequests(), 2);
        QTest::qWait(500);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!f.shows(fresh.id));
        QVERIFY(await(f.storage->loadConversations()).isEmpty()); // account B's file
    }

    // After a sign-in the code screen drops the plain lists: the next read loads them again.
    void invalidatedListsLoadAgain()
    {
        ProvidersFixture f;
        QCOMPARE(await(f.container.read(conversationsProvider).result()).size(), 11);
        f.container.invalidate(conversationsProvider);
        f.signIn(3);
        const QList<ConversationSummary> third = await(f.container.read(conversationsProvider).result());
        QVERIFY(std::none_of(third.begin(), third.end(), [](const ConversationSummary &c) { return c.id == 11; }));
    }
};

CORVESSA_TEST(ChatProvidersTest)

#include "tst_chat_providers.moc"
