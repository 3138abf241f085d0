/*
 * These tests drive a chat view's share controller against a stand server and check what it posts,
 * which toast it shows and how many messages the chat ends up with. A fake location service and a
 * fake contact picker supply the input, so a test sets their fields first and then starts the
 * share. Sharing runs asynchronously: results are polled for with the QTRY macros, while checks
 * that nothing more happened come after a wait for the traffic to end. The toast is shared by the
 * whole process, so it is cleared around each chat.
 */
#include "../chat_view/chat_view_fixture.h"
#include "features/chats/reverse_geocoder.h"
#include "features/chats/ui/chat_view/chat_share_controller.h"
#include "platform/location/fake_location_service.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

namespace {


// Answers at once with whatever the test put in choice; an empty choice stands for a cancelled
// picker. The count goes up before the answer is returned, so a test can wait on it even when
// nothing gets posted.
class FakeContactPicker final : public ShareContactPicker {
public:
    QCoro::Task<std::optional<qint64>> pickContact(QWidget *) override
    {
        ++opened;
        co_return choice;
    }
    std::optional<qint64> choice;
    int opened = 0;
};

// Member order matters: the fixture is handed the addresses of the two fakes, and since members
// are destroyed in reverse order, declaring it after them makes it go first, while they still
// exist. The chat and view pointers refer to objects obtained from the fixture and must not be
// used beyond its life.
struct ShareChat {
    ShareChat()
    {
        // The fakes are put in place before the view is opened, so no share can start with other
        // services behind it.
        f.deps().location = &location;
        f.deps().contactPicker = &contacts;
        chat = &f.emptyConversation(ChatViewFixture::kPeer);
        view = &f.open(*chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view->state().isLoading);
        f.waitForChannel(chat->id);
        // A toast left from earlier could otherwise satisfy a later wait on the toast text.
        SnackbarHelper::removeCurrent();
    }
    ~ShareChat() { SnackbarHelper::removeCurrent(); }

