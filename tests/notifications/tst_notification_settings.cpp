// The notification settings screen against the stand-in: what it shows from the service, what
// "Save" sends and changes locally (toast rules, preferences), and what it leaves alone when the
// save fails, when the user leaves without saving, and when the screen closes during a save.
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "core/theme/theme_service.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/notification_settings.h"
#include "features/notifications/ui/notification_settings_screen.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/desktop_switch.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

// Shared by the route overrides and the request counts, so both refer to the same endpoint.
const QString kSettings = QStringLiteral("/api/v1/notification-settings");

} // namespace

// Runs the real screen and providers against a local server. A save is judged in three places: the
// requests the server recorded, the toast rules held by the provider, and the stored preferences.
// A test that expects no change has to look at all that could have changed.
class NotificationSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<StandServer> _server;
    std::unique_ptr<ProviderContainer> _ref;
    // Used for the issued token, the stored user id and the server's settings rows, so that all
    // three speak of the same user.
    qint64 _userId = 1;

    // The screen as the router builds it, in a window of its own so that its toasts have a home.
    std::unique_ptr<NotificationSettingsScreen> openScreen()
    {
        auto screen = std::make_unique<NotificationSettingsScreen>(*_ref);
        screen->resize(520, 420);
        // Needed for the isVisible() checks: Qt reports a child as visible only when its window is
        // shown.
        screen->show();
        return screen;
    }
    // Recognises the page by the object name of the stack's current widget. The load is
    // asynchronous, so tests poll this before touching a switch.
    static bool showsSwitches(const NotificationSettingsScreen &screen)
    {
        return screen.findChild<QStackedWidget *>()->currentWidget()->objectName() == QStringLiteral("scroll");
    }
    // Counts run from the start of the test, so the first load is included: after a reload gets()
    // holds two requests.
    QList<StandRequest> puts() const { return _server->requestsTo(QStringLiteral("PUT"), kSettings); }
    QList<StandRequest> gets() const { return _server->requestsTo(QStringLiteral("GET"), kSettings); }
    // Gives an empty string when no toast is up, so that it can be polled without a null check at
    // each call.
    static QString toastText() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }

