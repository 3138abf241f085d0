// A contact or the computer's place shared into a group: the group's own share routes, the
// address the reverse-geocoding stand-in gives, and the coordinates alone when it fails.
#include "group_send_fixture.h"

#include "core/connectivity/connectivity_notifier.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "data/chat_sender.h"
#include "features/chats/ui/chat_view/chat_share_controller.h"
#include "platform/location/fake_location_service.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"

#include <QTest>

namespace {

class PickedContact final : public ShareContactPicker {
public:
    QCoro::Task<std::optional<qint64>> pickContact(QWidget *) override { co_return choice; }
    std::optional<qint64> choice;
};

// The group chat with a fake location source and contact picker.
struct ShareGroup : GroupSendFixture {
    ShareGroup()
        : GroupSendFixture([this](ChatViewDeps &deps) {
              deps.location = &location;
              deps.contactPicker = &contacts;
          })
    {
    }

    [[nodiscard]] QList<StandRequest> lookups() { return f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/reverse")); }
    // Shares what `kind` names ("contact" or "location") as its menu tile does.
    void share(const QString &kind)
    {
        if (kind == u"contact")
            view.shares().shareContact();
        else
            view.shares().shareLocation();
    }
    [[nodiscard]] QList<StandRequest> sharePosts(const QString &kind) { return kind == u"contact" ? posts("/share-contact") : posts("/share-location"); }
    void goOffline()
    {
        f.network.change({ConnectionKind::None});
        (void)QTest::qWaitFor([this] { return !f.container.read(connectivityProvider).isOnline(); }, 5000);
    }
    // The network is back and every pause a waiting message could have has passed.
    void reconnectAndWait()
    {
        f.network.change({ConnectionKind::Wifi});
        (void)QTest::qWaitFor([this] { return f.container.read(connectivityProvider).isOnline(); }, 5000);
        f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        QTest::qWait(200); // a post would reach the stand-in by now
    }
    [[nodiscard]] bool outboxIsEmpty() { return f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty(); }

    FakeLocationService location;
    PickedContact contacts;
};

} // namespace

class GroupSharesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The place goes to the group's share route with the address the lookup gave, or with the
    // coordinates alone when the lookup fails; either way it shows once, as a place.
    void placeIsShared_data()
    {
        QTest::addColumn<int>("lookupStatus"); // 0: the stand-in answers
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("address");
        QTest::newRow("named place") << 0 << "Independence Square" << "Independence Square, Independence Avenue, Accra, Greater Accra Region, Ghana";
        QTest::newRow("lookup fails") << 500 << "" << "";
        QTest::newRow("lookup times out") << -1 << "" << "";
    }
    void placeIsShared()
    {
        QFETCH(int, lookupStatus);
        QFETCH(QString, place);
        QFETCH(QString, address);
        ShareGroup g;
        if (lookupStatus > 0)
            g.f.server.failWith(QStringLiteral("GET"), QStringLiteral("/reverse"), lookupStatus);
        else if (lookupStatus < 0)
            g.f.server.dropConnection(QStringLiteral("GET"), QStringLiteral("/reverse"));
        g.view.shares().shareLocation();
        QTRY_COMPARE(g.posts("/share-location").size(), 1);
        QVERIFY(!g.lookups().isEmpty());
        const QJsonObject body = g.posts("/share-location").first().json();
        QCOMPARE(body.value("latitude").toDouble(), 5.5502);
        QCOMPARE(body.value("longitude").toDouble(), -0.2174);
        QCOMPARE(body.value("place_name").toString(), place);
        QCOMPARE(body.value("address").toString(), address);
        QCOMPARE(body.contains("address"), !address.isEmpty());
        QTRY_COMPARE(g.shown().size(), 1);
        QTRY_VERIFY(g.shown().first().id > 0);
        QTest::qWait(150); // the group's echo
        QCOMPARE(g.shown().size(), 1);
        QVERIFY(g.shown().first().parts.has<Location>());
        QVERIFY(!CentredModal::topOf(&g.f.window));
        QCOMPARE(g.toast(), QString());
    }

