// The problem report form against the stand-in: what one report carries, and what it refuses.
#include "../account_security/account_fixture.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/settings/ui/issue_report_screen.h"
#include "platform/files/fake_file_picker.h"
#include "shell/settings_hub.h"
#include "test_registry.h"
#include "widgets/desktop_switch.h"

#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

struct ReportFixture : AccountFixture {
    FakeFilePicker picker;
    IssueReportScreen *screen = nullptr;

    explicit ReportFixture(bool dark = false) : AccountFixture(dark)
    {
        // The fake goes in before issueReportDeps() draws the form's dependencies from the
        // container, so that pickScreenshot() gets its answers from `picker` and opens no real
        // file dialog.
        container.overrideWithValue(filePickerProvider, picker);
        signIn(1);
        screen = show(new IssueReportScreen(issueReportDeps(container), IssueReportSource::settings));
    }
    // Returns a reference to the server's own list and not a snapshot, so a QTRY_COMPARE on its
    // size sees a report that arrives while it waits.
    [[nodiscard]] const QList<QJsonObject> &reports() { return server.world().settings.issueReports; }
};

} // namespace

class IssueReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aReportCarriesItsFieldsInOrder()
    {
        ReportFixture f;
        QCOMPARE(f.screen->infoLines().size(), 3);
        // Checks the first line alone; the other two may end in the dash without failing here.
        QVERIFY(!f.screen->infoLines().first().endsWith(QStringLiteral("—")));
        f.screen->setCategory(QStringLiteral("crash"));
        // Two spaces on each side make 33 characters; the report must hold the 29 between them.
        f.screen->descriptionField()->setPlainText(QStringLiteral("  It closed when I sent a photo  "));
        f.screen->sendButton()->click();
        // Waiting for the toast runs the event loop until the send has finished, so the checks
        // below can read the report without waiting again.
        QTRY_COMPARE(f.toast(), QStringLiteral("Thanks — your report was sent to our team."));
        QCOMPARE(f.reports().size(), 1);
        const QJsonObject report = f.reports().first();
        QCOMPARE(report.value("field_order").toArray(),
                 (QJsonArray{"category", "description", "source", "app_version", "platform", "device_model", "os_version"}));
        QCOMPARE(report.value("category").toString(), QStringLiteral("crash"));
        QCOMPARE(report.value("description").toString(), QStringLiteral("It closed when I sent a photo"));
        QCOMPARE(report.value("source").toString(), QStringLiteral("settings"));
        QCOMPARE(report.value("platform").toString(), QStringLiteral("linux"));
        // Unused extras are left out altogether; a "diagnostics" or "screenshot" key with an empty
        // value would fail here.
        QVERIFY(!report.contains("diagnostics"));
        QVERIFY(!report.contains("screenshot"));
    }

    void aShortDescriptionIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        // The limit counts what is left after trimming: 3 + 9 + 3 characters are 15 as typed but 9
        // trimmed, so the row is refused. The next row sits exactly on the limit of ten and
        // passes.
        QTest::newRow("nine after trimming") << "   123456789   " << false;
        QTest::newRow("ten") << "1234567890" << true;
        QTest::newRow("only spaces") << "              " << false;
    }
    void aShortDescriptionIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        ReportFixture f;
        f.screen->descriptionField()->setPlainText(text);
        f.screen->sendButton()->click();
        if (sent) {
            QTRY_COMPARE(f.reports().size(), 1);
            QVERIFY(f.screen->descriptionError()->isHidden());
        } else {
            // Compared without waiting, because the refusal has to happen within the click itself.
            QCOMPARE(f.screen->descriptionError()->text(), QStringLiteral("Please add at least 10 characters"));
            QVERIFY(f.screen->descriptionError()->isVisibleTo(f.screen));
            // Refused on the spot: no request was started that could still bring a report in.
            QVERIFY(f.container.read(apiServiceProvider).isSettled());
            // An empty list alone would prove little, since a report could still be on its way; it
            // counts because the check before it found the service idle.
            QVERIFY(f.reports().isEmpty());
        }
    }

    void diagnosticsGoOnlyWhenSwitchedOn()
    {
        ReportFixture f;
        f.screen->diagnosticsSwitch()->click();
        f.screen->descriptionField()->setPlainText(QStringLiteral("Calls drop after a minute"));
        f.screen->sendButton()->click();
        QTRY_COMPARE(f.reports().size(), 1);
        // The diagnostics travel as JSON text inside a string field, so they are parsed a second
        // time here.
        const QJsonObject diagnostics = QJsonDocument::fromJson(f.reports().first().value("diagnostics").toString().toUtf8()).object();
        // keys() comes back sorted, so this says nothing about the order sent. Comparing the whole
        // list also makes any further key fail, which guards what leaves the device.
        QCOMPARE(diagnostics.keys(), (QStringList{"connectivity", "locale", "report_source"}));
        QCOMPARE(diagnostics.value("report_source").toString(), QStringLiteral("settings"));
    }

    void aScreenshotGoesByItsNameAndAVanishedOneIsLeftOut_data()
    {
        QTest::addColumn<bool>("deleteFirst");
        QTest::newRow("kept") << false;
        QTest::newRow("deleted before sending") << true;
    }
    void aScreenshotGoesByItsNameAndAVanishedOneIsLeftOut()
    {
        QFETCH(bool, deleteFirst);
        ReportFixture f;
        // The space in the name is deliberate: it has to come through unchanged, both on the form
        // and in the report.
        const QString path = f.sandbox.path(QStringLiteral("crash shot.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        // The answer is queued before pickScreenshot() asks for it.
        f.picker.addChoice({path});
        await(f.screen->pickScreenshot());
        QCOMPARE(f.screen->screenshotLine(), QStringLiteral("crash shot.png"));
        QVERIFY(f.screen->removeScreenshotButton()->isVisibleTo(f.screen));
        // The file goes after the form has taken its name and before the send, so the form still
        // believes it has a screenshot. The report must arrive all the same, without that field.
        if (deleteFirst)
            QVERIFY(QFile::remove(path));
        f.screen->descriptionField()->setPlainText(QStringLiteral("The screen went blank"));
        f.screen->sendButton()->click();
        QTRY_COMPARE(f.reports().size(), 1);
        const QJsonObject report = f.reports().first();
        QCOMPARE(report.contains("screenshot"), !deleteFirst);
        if (!deleteFirst) {
            QCOMPARE(report.value("screenshot").toObject().value("name").toString(), QStringLiteral("crash shot.png"));
            QCOMPARE(report.value("screenshot").toObject().value("content_type").toString(), QStringLiteral("image/png"));
        }
    }

    void aFailedSendKeepsTheForm()
    {
        ReportFixture f;
        // Set before the click, so that the one request this test makes meets the 500.
        f.server.failWith("POST", "/api/v1/support/issue-reports", 500, {{"message", "Server Error"}});
        f.screen->descriptionField()->setPlainText(QStringLiteral("Nothing loads today"));
        f.screen->sendButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Could not send report. Please try again."));
        // The typed text and an enabled button are what let the user try again without writing the
        // report anew.
        QCOMPARE(f.screen->descriptionField()->toPlainText(), QStringLiteral("Nothing loads today"));
        QVERIFY(f.screen->sendButton()->isEnabled());
    }

    void formInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void formInLightAndDark()
    {
        QFETCH(bool, dark);
        ReportFixture f(dark);
        // Five characters are under the limit of ten, so the click brings up the error text and
        // the picture shows the form in its refused state.
        f.screen->descriptionField()->setPlainText(QStringLiteral("Short"));
        f.screen->sendButton()->click();
        QVERIFY(!saveScreenshot(f.screen, dark ? QStringLiteral("settings_issue_report_dark") : QStringLiteral("settings_issue_report_light")).isNull());
    }
};

CORVESSA_TEST(IssueReportTest)
#include "tst_issue_report.moc"