private Q_SLOTS:
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        _server = std::make_unique<StandServer>();
        // The server has to be running before its environment text is loaded below, as the
        // requests are to reach this instance.
        QVERIFY(_server->start() > 0);
        _sandbox->env().loadFromText(_server->envFileText());
        _ref = std::make_unique<ProviderContainer>();
        _sandbox->install(*_ref);
        await(_sandbox->secrets().write(SessionKeys::authToken, _server->world().issueToken(_userId)));
        _sandbox->prefs().setInt(SessionKeys::userId, _userId);
        // The snackbar helper is shared by the whole process and now points at this sandbox's
        // clock, which cleanup() must detach.
        SnackbarHelper::setClock(&_sandbox->clock());
        useClassicTheme(_ref->read(desktopThemeProvider), false);
    }
    void cleanup()
    {
        // The toast and the clock pointer go first, because the clock belongs to the sandbox
        // destroyed at the end.
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
        _ref.reset();
        _server.reset();
        _sandbox.reset();
    }

    void answerWithoutDataShowsEverySwitchOn()
    {
        // An empty object, without even the "data" key, so each value has to come from its
        // default.
        _server->overrideRoute(QStringLiteral("GET"), kSettings, [](const StandRequest &) { return StandResponse::json(QJsonObject{}); });
        auto screen = openScreen();
        // Checked before the event loop has run, so no answer can have arrived yet and saving must
        // still be blocked.
        QVERIFY(!screen->saveButton()->isEnabled());
        QTRY_VERIFY(showsSwitches(*screen));
        QCOMPARE(screen->sound(), std::optional<bool>(true));
        QVERIFY(screen->soundSwitch()->isChecked() && screen->desktopSwitch()->isChecked() && screen->previewSwitch()->isChecked());
        QVERIFY(screen->saveButton()->isEnabled());
    }

    void valuesAreReadLeniently()
    {
        _server->overrideRoute(QStringLiteral("GET"), kSettings, [](const StandRequest &) {
            // The number 0 and the text "false" both read as off, while "maybe" cannot be read and
            // falls back to on.
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"sound_enabled", 0}, {"desktop_enabled", "false"}, {"preview_enabled", "maybe"}}}});
        });
        auto screen = openScreen();
        QTRY_VERIFY(showsSwitches(*screen));
        QCOMPARE(screen->sound(), std::optional<bool>(false));
        QCOMPARE(screen->desktop(), std::optional<bool>(false));
        QCOMPARE(screen->preview(), std::optional<bool>(true)); // unreadable: on, as when absent
    }

    void savingDesktopOffStopsToastsAtOnce()
    {
        // Only the desktop value is stored. Sound and preview are absent and so count as on, which
        // is why the save below sends sound_enabled as true.
        _server->world().notificationSettings.insert(_userId, QJsonObject{{"desktop_enabled", false}});
        auto screen = openScreen();
        QTRY_VERIFY(showsSwitches(*screen));
        QVERIFY(!screen->desktopSwitch()->isChecked());
        screen->previewSwitch()->click(); // preview off too
        QVERIFY(_ref->read(desktopInboxNotificationProvider).previewEnabled()); // nothing changes before "Save"

        screen->saveButton()->click();
        // Checked directly after the click, so the saving state has to be set before any answer
        // arrives.
        QVERIFY(screen->isSaving());
        QVERIFY(screen->saveButton()->isHidden());
        QTRY_COMPARE(toastText(), QStringLiteral("Settings updated"));
        QCOMPARE(puts().size(), 1);
        // All three values are sent, including sound, which was never touched.
        QCOMPARE(puts().first().json(), QJsonObject({{"sound_enabled", true}, {"desktop_enabled", false}, {"preview_enabled", false}}));
        QVERIFY(!_ref->read(desktopInboxNotificationProvider).desktopEnabled());
        QVERIFY(!_ref->read(desktopInboxNotificationProvider).previewEnabled());
        // The desktop switch was not clicked either; its value came from the service, and the save
        // still stores it locally.
        QCOMPARE(_sandbox->prefs().getBool(DesktopInboxNotification::kDesktopPreference), std::optional<bool>(false));
        QCOMPARE(_sandbox->prefs().getBool(DesktopInboxNotification::kPreviewPreference), std::optional<bool>(false));
        QVERIFY(!screen->isSaving());
        QVERIFY(screen->saveButton()->isVisible());
        // The settings are read again, and the stand-in kept them for this user.
        QTRY_COMPARE(gets().size(), 2);
        // The second request being counted does not mean that it was answered, so the test also
        // waits for loading to end before comparing values.
        QTRY_VERIFY(!_ref->read(notificationSettingsProvider).value().isLoading());
        QCOMPARE(*_ref->read(notificationSettingsProvider).value().data, (NotificationSettingsValues{true, false, false}));
        QVERIFY(!screen->desktopSwitch()->isChecked());
        QVERIFY(!screen->previewSwitch()->isChecked());
    }

    void reloadKeepsTheUsersChoices()
    {
        auto screen = openScreen();
        QTRY_VERIFY(showsSwitches(*screen));
        screen->soundSwitch()->click();
        QCOMPARE(screen->sound(), std::optional<bool>(false));
        // The server still answers with sound on, so this reload would undo the click if the
        // screen took over the fresh values.
        _ref->read(notificationSettingsProvider).refresh(); // the service still says on
        // While reloading, the switches stay on show instead of giving way to the loading page.
        QVERIFY(showsSwitches(*screen));
        QTRY_COMPARE(gets().size(), 2);
        QTRY_VERIFY(!_ref->read(notificationSettingsProvider).value().isLoading());
        QCOMPARE(screen->sound(), std::optional<bool>(false));
        QVERIFY(!screen->soundSwitch()->isChecked());
    }

    void leavingWithoutSavingSendsAndStoresNothing()
    {
        {
            // The inner scope destroys the screen at its end, which is how leaving without saving
            // is played out.
            auto screen = openScreen();
            QTRY_VERIFY(showsSwitches(*screen));
            screen->desktopSwitch()->click();
            screen->previewSwitch()->click();
        }
        // Gives a stray request time to reach the server; checking at once could pass merely by
        // being early.
        QTest::qWait(50);
        QVERIFY(puts().isEmpty());
        QVERIFY(_ref->read(desktopInboxNotificationProvider).desktopEnabled());
        // Checks for the key itself, so that even storing an unchanged default would be noticed.
        QVERIFY(!_sandbox->prefs().contains(DesktopInboxNotification::kDesktopPreference));
        QVERIFY(!_sandbox->prefs().contains(DesktopInboxNotification::kPreviewPreference));
    }

    void failedSaveChangesNothingLocal()
    {
        _server->failWith(QStringLiteral("PUT"), kSettings, 500, QJsonObject{{"message", "Server Error"}});
        auto screen = openScreen();
        QTRY_VERIFY(showsSwitches(*screen));
        screen->desktopSwitch()->click();
        screen->saveButton()->click();
        // The toast marks the end of the failed save, so the checks below see the final state.
        QTRY_VERIFY2(toastText().startsWith(QStringLiteral("Failed to save: ")), qPrintable(toastText()));
        QVERIFY(_ref->read(desktopInboxNotificationProvider).desktopEnabled());
        QVERIFY(!_sandbox->prefs().contains(DesktopInboxNotification::kDesktopPreference));
        QCOMPARE(screen->desktop(), std::optional<bool>(false)); // the choice stays for another try
        QVERIFY(!screen->isSaving());
        QVERIFY(screen->saveButton()->isEnabled());
        // A failed save does not read the settings again, so only the first load is counted.
        QCOMPARE(gets().size(), 1);
    }

    void saveEndingAfterTheScreenClosedStillApplies()
    {
        // Holds back the answer long enough for the screen to be destroyed while the save is in
        // progress.
        _server->delay(QStringLiteral("PUT"), kSettings, 200);
        auto screen = openScreen();
        QTRY_VERIFY(showsSwitches(*screen));
        screen->desktopSwitch()->click();
        screen->saveButton()->click();
        // Waits until the request has reached the server, so that closing the screen cannot be
        // mistaken for never having sent it.
        QTRY_COMPARE(puts().size(), 1);
        screen.reset();
        // The rules and preferences must be updated without the screen, so the rest of the save
        // may not rely on its widgets.
        QTRY_VERIFY(!_ref->read(desktopInboxNotificationProvider).desktopEnabled());
        QCOMPARE(_sandbox->prefs().getBool(DesktopInboxNotification::kDesktopPreference), std::optional<bool>(false));
        // Preview was not touched but is stored as well, because a save writes every toast
        // preference and not just the changed one.
        QCOMPARE(_sandbox->prefs().getBool(DesktopInboxNotification::kPreviewPreference), std::optional<bool>(true));
        // With the screen gone there is no window for a toast, so success stays silent.
        QCOMPARE(SnackbarHelper::activeToast(), nullptr);
    }

    void saveWaitsForTheSettings()
    {
        _server->delay(QStringLiteral("GET"), kSettings, 200);
        auto screen = openScreen();
        QVERIFY(!showsSwitches(*screen));
        QVERIFY(!screen->saveButton()->isEnabled());
        // QPushButton::click() does nothing on a disabled button, so no request may follow. The
        // wait of 20 ms ends well within the 200 ms delay, before saving becomes possible.
        screen->saveButton()->click();
        QTest::qWait(20);
        QVERIFY(puts().isEmpty());
        QTRY_VERIFY(screen->saveButton()->isEnabled());
    }

    void loadFailureOffersRetry()
    {
        _server->failWith(QStringLiteral("GET"), kSettings, 500, QJsonObject{{"message", "Server Error"}});
        auto screen = openScreen();
        QTRY_VERIFY(screen->errorLabel()->isVisible());
        QVERIFY2(screen->errorLabel()->text().startsWith(QStringLiteral("Error loading settings: ")), qPrintable(screen->errorLabel()->text()));
        QVERIFY(!screen->saveButton()->isEnabled());
        // A failed load must not be taken for "off": the toast rules stay as they were.
        QVERIFY(_ref->read(desktopInboxNotificationProvider).desktopEnabled());
        // Removes the forced failure, so that the retry gets a normal answer and makes the second
        // GET.
        _server->clearOverrides();
        screen->retryButton()->click();
        QTRY_VERIFY(showsSwitches(*screen));
        QCOMPARE(gets().size(), 2);
        QVERIFY(screen->saveButton()->isEnabled());
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        // Three states in two themes give six rows, named for example "data dark".
        for (const char *state : {"data", "loading", "error"})
            for (const bool dark : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(state), dark ? "dark" : "light"))) << QString::fromLatin1(state) << dark;
    }
    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        useClassicTheme(_ref->read(desktopThemeProvider), dark);
        // Long enough for the picture to be taken while the loading page is up; this state has
        // nothing to wait for.
        if (state == QStringLiteral("loading"))
            _server->delay(QStringLiteral("GET"), kSettings, 2000);
        if (state == QStringLiteral("error"))
            _server->failWith(QStringLiteral("GET"), kSettings, 500, QJsonObject{{"message", "Server Error"}});
        // Stored before the screen opens, so the first load already returns preview as off and the
        // data picture shows both switch positions.
        _server->world().notificationSettings.insert(_userId, QJsonObject{{"preview_enabled", false}});
        auto screen = openScreen();
        if (state == QStringLiteral("data"))
            QTRY_VERIFY(showsSwitches(*screen));
        if (state == QStringLiteral("error"))
            QTRY_VERIFY(screen->errorLabel()->isVisible());
        const QImage image = saveScreenshot(screen.get(), QStringLiteral("notification_settings_%1_%2").arg(state, dark ? "dark" : "light"));
        // Samples one pixel near the bottom left for the page background and one near the top left
        // for the bar, so a theme that was not applied fails here.
        QCOMPARE(image.pixelColor(4, image.height() - 4), dark ? QColor(0xFF0B141A) : QColor(0xFFF0F2F5));
        QCOMPARE(image.pixelColor(4, 4), dark ? QColor(0xFF202C33) : QColor(Qt::white));
    }
};

CORVESSA_TEST(NotificationSettingsTest)
#include "tst_notification_settings.moc"