    [[nodiscard]] QList<StandRequest> shares(const QString &what) { return f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/%2").arg(chat->id).arg(what)); }
    [[nodiscard]] QList<StandRequest> lookups() { return f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/reverse")); }
    // Gives an empty string when no toast is up, so a polling comparison simply goes on until one
    // appears.
    [[nodiscard]] static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }

    FakeLocationService location;
    FakeContactPicker contacts;
    ChatViewFixture f;
    StandChatWorld::Chat *chat = nullptr;
    ChatView *view = nullptr;
};

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. Every run
// that needs a chat builds its own ShareChat, so request counts start afresh.
class ChatSharesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeFromAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<ReverseGeocodedPlace>("expected");
        // Without a name, the short name is the display name up to its first comma: "Oxford
        // Street, Osu, Accra" gives "Oxford Street".
        QTest::newRow("three parts, no name") << 200 << QJsonObject{{"display_name", "Oxford Street, Osu, Accra"}}
                                              << ReverseGeocodedPlace{QStringLiteral("Oxford Street, Osu, Accra"), QStringLiteral("Oxford Street")};
        QTest::newRow("name wins") << 200 << QJsonObject{{"display_name", "A, B"}, {"name", "Square"}}
                                   << ReverseGeocodedPlace{QStringLiteral("A, B"), QStringLiteral("Square")};
        QTest::newRow("no comma") << 200 << QJsonObject{{"display_name", "Kumasi"}} << ReverseGeocodedPlace{QStringLiteral("Kumasi"), QStringLiteral("Kumasi")};
        // An error can arrive with status 200, so the status alone does not decide; lacking a
        // display name, the result is an empty place.
        QTest::newRow("error answer") << 200 << QJsonObject{{"error", "Unable to geocode"}} << ReverseGeocodedPlace{};
        // The body is usable here, yet a failing status discards it.
        QTest::newRow("status 500") << 500 << QJsonObject{{"display_name", "A, B"}} << ReverseGeocodedPlace{};
    }
    void placeFromAnswer()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(ReverseGeocodedPlace, expected);
        QCOMPARE(ReverseGeocoder::placeFrom(status, body), expected);
    }

    // The position, its address from the stand's /reverse (asked without the API token, with the
    // program's User-Agent), and the service's message in the chat once, echo or not.
    void locationIsSharedWithItsAddress_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("address");
        QTest::newRow("named place") << 5.5502 << -0.2174 << "Independence Square"
                                     << "Independence Square, Independence Avenue, Accra, Greater Accra Region, Ghana";
        QTest::newRow("first part") << 5.6037 << -0.1870 << "Oxford Street" << "Oxford Street, Osu, Accra, Greater Accra Region, Ghana";
        // Empty expectations mean that the lookup finds nothing and the share still goes out with
        // its coordinates.
        QTest::newRow("unknown place") << 40.0 << 3.0 << "" << "";
    }
    void locationIsSharedWithItsAddress()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, place);
        QFETCH(QString, address);
        ShareChat c;
        c.location.position = {lat, lon};
        c.view->shares().shareLocation();
        // The post comes last, after the position and the lookup, so once it is recorded the
        // lookup can be read without another wait.
        QTRY_COMPARE(c.shares(QStringLiteral("share-location")).size(), 1);
        const QJsonObject body = c.shares(QStringLiteral("share-location")).first().json();
        QCOMPARE(body.value("latitude").toDouble(), lat);
        QCOMPARE(body.value("longitude").toDouble(), lon);
        QCOMPARE(body.value("place_name").toString(), place);
        QCOMPARE(body.value("address").toString(), address);
        // toString() gives an empty string for a missing key as well, so the comparison above
        // cannot tell the two apart; this one requires the key to be left out when there is no
        // place.
        QCOMPARE(body.contains("place_name"), !place.isEmpty());
        const StandRequest lookup = c.lookups().first();
        QCOMPARE(lookup.header("User-Agent"), QByteArray("Corvessa-Desktop/1.0"));
        QVERIFY(lookup.header("Authorization").isEmpty());
        QCOMPARE(lookup.query.queryItemValue("zoom"), QStringLiteral("18"));
        QCOMPARE(lookup.query.queryItemValue("addressdetails"), QStringLiteral("1"));
        QTRY_COMPARE(c.view->state().messages.size(), 1);
        c.f.quiet(); // the channel's echo of the same message
        // The polling check passes the moment the count reaches 1; only this second look, after
        // the echo has had time to arrive, would catch a duplicate.
        QCOMPARE(c.view->state().messages.size(), 1);
        QVERIFY(c.view->state().messages.first().parts.has<Location>());
        // No modal may be left over the window once the share has ended.
        QVERIFY(!CentredModal::topOf(&c.f.window));
    }

    // A failing lookup shares the coordinates alone; a failing share closes the progress once
    // and says so.
    void locationFailures()
    {
        ShareChat c;
        c.f.server.failWith(QStringLiteral("GET"), QStringLiteral("/reverse"), 500);
        c.view->shares().shareLocation();
        QTRY_COMPARE(c.shares(QStringLiteral("share-location")).size(), 1);
        const QJsonObject body = c.shares(QStringLiteral("share-location")).first().json();
        // The keys must be absent, not present with empty values.
        QVERIFY(!body.contains("address") && !body.contains("place_name"));
        QVERIFY(body.contains("latitude") && body.contains("longitude"));

        // A place the service refuses says so; one it fails is tried again by the chat's sender.
        c.f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/{id}/share-location"), 422, QJsonObject{{"message", "Invalid place"}});
        c.view->shares().shareLocation();
        QTRY_COMPARE(c.toast(), QStringLiteral("Failed to get location: Invalid place"));
        QVERIFY(!CentredModal::topOf(&c.f.window));

        // The position now fails before anything can be posted, so the toast must carry this text
        // and not the "Invalid place" of the refusal still set on the server.
        c.location.failure = QStringLiteral("No position within the time limit");
        SnackbarHelper::removeCurrent();
        c.view->shares().shareLocation();
        QTRY_COMPARE(c.toast(), QStringLiteral("Failed to get location: No position within the time limit"));
        QVERIFY(!CentredModal::topOf(&c.f.window));
    }

    // Location off and refusals: one toast each and no position asked for.
    void locationRefusals_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<LocationPermission>("first");
        // The answers are what the fake replies when permission is requested, whereas "first" is
        // the state found before asking.
        QTest::addColumn<QList<LocationPermission>>("answers");
        QTest::addColumn<QString>("toast");
        // Permission is granted here, so only the disabled service can be the cause of the toast.
        QTest::newRow("disabled") << false << LocationPermission::granted << QList<LocationPermission>{}
                                  << "Location services are disabled. Please enable location services.";
        QTest::newRow("denied after asking") << true << LocationPermission::denied << QList<LocationPermission>{LocationPermission::denied}
                                             << "Location permissions are denied";
        QTest::newRow("denied for good after asking") << true << LocationPermission::denied << QList<LocationPermission>{LocationPermission::deniedForever}
                                                      << "Location permissions are permanently denied. Please enable them in settings.";
        // No answer is supplied: a permanent denial found at the start is reported with the same
        // text as one given after asking.
        QTest::newRow("denied for good at once") << true << LocationPermission::deniedForever << QList<LocationPermission>{}
                                                 << "Location permissions are permanently denied. Please enable them in settings.";
    }
    void locationRefusals()
    {
        QFETCH(bool, enabled);
        QFETCH(LocationPermission, first);
        QFETCH(QList<LocationPermission>, answers);
        QFETCH(QString, toast);
        ShareChat c;
        c.location.enabled = enabled;
        c.location.permission = first;
        c.location.requestAnswers = answers;
        c.view->shares().shareLocation();
        QTRY_COMPARE(c.toast(), toast);
        QCOMPARE(c.location.positionRequests, 0);
        QVERIFY(c.shares(QStringLiteral("share-location")).isEmpty());
    }

    // Cancelling the picker sends nothing; a chosen contact is posted and shows once; a refused
    // share says so.
    void contactSharing()
    {
        ShareChat c;
        c.view->shares().shareContact();
        QTRY_COMPARE(c.contacts.opened, 1);
        // The picker has opened, but a wrong post could still be on its way, so the absence is
        // checked only after things settle.
        c.f.settled();
        QVERIFY(c.shares(QStringLiteral("share-contact")).isEmpty());

        c.contacts.choice = 2;
        c.view->shares().shareContact();
        // A count of exactly 1 also confirms that the cancelled attempt before it posted nothing.
        QTRY_COMPARE(c.shares(QStringLiteral("share-contact")).size(), 1);
        // Posted under the pending message's client uuid, so a repeat is known as one.
        const QJsonObject shared = c.shares(QStringLiteral("share-contact")).first().json();
        QCOMPARE(shared.value("contact_id").toInteger(), 2);
        QVERIFY(!shared.value("client_uuid").toString().isEmpty());
        QTRY_COMPARE(c.view->state().messages.size(), 1);
        c.f.quiet();
        QCOMPARE(c.view->state().messages.size(), 1);
        QVERIFY(c.view->state().messages.first().parts.has<SharedContact>());

        // A refusal says so once; a failing service would only delay it.
        c.f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/{id}/share-contact"), 422, QJsonObject{{"message", "Not a contact"}});
        c.view->shares().shareContact();
        QTRY_VERIFY(c.toast().startsWith(QStringLiteral("Failed to share contact: ")));
        // The prefix check above would accept a message wrapped twice, as in "Failed to share
        // contact: Failed to share contact: ..."; counting the phrase gives 2 there and fails.
        QCOMPARE(c.toast().count(QStringLiteral("Failed to share contact")), 1);
    }
};

CORVESSA_TEST(ChatSharesTest)
#include "tst_chat_shares.moc"
