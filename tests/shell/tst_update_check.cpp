#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "features/updates/ui/app_about_dialog.h"
#include "features/updates/ui/app_update_checker.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/platform_file_providers.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

using Body = QJsonObject;

// Receives what the program asks the system to open in the browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    // Every scheme a download link might name, so that nothing reaches the real desktop.
    inline static const QStringList kSchemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                                             QStringLiteral("smb"), QStringLiteral("corvessa"), QStringLiteral("javascript")};
    // Qt keeps URL handlers per scheme for the whole process and calls the receiver's method by
    // name, so "open" has to stay a slot that takes a QUrl.
    BrowserRecorder()
    {
        for (const QString &scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Gives the schemes back, since the handlers belong to the process and not to one fixture; the
    // next fixture installs its own recorder.
    ~BrowserRecorder() override
    {
        for (const QString &scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// A stand-in answering the version request with `body`, a container talking to it and a
// window the dialogs open over.
struct UpdateFixture {
    // Members are destroyed from the last to the first. The window and the dialogs inside it
    // therefore go before the container whose check cell they refer to, and the container goes
    // before the server and the sandbox.
    TestSandbox sandbox;
    StandServer server;
    ProviderContainer container;
    QWidget window;
    BrowserRecorder browser;

    // Without a body no route is overridden and the server gives its own answer. The server is
    // started before its env text is loaded, and the sandbox is installed in the container before
    // a test reads a provider from it.
    explicit UpdateFixture(std::optional<QJsonValue> body = std::nullopt)
    {
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        sandbox.install(container);
        // The handler keeps its own copy of the body, because it is called long after this
        // constructor's parameter has gone.
        if (body)
            server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/app/version"),
                                 [v = *body](const StandRequest &) { return StandResponse::json(v); });
        window.resize(900, 640);
        window.show();
        // The start-up check runs once per process, and the test functions share one process.
        // Without this reset the first fixture's check would keep the later ones from opening a
        // dialog.
        AppUpdateChecker::resetProcessFlag();
    }

    // Null when no modal is open over the window, which the tests use as their sign that a dialog
    // has closed.
    CentredModal *modal() { return CentredModal::topOf(&window); }
    // Matches the whole text, so "Update" does not find "Update now". Buttons hidden inside the
    // window are passed over, and a null result serves as proof that a button is not offered.
    QPushButton *button(const QString &text)
    {
        for (QPushButton *b : window.findChildren<QPushButton *>())
            if (b->text() == text && b->isVisibleTo(&window))
                return b;
        return nullptr;
    }
    int versionRequests() const { return static_cast<int>(server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/app/version")).size()); }
    // After the check has finished, one more turn of the event loop delivers what was posted
    // meanwhile, before the test looks for a dialog.
    void runCheck(AppUpdateChecker &checker) { await(checker.checkAfterFirstFrame()); QCoreApplication::processEvents(); }
    // The one check of this process, as the composition shares it between the two.
    FutureCell<AppVersionCheckResult> &check() { return container.read(appVersionCheckProvider); }
    // The checker gets a function, so the cell is not read from the container until it is called;
    // aboutDeps() below reads it at once. The function holds a pointer to this fixture, so the
    // fixture has to outlive the checker. The tests get this right by declaring the checker after
    // it.
    AppUpdateChecker::Deps checkerDeps()
    {
        return {.check = [this]() -> FutureCell<AppVersionCheckResult> & { return check(); },
                .prefs = sandbox.prefs(),
                .urlOpener = container.read(urlOpenerProvider)};
    }
    AppAboutDialog::Deps aboutDeps() { return {.check = check(), .urlOpener = container.read(urlOpenerProvider)}; }
};

const QString kLink = QStringLiteral("https://downloads.example.test/corvessa-2.0.0");

// Carries a download link, unlike the bodies written out in the rows; the forced dialog test
// relies on such a body without a link.
Body optionalUpdate(const QString &latest)
{
    return Body{{"latest_version", latest}, {"update_available", true}, {"update_required", false}, {"download_url", kLink}};
}

} // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versionAnswerIsRead_data()
    {
        QTest::addColumn<QJsonValue>("body");
        // When this is true the test ends at the exception, and the remaining columns of the row
        // are not looked at.
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("optional");
        QTest::newRow("optional") << QJsonValue(optionalUpdate("2.0.0")) << false << "2.0.0" << false << true;
        // Both flags are set, yet the result must count as forced and not as optional, so that two
        // dialogs never compete for one answer.
        QTest::newRow("required wins over available") << QJsonValue(Body{{"latest_version", "3.0.0"}, {"update_available", true}, {"update_required", true}}) << false << "3.0.0" << true << false;
        // The same fields may sit one level down under "data" and are read from there.
        QTest::newRow("from the data member") << QJsonValue(Body{{"data", optionalUpdate("2.1.0")}}) << false << "2.1.0" << false << true;
        // A missing version is no error: it reads as "0.0.0", and with no update flag set neither
        // kind of update is reported.
        QTest::newRow("no latest version") << QJsonValue(Body{{"is_latest", true}}) << false << "0.0.0" << false << false;
        // A JSON number is accepted for the version and turned into text, so 2 becomes "2".
        QTest::newRow("number as version") << QJsonValue(Body{{"latest_version", 2}}) << false << "2" << false << false;
        // Flags are stricter than the version: the text "true" is not taken for a boolean, and the
        // whole answer is refused.
        QTest::newRow("flag given as text") << QJsonValue(Body{{"update_required", "true"}}) << true << "" << false << false;
        QTest::newRow("not a map") << QJsonValue(QJsonArray{1, 2}) << true << "" << false << false;
    }
    void versionAnswerIsRead()
    {
        QFETCH(QJsonValue, body);
        QFETCH(bool, fails);
        UpdateFixture f(body);
        AppVersionService &service = f.container.read(appVersionServiceProvider);
        if (fails) {
            // The failure surfaces when the future is awaited, so the await has to be inside the
            // macro.
            QVERIFY_THROWS_EXCEPTION(CorvessaException, await(service.checkForUpdates()));
            return;
        }
        const AppVersionCheckResult result = await(service.checkForUpdates());
        // QTEST compares with the named column of the current row, which is why these columns are
        // not fetched above.
        QTEST(result.info.latestVersion, "latest");
        QTEST(result.requiresForceUpdate(), "forced");
        QTEST(result.hasOptionalUpdate(), "optional");
        QCOMPARE(result.installedVersion, AppVersionService::installedVersionLabel());
        const StandRequest request = f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/app/version")).constFirst();
        // Full decoding turns %2B back into a plus sign, so the label is compared as plain text.
        // The check below makes sure the label has a plus, the character that form-style decoding
        // would read as a space.
        QCOMPARE(request.query.queryItemValue(QStringLiteral("current_version"), QUrl::FullyDecoded), AppVersionService::installedVersionLabel());
        QVERIFY(AppVersionService::installedVersionLabel().contains(QLatin1Char('+')));
    }

    void startUpDialogFollowsTheAnswerAndTheDismissedVersion_data()
    {
        QTest::addColumn<QJsonValue>("body");
        // An empty text means that no version was dismissed; in the next column it means that no
        // dialog may open.
        QTest::addColumn<QString>("dismissed");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("optional") << QJsonValue(optionalUpdate("2.0.0")) << "" << "optionalUpdateDialog";
        QTest::newRow("optional dismissed for this version") << QJsonValue(optionalUpdate("2.0.0")) << "2.0.0" << "";
        // A dismissal covers one version: "2.0.0" is stored, "2.0.1" is offered, the two differ,
        // and the dialog opens again.
        QTest::newRow("optional dismissed for an older version") << QJsonValue(optionalUpdate("2.0.1")) << "2.0.0" << "optionalUpdateDialog";
        QTest::newRow("forced even when dismissed") << QJsonValue(Body{{"latest_version", "2.0.0"}, {"update_required", true}}) << "2.0.0" << "forcedUpdateDialog";
        QTest::newRow("up to date") << QJsonValue(Body{{"is_latest", true}, {"update_available", false}}) << "" << "";
        // The service throws for this body, as the rows above show. The checker has to absorb
        // that: no dialog opens, and an exception leaving runCheck() would fail the test.
        QTest::newRow("unreadable flag") << QJsonValue(Body{{"update_required", "true"}}) << "" << "";
    }
    void startUpDialogFollowsTheAnswerAndTheDismissedVersion()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QString, dismissed);
        QFETCH(QString, dialog);
        UpdateFixture f(body);
        // Stored before the checker exists, so the value is in place whenever the checker reads
        // it.
        if (!dismissed.isEmpty())
            f.sandbox.prefs().setString(AppUpdateChecker::kDismissedVersionKey, dismissed);
        AppUpdateChecker checker(f.checkerDeps(), &f.window);
        f.runCheck(checker);
        // Looks at the dialog from both sides: what lies over the window, and below what the
        // checker itself believes. The two must agree.
        QCOMPARE(f.modal() ? f.modal()->content()->objectName() : QString(), dialog);
        QCOMPARE(checker.isDialogOpen(), !dialog.isEmpty());
    }

    void startUpCheckRunsOncePerProcess()
    {
        UpdateFixture f(optionalUpdate("2.0.0"));
        AppUpdateChecker first(f.checkerDeps(), &f.window);
        f.runCheck(first);
        // Ended without "Later", the answer that stores the version. A stored "2.0.0" would also
        // keep the second checker quiet and hide whether the once-per-process rule works.
        f.modal()->finish(CentredModal::kNoAnswer);
        // A new object with the same window and preferences, so what holds it back cannot be state
        // inside the first checker.
        AppUpdateChecker second(f.checkerDeps(), &f.window);
        f.runCheck(second);
        QVERIFY(!second.isDialogOpen());
        // The about dialog shares the one answer: still a single request.
        showAppAboutDialog(&f.window, f.aboutDeps());
        QTRY_VERIFY(f.window.findChild<QLabel *>(QStringLiteral("aboutStatus"))->isVisibleTo(&f.window));
        // Two checkers and the about dialog have asked by now; a count above 1 would mean that one
        // of them went round the shared cell.
        QCOMPARE(f.versionRequests(), 1);
    }

    void optionalDialogAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("opened");
        QTest::newRow("later remembers the version") << "Later" << "2.0.0" << 0;
        QTest::newRow("update opens the link") << "Update" << "" << 1;
        // An empty answer stands for a click next to the dialog. It closes the dialog without
        // storing a version, so the same update can be offered at the next start.
        QTest::newRow("a click beside stores nothing") << "" << "" << 0;
    }
    void optionalDialogAnswers()
    {
        QFETCH(QString, answer);
        UpdateFixture f(optionalUpdate("2.0.0"));
        AppUpdateChecker checker(f.checkerDeps(), &f.window);
        f.runCheck(checker);
        QVERIFY(f.modal());
        // The modal itself takes the click at (5, 5), close to its top left corner and so beside
        // the centred content.
        if (answer.isEmpty())
            QTest::mouseClick(f.modal(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(f.button(answer), Qt::LeftButton);
        // Checked without waiting: the modal has to be gone by the time the click returns.
        QVERIFY(!f.modal());
        QVERIFY(!checker.isDialogOpen());
        // A key that was never written reads as an empty text, which is what the rows that store
        // nothing expect.
        QTEST(f.sandbox.prefs().getString(AppUpdateChecker::kDismissedVersionKey).value_or(QString()), "stored");
        QTEST(int(f.browser.opened.size()), "opened");
        if (!f.browser.opened.isEmpty())
            QCOMPARE(f.browser.opened.constFirst(), QUrl(kLink));
    }

    void forcedDialogCannotBeClosed()
    {
        UpdateFixture f(Body{{"latest_version", "2.0.0"}, {"update_required", true}});
        AppUpdateChecker checker(f.checkerDeps(), &f.window);
        f.runCheck(checker);
        // The pointer is kept so that the checks below prove it is the same modal, not one that
        // closed and opened again.
        CentredModal *forced = f.modal();
        QVERIFY(forced);
        QTest::mouseClick(forced, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(forced, Qt::Key_Escape);
        QCOMPARE(f.modal(), forced);
        // No link configured: the toast says so and the dialog stays.
        QTest::mouseClick(f.button(QStringLiteral("Update now")), Qt::LeftButton);
        QCOMPARE(f.modal(), forced);
        QVERIFY(SnackbarHelper::activeToast());
        QCOMPARE(SnackbarHelper::activeToast()->message(), QStringLiteral("No download link configured yet."));
        QVERIFY(f.browser.opened.isEmpty());
        // The active toast is reached through static functions and so outlives this fixture. Left
        // in place it would spoil the picture and could be mistaken for a refusal in
        // onlyWebLinksOpen().
        SnackbarHelper::removeCurrent();
        saveScreenshot(&f.window, QStringLiteral("update_forced"));
    }

    void onlyWebLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << kLink << true;
        // QUrl lowers the scheme when it parses, so "HTTP" counts as http.
        QTest::newRow("http, upper case") << QStringLiteral("HTTP://downloads.example.test/setup") << true;
        // The schemes in this and the next three rows have a recorder handler too. If one were let
        // through, it would show up in `opened` and fail the row instead of starting something on
        // the desktop.
        QTest::newRow("local file") << QStringLiteral("file:///tmp/setup.sh") << false;
        QTest::newRow("network share") << QStringLiteral("smb://files.example.test/setup.exe") << false;
        QTest::newRow("another program") << QStringLiteral("corvessa://update") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        // An accepted scheme is not enough: between the second and third slash the host is empty,
        // and the link is refused.
        QTest::newRow("web without host") << QStringLiteral("https:///setup") << false;
    }
    void onlyWebLinksOpen()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        // No body is needed, as no version is asked for; the fixture lends its window, URL opener
        // and recorder.
        UpdateFixture f;
        openUpdateDownloadLink(f.container.read(urlOpenerProvider), &f.window, link, QStringLiteral("No download link configured yet."));
        QCOMPARE(f.browser.opened.size(), opens ? 1 : 0);
        // A refused link is answered with the same toast as a missing one, while an opened link
        // must show none.
        QCOMPARE(SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(),
                 opens ? QString() : QStringLiteral("No download link configured yet."));
        SnackbarHelper::removeCurrent();
    }

    void aboutDialogStates_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("updateButton");
        QTest::newRow("up to date") << QJsonValue(Body{{"latest_version", "0.1.0"}, {"is_latest", true}, {"update_available", false}}) << "You’re up to date" << false;
        QTest::newRow("available") << QJsonValue(optionalUpdate("2.0.0")) << "Update available — latest is 2.0.0" << true;
        QTest::newRow("required") << QJsonValue(Body{{"latest_version", "3.0.0"}, {"update_required", true}}) << "Update required — please install 3.0.0" << true;
        // An empty object is a valid answer that claims nothing, so the dialog shows neither a
        // status nor an update button.
        QTest::newRow("nothing said") << QJsonValue(Body{}) << "" << false;
    }
    void aboutDialogStates()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QString, status);
        UpdateFixture f(body);
        showAppAboutDialog(&f.window, f.aboutDeps());
        auto *statusLine = f.window.findChild<QLabel *>(QStringLiteral("aboutStatus"));
        // The progress bar disappearing marks the end of the check. Waiting for the status line
        // instead would hang on the "nothing said" row, where it stays hidden.
        QTRY_VERIFY(!f.window.findChild<QProgressBar *>()->isVisibleTo(&f.window));
        // A hidden status line counts as empty, whatever text it may still hold.
        QCOMPARE(statusLine->isVisibleTo(&f.window) ? statusLine->text() : QString(), status);
        QTEST(f.button(QStringLiteral("Update")) != nullptr, "updateButton");
        QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version ") + AppVersionService::installedVersionLabel());
        if (QTest::currentDataTag() == QLatin1String("available"))
            saveScreenshot(&f.window, QStringLiteral("about_update_available"));
        QTest::mouseClick(f.button(QStringLiteral("Close")), Qt::LeftButton);
        QVERIFY(!f.modal());
    }

    void aboutDialogWithTheServiceUnreachable()
    {
        UpdateFixture f;
        f.server.dropConnection(QStringLiteral("GET"), QStringLiteral("/api/v1/app/version"));
        // Holds the failure back so that the dialog can first be seen with its progress bar and
        // without an error.
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/app/version"), 200);
        showAppAboutDialog(&f.window, f.aboutDeps());
        auto *error = f.window.findChild<QLabel *>(QStringLiteral("aboutError"));
        QVERIFY(f.window.findChild<QProgressBar *>()->isVisibleTo(&f.window));
        QVERIFY(!error->isVisibleTo(&f.window));
        // Allows ten seconds, where plain QTRY_VERIFY gives up after five.
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisibleTo(&f.window), 10000);
        QCOMPARE(error->text(), QStringLiteral("Could not check for updates"));
        // The installed version is known without the service and has to be shown even when the
        // check fails.
        QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version ") + AppVersionService::installedVersionLabel());
        QVERIFY(!f.button(QStringLiteral("Update")));
    }
};

CORVESSA_TEST(UpdateCheckTest)
#include "tst_update_check.moc"