    // No position: the progress closes and the toast says why; nothing is posted.
    void noPositionSharesNothing()
    {
        ShareGroup g;
        g.location.failure = QStringLiteral("No position within the time limit");
        g.view.shares().shareLocation();
        QTRY_COMPARE(g.toast(), QStringLiteral("Failed to get location: No position within the time limit"));
        QVERIFY(!CentredModal::topOf(&g.f.window));
        QVERIFY(g.posts("/share-location").isEmpty());
    }

    // A chosen contact goes to the group's share route under the entry's client uuid and shows
    // once as a contact card; a refusal says so once.
    void contactIsShared()
    {
        ShareGroup g;
        g.contacts.choice = 3;
        g.view.shares().shareContact();
        QTRY_COMPARE(g.posts("/share-contact").size(), 1);
        const QJsonObject body = g.posts("/share-contact").first().json();
        QCOMPARE(body.value("contact_id").toInteger(), 3);
        QTRY_COMPARE(g.shown().size(), 1);
        QCOMPARE(body.value("client_uuid").toString(), g.shown().first().clientId.value_or(QString()));
        QTRY_VERIFY(g.shown().first().id > 0);
        QTest::qWait(150);
        QCOMPARE(g.shown().size(), 1);
        QVERIFY(g.shown().first().parts.has<SharedContact>());

        g.f.server.failWith(QStringLiteral("POST"), g.pattern("/share-contact"), 422, QJsonObject{{"message", "Not a contact"}});
        g.view.shares().shareContact();
        QTRY_VERIFY2(g.toast().startsWith(QStringLiteral("Failed to share contact: ")) && g.toast().contains(u"Not a contact"), qPrintable(g.toast()));
        QCOMPARE(g.toast().count(QStringLiteral("Failed to share contact")), 1);
        // The refused card leaves nothing behind to retry.
        QTRY_COMPARE(g.shown().size(), 1);
        QVERIFY(g.outboxIsEmpty());
    }

    // Without a network a contact or a place is not kept for later: the toast says so, nothing
    // shows, nothing waits in the account's file, and nothing reaches the service once the
    // network is back.
    void offlineShareIsNotQueued_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("toast");
        QTest::newRow("contact") << "contact" << "Failed to share contact: No internet connection";
        QTest::newRow("location") << "location" << "Failed to get location: No internet connection";
    }
    void offlineShareIsNotQueued()
    {
        QFETCH(QString, kind);
        QFETCH(QString, toast);
        ShareGroup g;
        g.contacts.choice = 3;
        g.goOffline();
        g.share(kind);
        QTRY_COMPARE(g.toast(), toast);
        QVERIFY(g.shown().isEmpty());
        QVERIFY(g.outboxIsEmpty());
        QVERIFY(!CentredModal::topOf(&g.f.window));
        g.reconnectAndWait();
        QVERIFY(g.sharePosts(kind).isEmpty());
        QVERIFY(g.shown().isEmpty());
    }

    // A share that waits its turn behind a message on the wire when the network goes is given up
    // then, with the same toast, instead of going out once the network is back.
    void shareWaitingWhenTheNetworkGoesIsGivenUp_data() { offlineShareIsNotQueued_data(); }
    void shareWaitingWhenTheNetworkGoesIsGivenUp()
    {
        QFETCH(QString, kind);
        QFETCH(QString, toast);
        ShareGroup g;
        g.contacts.choice = 3;
        g.f.server.hold(QStringLiteral("POST"), g.pattern("/messages"));
        g.view.messageField()->setPlainText(QStringLiteral("where are we?"));
        g.view.sendMessage();
        QTRY_COMPARE(g.posts("/messages").size(), 1);
        g.share(kind);
        QTRY_COMPARE(g.shown().size(), 2);
        g.goOffline();
        // The message on the wire is answered; the share waiting behind it is given up then.
        g.f.server.releaseHeld(QStringLiteral("POST"), g.pattern("/messages"));
        QTRY_COMPARE(g.toast(), toast);
        QTRY_COMPARE(g.shown().size(), 1);
        QTRY_VERIFY(g.shown().first().id > 0); // the message that was on the wire went
        QVERIFY(g.outboxIsEmpty());
        g.reconnectAndWait();
        QVERIFY(g.sharePosts(kind).isEmpty());
        QCOMPARE(g.shown().size(), 1);
    }
};

CORVESSA_TEST(GroupSharesTest)
#include "tst_group_shares.moc"
