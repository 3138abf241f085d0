// The app language list: its search, the choice and where it shows.
#include "../account_security/account_fixture.h"
#include "app/composition/settings_providers.h"
#include "features/settings/ui/language_settings_screen.h"
#include "test_registry.h"
#include "widgets/desktop_theme.h"

#include <QLineEdit>
#include <QListView>

namespace {

// Opens the language list on the container's language and theme, then searches and chooses in it
// as a user would. Searches are judged by the rows the model still offers, choices by the toast,
// the stored preference and the row marked as current. Row numbers refer to the filtered list, so
// the same number can mean another language once the search text changes. A test that starts from
// a stored language writes the preference before it opens the list.
LanguageSettingsScreen *openLanguages(AccountFixture &f)
{
    return f.show(new LanguageSettingsScreen({.language = f.container.read(appLanguageProvider), .theme = f.container.read(desktopThemeProvider)}));
}

// Reads the names in model order, so comparing them with a list checks the order as well as the
// matches.
QStringList shownNames(const LanguageSettingsScreen *screen)
{
    QStringList names;
    for (int row = 0; row < screen->model()->rowCount(); ++row)
        names << screen->model()->languageAt(row).englishName;
    return names;
}

} // namespace

class LanguageSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchMatchesNamesAndCodes_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected"); // empty: check `contains` only
        QTest::addColumn<QStringList>("contains");
        QTest::newRow("code") << "tw" << QStringList{"Chinese (Traditional)"} << QStringList{};
        QTest::newRow("any case") << "SYSTEM" << QStringList{"System default"} << QStringList{};
        // One search text may match several languages; both Chinese entries must stay, in list
        // order.
        QTest::newRow("native names") << "中文" << QStringList{"Chinese (Simplified)", "Chinese (Traditional)"} << QStringList{};
        QTest::newRow("russian typed in lower case") << "русский" << QStringList{"Russian"} << QStringList{};
        // "Portuguese" and "Japanese" hold "es" in their English names, but "Spanish" does not, so
        // it has to be found through something else. Other languages may match too, hence no exact
        // list.
        QTest::newRow("es") << "es" << QStringList{} << QStringList{"Spanish", "Portuguese", "Japanese"};
        QTest::newRow("leading space") << " melayu" << QStringList{"Malay"} << QStringList{};
        // With both lists empty the exact comparison applies, and it demands that no row is left.
        QTest::newRow("nothing") << "zzz" << QStringList{} << QStringList{};
    }
    void searchMatchesNamesAndCodes()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, contains);
        AccountFixture f;
        auto *screen = openLanguages(f);
        // The full list, with "System default" counted as one of the 39 rows.
        QCOMPARE(screen->model()->rowCount(), 39);
        screen->searchField()->setText(search);
        const QStringList names = shownNames(screen);
        // Rows that name no `contains` must match exactly. For the "es" row this is skipped and
        // the loop below does the checking; for the others that loop runs zero times.
        if (contains.isEmpty())
            QCOMPARE(names, expected);
        for (const QString &name : contains)
            QVERIFY2(names.contains(name), qPrintable(name));
        // Emptying the field must bring back the full list, which shows that a search hides rows
        // and does not drop them.
        screen->searchField()->clear();
        QCOMPARE(screen->model()->rowCount(), 39);
    }

    void choosingALanguageStoresItAndSaysSo()
    {
        AccountFixture f;
        auto *screen = openLanguages(f);
        // Narrows the list until Arabic is row 0, which is the row clicked below.
        screen->searchField()->setText(QStringLiteral("arab"));
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the list widget.
        const QRect row = screen->list()->visualRect(screen->model()->index(0));
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(f.toast(), QStringLiteral("Language changed to Arabic"));
        QCOMPARE(f.sandbox.prefs().getString(QStringLiteral("app_language_code")), std::optional<QString>(QStringLiteral("ar")));
        // The search still stands, so index 0 is still Arabic and must now be marked as current.
        QVERIFY(screen->model()->index(0).data(LanguageListModel::CurrentRole).toBool());
        // The interface stays left to right.
        QCOMPARE(screen->layoutDirection(), Qt::LeftToRight);
        // The search is cleared first: while "arab" stands, row 0 is Arabic, and "System default"
        // is row 0 only in the full list.
        screen->searchField()->clear();
        screen->choose(0);
        QCOMPARE(f.toast(), QStringLiteral("Language set to system default"));
        // Going back to the system default is a stored choice of its own, with the code "system".
        QCOMPARE(f.container.read(appLanguageProvider).value().code, QStringLiteral("system"));
    }

    void aStoredChoiceIsCurrentAfterARestart()
    {
        AccountFixture f;
        // Written before openLanguages() reads the language from the container, which is how the
        // test plays a restart.
        f.sandbox.prefs().setString(QStringLiteral("app_language_code"), QStringLiteral("fil"));
        auto *screen = openLanguages(f);
        // With 39 rows counted from 0, index 38 is the last one.
        const QModelIndex last = screen->model()->index(38);
        QCOMPARE(last.data().toString(), QStringLiteral("Filipino"));
        QVERIFY(last.data(LanguageListModel::CurrentRole).toBool());
    }

    void listInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void listInLightAndDark()
    {
        QFETCH(bool, dark);
        AccountFixture f(dark);
        // Stored before the list opens, so that the picture shows English as the current choice.
        f.sandbox.prefs().setString(QStringLiteral("app_language_code"), QStringLiteral("en"));
        auto *screen = openLanguages(f);
        QVERIFY(!saveScreenshot(screen, dark ? QStringLiteral("settings_language_dark") : QStringLiteral("settings_language_light")).isNull());
    }
};

CORVESSA_TEST(LanguageSettingsTest)
#include "tst_language_settings.moc"
