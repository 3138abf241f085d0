// Linked devices: reading the entries, the time and icon of each, and the screen against the stand-in.
#include "account_fixture.h"
#include "features/linked_devices/linked_devices_repository.h"
#include "features/linked_devices/ui/linked_devices_screen.h"
#include "shell/account_security_deps.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QLocale>
#include <QPushButton>

namespace {

using Icon = LinkedDeviceLabels::Icon;

// An offset in the text is kept in the result, which the time rows need because they are about
// zones as well as instants.
QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Signs in before a test can open the screen, which loads its list for the signed-in account.
// Cards are counted by object name, at any depth below the screen.
struct DevicesFixture : AccountFixture {
    explicit DevicesFixture(bool dark = false) : AccountFixture(dark) { signIn(1); }
    LinkedDevicesScreen *open() { return show(new LinkedDevicesScreen(linkedDevicesDeps(container))); }
    int cards(QWidget *screen) { return static_cast<int>(screen->findChildren<QFrame *>("accountCard").size()); }
};

} // namespace

class LinkedDevicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts hold English weekday and month names and AM or PM. The default locale
    // belongs to the whole process, so it is set back afterwards for the tests that follow.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    // Now is Tuesday 10 March 2026, 08:00 in the zone +01:00.
    void timeTextCountsCalendarDays_data()
    {
        QTest::addColumn<QDateTime>("stamp");
        QTest::addColumn<QString>("text");
        QTest::newRow("earlier today") << at("2026-03-10T07:05:00+01:00") << "Today at 7:05 AM";
        // Only nine hours before now, but on the previous date, so it counts as yesterday. The
        // next row is 30 hours back and gets the same word, which shows that dates are compared
        // and not hours.
        QTest::newRow("23:00 yesterday") << at("2026-03-09T23:00:00+01:00") << "Yesterday at 11:00 PM";
        QTest::newRow("30 hours ago") << at("2026-03-09T02:00:00+01:00") << "Yesterday at 2:00 AM";
        QTest::newRow("3 days ago") << at("2026-03-07T09:15:00+01:00") << "Saturday at 9:15 AM";
        // Within the last days the weekday is enough, while the row for eight days ago switches to
        // a full date. A weekday there could be taken for the one in the current week.
        QTest::newRow("6 days ago") << at("2026-03-04T21:05:00+01:00") << "Wednesday at 9:05 PM";
        QTest::newRow("8 days ago") << at("2026-03-02T12:00:00+01:00") << "Mar 2, 2026";
        // A stamp ahead of now, as a device with a fast clock could give, must still produce a
        // readable text.
        QTest::newRow("tomorrow") << at("2026-03-11T10:00:00+01:00") << "Wednesday at 10:00 AM";
        // 23:30 UTC on the 9th is already the 10th at +05:00, and is shown in that zone.
        QTest::newRow("own zone") << at("2026-03-10T04:30:00+05:00") << "Today at 4:30 AM";
    }
    void timeTextCountsCalendarDays()
    {
        QFETCH(QDateTime, stamp);
        QFETCH(QString, text);
        // Now is passed in, so the result does not depend on the day the test runs. At the offset
        // of now, the last stamp would read 12:30 AM; the expected 4:30 AM shows that the stamp's
        // own offset is used.
        QCOMPARE(LinkedDeviceLabels::timeText(stamp, at("2026-03-10T08:00:00+01:00")), text);
    }

    void entriesFollowTheirRules_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        // The created time is the one field an entry cannot do without, so each variant starts
        // from it and changes one thing, apart from the full row.
        const QJsonObject base{{"created_at", "2026-03-01T10:00:00Z"}};
        QTest::newRow("bare") << base << true << "" << "Unknown Device";
        QJsonObject full = base;
        // A numeric id is accepted and turned into text, unlike a numeric name, which makes the
        // entry unreadable.
        full.insert("id", 42);
        full.insert("name", "Pixel");
        full.insert("is_current_device", true);
        full.insert("device_type", "mobile_desktop");
        QTest::newRow("full") << full << true << "42" << "Pixel";
        QJsonObject textId = base;
        textId.insert("id", "abc");
        QTest::newRow("text id") << textId << true << "abc" << "Unknown Device";
        QJsonObject numberName = base;
        numberName.insert("name", 7);
        QTest::newRow("numeric name") << numberName << false << "" << "";
        QJsonObject flagText = base;
        flagText.insert("is_current_device", "yes");
        QTest::newRow("text flag") << flagText << false << "" << "";
        QTest::newRow("no created time") << QJsonObject{{"name", "x"}} << false << "" << "";
        QJsonObject badUse = base;
        // The last use may be missing, but if it is there it has to be a readable time.
        badUse.insert("last_used_at", "yesterday");
        QTest::newRow("unreadable last use") << badUse << false << "" << "";
    }
    void entriesFollowTheirRules()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, readable);
        QFETCH(QString, id);
        QFETCH(QString, name);
        try {
            const LinkedDevice device = LinkedDevice::fromJson(json);
            // Reaching this line means nothing was thrown, so a row marked unreadable fails here.
            // In the other direction, the catch fails a readable row that was refused.
            QVERIFY(readable);
            QCOMPARE(device.id, id);
            QCOMPARE(device.name, name);
        } catch (const CorvessaException &) {
            QVERIFY(!readable);
        }
    }

    void iconsFollowTypeThenName_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("icon");
        // The type is looked at first: "web" decides, although the name contains Windows.
        QTest::newRow("web") << "web" << "Windows Chrome" << int(Icon::web);
        QTest::newRow("phone on mobile_desktop") << "mobile_desktop" << "Windows Phone" << int(Icon::smartphone);
        // The name counts as a phone only with the type mobile_desktop. With any other type tried
        // here, the word Windows decides and gives a laptop.
        QTest::newRow("phone elsewhere") << "desktop" << "Windows Phone" << int(Icon::windowsLaptop);
        QTest::newRow("mac") << "mobile_desktop" << "MacBook" << int(Icon::macLaptop);
        QTest::newRow("linux") << "desktop" << "Linux desktop" << int(Icon::desktopComputer);
        QTest::newRow("browser") << "" << "Some browser" << int(Icon::web);
        QTest::newRow("unknown") << "desktop" << "Fridge" << int(Icon::devices);
    }
    void iconsFollowTypeThenName()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(int, icon);
        LinkedDevice device;
        device.name = name;
        // An empty type in the table stands for a device that sent none, so the field stays unset
        // and the name alone decides.
        if (!type.isEmpty())
            device.deviceType = type;
        QCOMPARE(int(LinkedDeviceLabels::iconFor(device)), icon);
    }

    void removingDevicesOneAndAll()
    {
        DevicesFixture f;
        LinkedDevicesScreen *screen = f.open();
        // This desktop, and the account's phone and browser.
        QTRY_COMPARE(f.cards(screen), 3);
        QVERIFY(textsOf(screen).contains("This device"));
        // The number on the button leaves out the current device: three cards, two others.
        QVERIFY(buttonIn(screen, "Log out from all other devices (2)"));
        // The current device and the browser have no delete button.
        QCOMPARE(screen->findChildren<QAbstractButton *>("removeDevice").size(), 1);
        saveScreenshot(&f.window, "linked_devices_light");

        screen->findChild<QAbstractButton *>("removeDevice")->click();
        QTRY_VERIFY(f.modal());
        QVERIFY(textsOf(f.modal()).contains("Are you sure you want to remove \"Android phone\"?"));
        f.pressInModal("Remove");
        QTRY_COMPARE(f.toast(), QStringLiteral("Device removed"));
        QCOMPARE(f.server.requestsTo("DELETE", "/api/v1/linked-devices/1").size(), 1);
        // The card has to go without reopening the screen, and the button's count follows it down
        // from 2 to 1.
        QTRY_COMPARE(f.cards(screen), 2);

        buttonIn(screen, "Log out from all other devices (1)")->click();
        QTRY_VERIFY(f.modal());
        QVERIFY(textsOf(f.modal()).contains("Are you sure you want to log out from 1 other device?"));
        f.pressInModal("Log Out");
        QTRY_COMPARE(f.toast(), QStringLiteral("Logged out from 1 device"));
        QTRY_COMPARE(f.cards(screen), 1);
        // With no other device left, the button disappears instead of showing a zero.
        QVERIFY(!buttonIn(screen, "Log out from all other devices (0)"));
    }

    void pluralsFollowTheCount()
    {
        DevicesFixture f(true);
        // A second desktop sign-in must exist before the screen loads. With the phone and the
        // browser it makes three other devices, enough to see the plural in the question and in
        // the toast.
        signInOnDevice(f.server.world(), 1, "desktop_laptop", "desktop");
        LinkedDevicesScreen *screen = f.open();
        QTRY_VERIFY(buttonIn(screen, "Log out from all other devices (3)"));
        saveScreenshot(&f.window, "linked_devices_dark");
        buttonIn(screen, "Log out from all other devices (3)")->click();
        QTRY_VERIFY(f.modal());
        QVERIFY(textsOf(f.modal()).contains("Are you sure you want to log out from 3 other devices?"));
        f.pressInModal("Log Out");
        QTRY_COMPARE(f.toast(), QStringLiteral("Logged out from 3 devices"));
    }

    void failuresByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        // A 401 is shown as an empty list and not as an error, whereas a 500 gives the error text
        // and a Retry button.
        QTest::newRow("401") << 401 << "No linked devices";
        QTest::newRow("500") << 500 << "Error loading devices";
    }
    void failuresByStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        DevicesFixture f;
        f.server.failWith("GET", "/api/v1/linked-devices", status, QJsonObject{{"message", "no"}});
        LinkedDevicesScreen *screen = f.open();
        QTRY_VERIFY(textsOf(screen).contains(shown));
        if (status == 500) {
            f.server.clearOverrides();
            buttonIn(screen, "Retry")->click();
            QTRY_COMPARE(f.cards(screen), 3);
        }
    }

    // A device the program cannot read (a numeric name) is left out; the others show.
    void aNumericNameLeavesOnlyThatDeviceOut()
    {
        DevicesFixture f;
        // Both entries have an id and a created time, so the numeric name is the only reason for
        // one to be left out.
        f.server.overrideRoute("GET", "/api/v1/linked-devices", [](const StandRequest &) {
            return StandResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", 5}, {"created_at", "2026-03-01T10:00:00Z"}},
                                                  QJsonObject{{"id", 2}, {"name", "Laptop"}, {"created_at", "2026-03-01T10:00:00Z"}}});
        });
        LinkedDevicesScreen *screen = f.open();
        QTRY_COMPARE(f.cards(screen), 1);
        QVERIFY(!textsOf(screen).contains("Error loading devices"));
    }

    void otherDevicesAlreadyGoneCountsAsDone()
    {
        DevicesFixture f;
        f.server.failWith("DELETE", "/api/v1/linked-devices/others", 404);
        // There is no check after this because await passes on an exception: if the 404 were
        // treated as a failure, it would escape here and fail the test.
        await(f.container.read(linkedDevicesRepositoryProvider).deleteOtherDevices());
    }
};

CORVESSA_TEST(LinkedDevicesTest)
#include "tst_linked_devices.moc"
