// The settings hub against the stand-in: its sections and tiles, what each tile opens, the
// profile card, the sounds switch, the help pages, the theme selector and the birthday dialog.
#include "../account_security/account_fixture.h"
#include "core/theme/theme_mode_notifier.h"
#include "app/composition/settings_providers.h"
#include "features/settings/ui/birth_date_pickers.h"
#include "features/settings/ui/birthday_dialog.h"
#include "features/settings/ui/settings_screen.h"
#include "features/settings/ui/settings_tile.h"
#include "features/settings/ui/theme_selector.h"
#include "platform/files/fake_url_opener.h"
#include "shell/settings_hub.h"
#include "test_registry.h"
#include "utils/platform_file_providers.h"
#include "widgets/desktop_switch.h"
#include "widgets/screen_slot.h"

#include <QComboBox>
#include <QPushButton>

namespace {

struct HubFixture : AccountFixture {
    FakeUrlOpener opener;
    QStringList visited;
    SettingsScreen *hub = nullptr;

    explicit HubFixture(bool dark = false) : AccountFixture(dark)
    {
        window.resize(1200, 900);
        // The address ends in a slash on purpose: the help pages must still open with a single
        // slash before their path.
        sandbox.env().loadFromText(QStringLiteral("PUBLIC_WEB_URL=https://corvessa.com/"));
        container.overrideWithValue(urlOpenerProvider, opener);
        signIn(1);
    }
    // Sets what "/me" tells about user 1 beyond the sign-in record.
    void setProfile(const QJsonObject &fields) { server.world().settings.profiles.insert(1, fields); }
    // Keeps the new screen in `hub` for the other helpers, and notes in `visited` the locations
    // the hub asks to go to.
    SettingsScreen *open()
    {
        hub = show(makeSettingsScreen(container, [this](const QString &location) { visited << location; }));
        return hub;
    }
    // The card stays hidden until the profile has arrived, so its appearing marks the end of
    // loading. A timeout fails the test but returns from this helper alone.
    void waitForProfile() { QTRY_VERIFY(hub->profileCard()->isVisibleTo(hub)); }
    // Clicks the middle of the tile, as a user would. An unknown title fails with that title in
    // the message, before the null tile is used.
    void tap(const QString &title)
    {
        SettingsTile *tile = hub->tile(title);
        QVERIFY2(tile, qPrintable(title));
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
    // Takes the first text found in the modal as its title. Without a modal, or with one that
    // holds no text, the answer is empty, so it can be polled with QTRY_COMPARE while a modal is
    // still opening.
    [[nodiscard]] QString modalTitle()
    {
        CentredModal *top = modal();
        if (!top)
            return {};
        QStringList texts = textsOf(top->content());
        return texts.isEmpty() ? QString() : texts.first();
    }
    // Searches from the newest request backwards, because a save may be followed by other
    // requests, such as the hub loading the profile again. With no PUT at all it returns an empty
    // request.
    [[nodiscard]] StandRequest lastPut() const
    {
        const QList<StandRequest> all = server.requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->method == QLatin1String("PUT"))
                return *it;
        return {};
    }
    // Finds a T whether it is the modal's content itself or sits somewhere inside it. Null means
    // no modal or no such widget, which lets callers poll it with QTRY_VERIFY.
    template <typename T>
    T *inModal()
    {
        CentredModal *top = modal();
        if (!top)
            return nullptr;
        if (auto *itself = qobject_cast<T *>(top->content()))
            return itself;
        return top->content()->findChild<T *>();
    }
};

// The titles in the order the hub shows them, across all sections. The order counts, since the
// list is compared as a whole, so a new or moved tile has to be entered at its own place.
const QStringList kTiles = {
    "Profile", "Birthday", "Quick Replies", "Labels", "Auto-Reply Rules", "Manage Contacts", "Privacy Settings", "Locked chats",
    "Report a problem", "Help center", "Contact us", "Privacy policy", "Request account deletion", "Live analytics",
    "Two-Step Verification", "Linked Devices", "Switch Account", "Logout", "Delete Account", "Notification Settings", "Sounds",
    "Storage Usage", "Media Auto-Download", "Theme", "Keyboard Shortcuts", "App Language", "About"};

} // namespace

class SettingsHubTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTenSectionsAndTwentySevenTilesInOrder()
    {
        HubFixture f;
        f.open();
        QCOMPARE(f.hub->sectionTitles(), (QStringList{"Account", "Chat", "Contacts", "Privacy", "Help and feedback", "Creator", "Security",
                                                      "Notifications", "Data & Storage", "App"}));
        QStringList titles;
        for (SettingsTile *tile : f.hub->tiles())
            titles << tile->title();
        QCOMPARE(titles, kTiles);
        // Only "Sounds" has no action and no chevron: its switch acts.
        for (SettingsTile *tile : f.hub->tiles())
            QCOMPARE(tile->showsChevron(), tile->title() != QLatin1String("Sounds"));
    }

    void tilesOpenTheirScreenInTheSettingsModal_data()
    {
        // The tile's name and the title of what it opens are separate columns, because they can
        // differ: "Manage Contacts" opens "Contacts".
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        QTest::newRow("quick replies") << "Quick Replies" << "Quick replies" << 600;
        QTest::newRow("labels") << "Labels" << "Labels" << 600;
        QTest::newRow("auto replies") << "Auto-Reply Rules" << "Auto replies" << 600;
        QTest::newRow("two-step") << "Two-Step Verification" << "Two-step verification" << 600;
        QTest::newRow("devices") << "Linked Devices" << "Linked devices" << 600;
        QTest::newRow("switch account") << "Switch Account" << "Switch account" << 480;
        QTest::newRow("notifications") << "Notification Settings" << "Notification settings" << 600;
        QTest::newRow("privacy") << "Privacy Settings" << "Privacy" << 600;
        QTest::newRow("auto-download") << "Media Auto-Download" << "Media auto-download" << 600;
        QTest::newRow("storage") << "Storage Usage" << "Storage usage" << 600;
        QTest::newRow("language") << "App Language" << "App language" << 600;
        QTest::newRow("issue report") << "Report a problem" << "Report a problem" << 560;
        QTest::newRow("contacts") << "Manage Contacts" << "Contacts" << 520;
        QTest::newRow("live analytics") << "Live analytics" << "Live analytics" << 720;
    }
    void tilesOpenTheirScreenInTheSettingsModal()
    {
        QFETCH(QString, tile);
        QFETCH(QString, title);
        QFETCH(int, width);
        HubFixture f;
        // The account switcher comes from a slot that is filled from outside the hub. A plain
        // widget is enough here, as the test looks at the modal's title and width and not at the
        // switcher.
        f.container.read(accountSwitcherSlotProvider).install([] { return new QWidget; });
        f.open();
        f.tap(tile);
        QTRY_COMPARE(f.modalTitle(), title);
        QCOMPARE(f.modal()->content()->width(), width);
        // Closing ends the hub's wait for the modal.
        const QPointer<CentredModal> shown = f.modal();
        // `shown` turns null once the modal is deleted, and the test must not end before that.
        shown->dismiss();
        QTRY_VERIFY(!shown);
    }

    void profileCardAndBirthdayFollowTheProfile_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("birthday");
        const QString prompt = QStringLiteral("Set your birth month, day, and year");
        QTest::newRow("named, no birthday") << QJsonObject{} << "A" << "Ada Demo" << "@ada" << prompt;
        // An empty name falls back to "Profile" on the card and "?" as its letter, and an empty
        // username shows nothing, not a bare "@".
        QTest::newRow("empty name, no username") << QJsonObject{{"name", ""}, {"username", ""}} << "?" << "Profile" << "" << prompt;
        QTest::newRow("month and day") << QJsonObject{{"dob_month", 3}, {"dob_day", 7}} << "A" << "Ada Demo" << "@ada" << "03/07";
        // The month may come as text: "3", 7 and 1990 give 03/07/1990, with month and day filled
        // up to two digits.
        QTest::newRow("with year, as text") << QJsonObject{{"dob_month", "3"}, {"dob_day", 7}, {"dob_year", 1990}} << "A" << "Ada Demo" << "@ada"
                                            << "03/07/1990";
        // A month without a day is no birthday, so the prompt stays.
        QTest::newRow("no day") << QJsonObject{{"dob_month", 3}} << "A" << "Ada Demo" << "@ada" << prompt;
    }
    void profileCardAndBirthdayFollowTheProfile()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QString, letter);
        QFETCH(QString, name);
        QFETCH(QString, username);
        QFETCH(QString, birthday);
        HubFixture f;
        // Set before open(), because the hub loads the profile when it is shown.
        f.setProfile(profile);
        f.open();
        QVERIFY(!f.hub->profileCard()->isVisibleTo(f.hub)); // absent while loading
        f.waitForProfile();
        QCOMPARE(f.hub->avatarLetter(), letter);
        QCOMPARE(f.hub->profileName(), name);
        QCOMPARE(f.hub->profileUsername(), username);
        QCOMPARE(f.hub->tile("Birthday")->subtitle(), birthday);
    }

    void languageTileNamesTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("nothing stored") << QString() << "System default";
        QTest::newRow("filipino") << "fil" << "Filipino";
        QTest::newRow("unknown code") << "xx" << "System default";
        // Codes are compared exactly: "EN" is not "en" and falls back to the system default, just
        // as an unknown code does.
        QTest::newRow("case counts") << "EN" << "System default";
    }
    void languageTileNamesTheChosenLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, subtitle);
        HubFixture f;
        // For the empty row the preference is not written at all, which differs from storing an
        // empty text.
        if (!stored.isEmpty())
            f.sandbox.prefs().setString(QStringLiteral("app_language_code"), stored);
        f.open();
        QCOMPARE(f.hub->tile("App Language")->subtitle(), subtitle);
        // Changes the language behind the open hub; its tile must follow at once, without being
        // opened again.
        f.container.read(appLanguageProvider).setLanguage(AppLanguage::fromCode(QStringLiteral("ar")));
        QCOMPARE(f.hub->tile("App Language")->subtitle(), QStringLiteral("Arabic"));
    }

    void onlyTheSoundsSwitchActs()
    {
        HubFixture f;
        f.open();
        QVERIFY(f.hub->soundsSwitch()->isChecked());
        // A click on the middle of the tile must neither flip the switch nor open anything.
        f.tap("Sounds");
        QVERIFY(f.hub->soundsSwitch()->isChecked());
        QVERIFY(!f.modal());
        f.hub->soundsSwitch()->click();
        // The new state must reach both the running value and the stored preference; either one
        // alone would be lost on a restart or ignored until then.
        QVERIFY(!f.container.read(soundsEnabledProvider).value());
        QCOMPARE(f.sandbox.prefs().getBool(QStringLiteral("sounds_enabled")), std::optional<bool>(false));
    }

    void helpPagesOpenUnderThePublicSite()
    {
        HubFixture f;
        f.open();
        // The pages are tapped in the order in which they are compared below.
        for (const char *tile : {"Help center", "Contact us", "Privacy policy", "Request account deletion"})
            f.tap(QString::fromLatin1(tile));
        QCOMPARE(f.opener.opened(),
                 (QList<QUrl>{QUrl("https://corvessa.com/help"), QUrl("https://corvessa.com/contact"), QUrl("https://corvessa.com/privacy-policy"),
                              QUrl("https://corvessa.com/request-account-deletion")}));
        // An empty toast shows that none of the four pages was reported as failed.
        QCOMPARE(f.toast(), QString());
        // From here the opener refuses, so the next tap has to tell the user which address could
        // not be opened.
        f.opener.setRefuse(true);
        f.tap("Contact us");
        QCOMPARE(f.toast(), QStringLiteral("Could not open https://corvessa.com/contact"));
    }

    void themeChoicesMoveTheMode_data()
    {
        QTest::addColumn<AppThemeMode>("from");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<AppThemeMode>("expected");
        // A mode joins a family and a brightness, and a choice changes one of them: golden dark
        // with "Pink" keeps the dark and becomes pink dark.
        QTest::newRow("golden dark, pink") << AppThemeMode(AppThemeMode::goldenDark) << "Pink" << AppThemeMode(AppThemeMode::pinkDark);
        QTest::newRow("pink dark, light") << AppThemeMode(AppThemeMode::pinkDark) << "Light" << AppThemeMode(AppThemeMode::pinkLight);
        // AMOLED stays as it is when "Light" is chosen. The next row leaves it for another family
        // and lands on that family's dark mode, because AMOLED counts as dark.
        QTest::newRow("amoled, light stays") << AppThemeMode(AppThemeMode::amoledDark) << "Light" << AppThemeMode(AppThemeMode::amoledDark);
        QTest::newRow("amoled, classic is dark") << AppThemeMode(AppThemeMode::amoledDark) << "Classic" << AppThemeMode(AppThemeMode::classicDark);
        QTest::newRow("same family again") << AppThemeMode(AppThemeMode::azureLight) << "Azure" << AppThemeMode(AppThemeMode::azureLight);
        QTest::newRow("close") << AppThemeMode(AppThemeMode::blueLight) << "Close" << AppThemeMode(AppThemeMode::blueLight);
    }
    void themeChoicesMoveTheMode()
    {
        QFETCH(AppThemeMode, from);
        QFETCH(QString, choice);
        QFETCH(AppThemeMode, expected);
        HubFixture f;
        ThemeModeNotifier &theme = f.container.read(themeModeProvider);
        // The starting mode is set and awaited before the dialog opens, since the dialog marks the
        // mode it finds at that moment.
        await(theme.setThemeMode(from));
        f.open();
        f.tap("Theme");
        QCOMPARE(f.modalTitle(), QStringLiteral("Theme Settings"));
        // The dialog marks the mode current when it opened; AMOLED counts as dark.
        for (ThemeBrightnessRow *row : f.modal()->content()->findChildren<ThemeBrightnessRow *>())
            QCOMPARE(row->isSelected(), (row->text() == QLatin1String("Dark")) == from.isDark());
        for (ThemeFamilyCell *cell : f.modal()->content()->findChildren<ThemeFamilyCell *>())
            QCOMPARE(cell->isSelected(), cell->family() == from.family());
        f.pressInModal(choice);
        // A choice closes the dialog by itself, as "Close" does; the mode is checked once the
        // dialog has gone.
        QTRY_VERIFY(!f.modal());
        QTRY_COMPARE(theme.value(), expected);
        // "Close" chooses nothing, so the stored key is checked for real choices alone.
        if (choice != QLatin1String("Close"))
            QCOMPARE(f.sandbox.prefs().getString(QStringLiteral("app_theme_mode_desktop")), std::optional<QString>(expected.key()));
    }

    void birthdayIsSavedAndTheHubFollows()
    {
        HubFixture f;
        // The clock is fixed before the dialog opens, because the years on offer depend on it:
        // 2026 down to 1906 are 2026 − 1906 + 1 = 121 entries.
        f.sandbox.clock().setNow(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
        f.open();
        f.waitForProfile();
        f.tap("Birthday");
        QTRY_VERIFY(f.inModal<BirthdayDialog>());
        BirthdayDialog *dialog = f.inModal<BirthdayDialog>();
        BirthDatePickers *pickers = dialog->pickers();
        QCOMPARE(pickers->yearBox()->count(), 121);
        QCOMPARE(pickers->yearBox()->itemText(0), QStringLiteral("2026"));
        QCOMPARE(pickers->yearBox()->itemText(120), QStringLiteral("1906"));
        QCOMPARE(pickers->dayBox()->itemText(0), QStringLiteral("01"));
        // Saving needs both a month and a day. The button stays off with neither and with the
        // month alone, and comes on with the day, although no year is chosen.
        QVERIFY(!dialog->saveButton()->isEnabled());
        // The boxes count from 0: index 2 is the third month, and index 6 is the day "07" because
        // index 0 is "01". They go out as 3 and 7.
        pickers->monthBox()->setCurrentIndex(2);
        QVERIFY(!dialog->saveButton()->isEnabled());
        pickers->dayBox()->setCurrentIndex(6);
        QVERIFY(dialog->saveButton()->isEnabled());
        dialog->saveButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Birthday updated successfully"));
        QVERIFY(!f.modal());
        // The year was never chosen, so its key must be missing from the save.
        QCOMPARE(f.lastPut().json(), (QJsonObject{{"dob_month", 3}, {"dob_day", 7}}));
        QTRY_COMPARE(f.hub->tile("Birthday")->subtitle(), QStringLiteral("03/07"));

        // Opening again shows the stored date.
        f.tap("Birthday");
        QTRY_VERIFY(f.inModal<BirthdayDialog>());
        QCOMPARE(f.inModal<BirthdayDialog>()->pickers()->month(), std::optional<int>(3));
        QCOMPARE(f.inModal<BirthdayDialog>()->pickers()->day(), std::optional<int>(7));
    }

    void aRefusedBirthdayKeepsTheDialogOpen()
    {
        HubFixture f;
        // The 31st of February can be loaded and sent as it is; the refusal comes from the
        // service.
        f.setProfile({{"dob_month", 2}, {"dob_day", 31}, {"dob_year", 1850}});
        f.server.failWith("PUT", "/api/v1/me", 422, {{"message", "The dob_day field is invalid."}});
        f.open();
        f.tap("Birthday");
        QTRY_VERIFY(f.inModal<BirthdayDialog>());
        BirthdayDialog *dialog = f.inModal<BirthdayDialog>();
        // A year before the offered ones is kept as loaded.
        QCOMPARE(dialog->pickers()->year(), std::optional<int>(1850));
        dialog->saveButton()->click();
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed: ")));
        QVERIFY(f.toast().contains(QStringLiteral("The dob_day field is invalid.")));
        // The dialog must still be there with its button on, so the user can correct the date and
        // send it again.
        QVERIFY(f.inModal<BirthdayDialog>());
        QVERIFY(dialog->saveButton()->isEnabled());
    }

    void hubAndDialogsInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void hubAndDialogsInLightAndDark()
    {
        QFETCH(bool, dark);
        HubFixture f(dark);
        f.setProfile({{"dob_month", 3}, {"dob_day", 7}, {"dob_year", 1990}});
        f.open();
        // Waits for the card, so that the picture shows the loaded hub and not its loading state.
        f.waitForProfile();
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        QVERIFY(!saveScreenshot(&f.window, QStringLiteral("settings_hub") + suffix).isNull());
        f.tap("Theme");
        QVERIFY(!saveScreenshot(&f.window, QStringLiteral("settings_theme_dialog") + suffix).isNull());
        f.pressInModal(QStringLiteral("Close"));
        // The theme dialog has to be gone before the next tap, so that the modal found afterwards
        // is the birthday dialog.
        QTRY_VERIFY(!f.modal());
        f.tap("Birthday");
        QTRY_VERIFY(f.inModal<BirthdayDialog>());
        QVERIFY(!saveScreenshot(&f.window, QStringLiteral("settings_birthday_dialog") + suffix).isNull());
    }
};

CORVESSA_TEST(SettingsHubTest)
#include "tst_settings_hub.moc"
