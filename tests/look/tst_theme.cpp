/*
 * Checks the theme layer in steps, from the plain mode value up to the notifier that announces
 * changes. The first tests pin pure mappings: mode to key, family and darkness, then family and
 * brightness to colour rows and finished theme data. The later ones work on a TestSandbox, where
 * the string stored under ThemeService::kPreferenceKey links the service and the notifier: one
 * writes it and the other starts from it. Table-driven tests take their rows from the function of
 * the same name ending in _data, which Qt Test runs first.
 */
#include "core/providers/provider_container.h"
#include "core/theme/theme_mode_notifier.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

// Test table columns are typed through Qt's meta-type system, so addColumn and QFETCH need both
// types known there. The macro has to stand at global scope and before the first table that uses
// the type.
Q_DECLARE_METATYPE(AppThemeMode)
Q_DECLARE_METATYPE(ThemeColor)

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Amoled has a dark row only, while the other families listed here have a light and a dark
    // one.
    void modeKeysFamiliesAndDarkness_data()
    {
        QTest::addColumn<AppThemeMode>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<ThemeColor>("family");
        QTest::addColumn<bool>("dark");
        // The explicit AppThemeMode(...) gives the streamed value exactly the type of its column.
        // Qt Test compares the two types and does not convert between them; a plain literal for a
        // QString column works because there is an overload for it.
        QTest::newRow("classicLight") << AppThemeMode(AppThemeMode::classicLight) << "classic_light" << ThemeColor::classic << false;
        QTest::newRow("classicDark") << AppThemeMode(AppThemeMode::classicDark) << "classic_dark" << ThemeColor::classic << true;
        QTest::newRow("goldenLight") << AppThemeMode(AppThemeMode::goldenLight) << "golden_light" << ThemeColor::golden << false;
        QTest::newRow("goldenDark") << AppThemeMode(AppThemeMode::goldenDark) << "golden_dark" << ThemeColor::golden << true;
        QTest::newRow("azureLight") << AppThemeMode(AppThemeMode::azureLight) << "azure_light" << ThemeColor::azure << false;
        QTest::newRow("azureDark") << AppThemeMode(AppThemeMode::azureDark) << "azure_dark" << ThemeColor::azure << true;
        QTest::newRow("blueLight") << AppThemeMode(AppThemeMode::blueLight) << "blue_light" << ThemeColor::blue << false;
        QTest::newRow("blueDark") << AppThemeMode(AppThemeMode::blueDark) << "blue_dark" << ThemeColor::blue << true;
        QTest::newRow("pinkLight") << AppThemeMode(AppThemeMode::pinkLight) << "pink_light" << ThemeColor::pink << false;
        QTest::newRow("pinkDark") << AppThemeMode(AppThemeMode::pinkDark) << "pink_dark" << ThemeColor::pink << true;
        QTest::newRow("amoledDark") << AppThemeMode(AppThemeMode::amoledDark) << "amoled_dark" << ThemeColor::amoled << true;
        QTest::newRow("iosLight") << AppThemeMode(AppThemeMode::iosLight) << "ios_light" << ThemeColor::ios << false;
        QTest::newRow("iosDark") << AppThemeMode(AppThemeMode::iosDark) << "ios_dark" << ThemeColor::ios << true;
    }

    void modeKeysFamiliesAndDarkness()
    {
        QFETCH(AppThemeMode, mode);
        QFETCH(QString, key);
        QFETCH(ThemeColor, family);
        QFETCH(bool, dark);
        // Goes both ways: the getters take the mode apart, then fromKey and of must each build it
        // again. For goldenDark the key golden_dark and the pair golden, true both have to lead
        // back to goldenDark, so two rows sharing a key or a pair would fail here.
        QCOMPARE(mode.key(), key);
        QCOMPARE(mode.family(), family);
        QCOMPARE(mode.isDark(), dark);
        QCOMPARE(AppThemeMode::fromKey(key), mode);
        QCOMPARE(AppThemeMode::of(family, dark), mode);
    }

    void fromKeyFallbacks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<AppThemeMode>("expected");
        // Keys with the white_ prefix are still understood when read and land on the classic mode
        // of the same brightness, so a preference that holds one keeps its darkness.
        QTest::newRow("earlier light key") << "white_light" << AppThemeMode(AppThemeMode::classicLight);
        QTest::newRow("earlier dark key") << "white_dark" << AppThemeMode(AppThemeMode::classicDark);
        QTest::newRow("unknown") << "sepia" << AppThemeMode(AppThemeMode::classicLight);
        // Matching is exact, and whatever does not match becomes classicLight, whatever it
        // resembles. Classic_Dark therefore turns light, and the leading space in the last row
        // costs amoled_dark both its family and its darkness.
        QTest::newRow("case differs") << "Classic_Dark" << AppThemeMode(AppThemeMode::classicLight);
        QTest::newRow("empty") << "" << AppThemeMode(AppThemeMode::classicLight);
        QTest::newRow("padded") << " amoled_dark" << AppThemeMode(AppThemeMode::classicLight);
    }

    void fromKeyFallbacks()
    {
        QFETCH(QString, key);
        QFETCH(AppThemeMode, expected);
        QCOMPARE(AppThemeMode::fromKey(key), expected);
    }

    void seedColoursAndColourRows()
    {
        // The literals read as alpha, red, green, blue. Their u suffix makes them unsigned int,
        // the type behind QRgb, because QCOMPARE wants the same type on both sides.
        QCOMPARE(seedColor(ThemeColor::classic).rgba(), 0xFF008069u);
        QCOMPARE(seedColor(ThemeColor::golden).rgba(), 0xFFFFD700u);
        QCOMPARE(seedColor(ThemeColor::pink).rgba(), 0xFFF50057u);
        QCOMPARE(seedColor(ThemeColor::ios).rgba(), 0xFF007AFFu);

        const ThemeColors iosDark = ThemeService::_getThemeColors(ThemeColor::ios, true);
        QCOMPARE(iosDark.scaffold.rgba(), 0xFF000000u);
        QCOMPARE(iosDark.icon.rgba(), 0xFFFFFFFFu);
        QCOMPARE(ThemeService::_getThemeColors(ThemeColor::ios, false).divider.rgba(), 0xFFE5E5EAu);

        // AMOLED has one row whatever the brightness asked for.
        const ThemeColors amoledLight = ThemeService::_getThemeColors(ThemeColor::amoled, false);
        const ThemeColors amoledDark = ThemeService::_getThemeColors(ThemeColor::amoled, true);
        // Alpha 0x62 is 98 of 255, so this is white at about 38 percent and its final look depends
        // on what is painted beneath it.
        QCOMPARE(amoledLight.secondaryText.rgba(), 0x62FFFFFFu);
        QCOMPARE(amoledDark.card.rgba(), amoledLight.card.rgba());
        QCOMPARE(amoledDark.card.rgba(), 0xFF0F0F0Fu);

        const ThemeColors classicLight = ThemeService::_getThemeColors(ThemeColor::classic, false);
        QCOMPARE(classicLight.scaffold.rgba(), 0xFFECE5DDu);
        // Black at alpha 0x8A, 138 of 255 or about 54 percent, whereas the pink dark row below
        // uses an opaque colour. Comparing rgba() keeps the alpha in the check; rgb() would report
        // it as fully opaque.
        QCOMPARE(classicLight.secondaryText.rgba(), 0x8A000000u);
        const ThemeColors pinkDark = ThemeService::_getThemeColors(ThemeColor::pink, true);
        QCOMPARE(pinkDark.appBar.rgba(), 0xFFAD1457u);
        QCOMPARE(pinkDark.secondaryText.rgba(), 0xFFFF80ABu);
        QCOMPARE(ThemeService::_getThemeColors(ThemeColor::golden, false).appBarText.rgba(), 0xFF654321u);
        QCOMPARE(ThemeService::_getThemeColors(ThemeColor::azure, true).bottomBar.rgba(), 0xFF17212Bu);
        QCOMPARE(ThemeService::_getThemeColors(ThemeColor::blue, false).inputBorder.rgba(), 0xFF64B5F6u);
    }

    void themeDataFollowsTheMode()
    {
        const ThemeData dark = ThemeService::getThemeData(AppThemeMode::classicDark);
        QVERIFY(dark.dark);
        // The family's seed colour arrives unchanged as primary, even in a dark mode: it is the
        // same value that seedColor gives for classic.
        QCOMPARE(dark.primary.rgba(), 0xFF008069u);
        QCOMPARE(dark.colors.scaffold.rgba(), 0xFF0B141Au);
        QCOMPARE(dark.popupMenu.rgba(), 0xFF202C33u);
        QVERIFY(dark.scheme.dark);
        // Scheme colours are held to lightness bounds, not to exact values. The tones may shift as
        // long as a dark theme keeps light text on a dark surface.
        QVERIFY(dark.scheme.onSurface.lightnessF() > 0.8);
        QVERIFY(dark.scheme.surface.lightnessF() < 0.2);

        const ThemeData light = ThemeService::getThemeData(AppThemeMode::blueLight);
        QVERIFY(!light.dark);
        QCOMPARE(light.popupMenu.rgba(), 0xFFFFFFFFu);
        QVERIFY(light.scheme.onSurface.lightnessF() < 0.2);
        // The primary tone keeps the seed's hue.
        QVERIFY(qAbs(light.scheme.primary.hslHue() - light.primary.hslHue()) < 15);

        // Takes a brightness and no family. Both results equal the classic scaffold colours
        // checked earlier, 0xFF0B141A for dark and 0xFFECE5DD for light.
        QCOMPARE(ThemeService::windowColor(true).rgba(), 0xFF0B141Au);
        QCOMPARE(ThemeService::windowColor(false).rgba(), 0xFFECE5DDu);
    }

    void storedModeIsReadAndWritten()
    {
        TestSandbox sandbox;
        const ThemeService service(sandbox.prefs());
        // Nothing has been stored yet, so a first start gets classicLight.
        QCOMPARE(await(service.getThemeMode()), AppThemeMode(AppThemeMode::classicLight));
        // Written past the service on purpose of the next check: the service has already answered
        // classicLight once and must now report the new value, so it may not hold on to an earlier
        // answer.
        sandbox.prefs().setString(ThemeService::kPreferenceKey, QStringLiteral("white_dark"));
        QCOMPARE(await(service.getThemeMode()), AppThemeMode(AppThemeMode::classicDark));
        await(service.setThemeMode(AppThemeMode::azureDark));
        // Spells the preference name out where the other lines use kPreferenceKey. Renaming the
        // constant's value would go unnoticed through the constant, yet would leave choices
        // already stored under this name unread.
        QCOMPARE(sandbox.prefs().getString(QStringLiteral("app_theme_mode_desktop")), std::optional<QString>(QStringLiteral("azure_dark")));
    }

    void notifierStartsFromTheStoredMode()
    {
        TestSandbox sandbox;
        // Stored before the provider is first read, because the notifier takes its starting mode
        // from the preferences.
        sandbox.prefs().setString(ThemeService::kPreferenceKey, QStringLiteral("white_dark"));
        ProviderContainer container;
        sandbox.install(container);
        ThemeModeNotifier &notifier = container.read(themeModeProvider);
        // Retries while the event loop runs, so the stored mode may arrive some time after read()
        // has returned.
        QTRY_COMPARE(notifier.value(), AppThemeMode(AppThemeMode::classicDark));
        // The next change stores the new key in place of the earlier one.
        await(notifier.setBrightness(false));
        QCOMPARE(sandbox.prefs().getString(ThemeService::kPreferenceKey), std::optional<QString>(QStringLiteral("classic_light")));
    }

    void switchesKeepTheOtherHalf_data()
    {
        QTest::addColumn<AppThemeMode>("from");
        QTest::addColumn<int>("brightness"); // -1: not changed, 0 light, 1 dark
        // An int rather than a ThemeColor, so that -1 can stand for a family left alone.
        QTest::addColumn<int>("family");     // -1: not changed, else a ThemeColor
        QTest::addColumn<AppThemeMode>("expected");
        // Amoled counts as dark and has no light side. Choosing light leaves amoledDark as it is,
        // and moving from it to blue carries the darkness over to blueDark. In the other direction
        // the brightness cannot be kept: pinkLight becomes amoledDark.
        QTest::newRow("amoled stays dark when light is chosen")
            << AppThemeMode(AppThemeMode::amoledDark) << 0 << -1 << AppThemeMode(AppThemeMode::amoledDark);
        QTest::newRow("amoled to blue keeps dark")
            << AppThemeMode(AppThemeMode::amoledDark) << -1 << int(ThemeColor::blue) << AppThemeMode(AppThemeMode::blueDark);
        QTest::newRow("pink light to amoled")
            << AppThemeMode(AppThemeMode::pinkLight) << -1 << int(ThemeColor::amoled) << AppThemeMode(AppThemeMode::amoledDark);
        QTest::newRow("golden dark to light")
            << AppThemeMode(AppThemeMode::goldenDark) << 0 << -1 << AppThemeMode(AppThemeMode::goldenLight);
        QTest::newRow("ios light to dark") << AppThemeMode(AppThemeMode::iosLight) << 1 << -1 << AppThemeMode(AppThemeMode::iosDark);
        QTest::newRow("azure light to classic")
            << AppThemeMode(AppThemeMode::azureLight) << -1 << int(ThemeColor::classic) << AppThemeMode(AppThemeMode::classicLight);
    }

    void switchesKeepTheOtherHalf()
    {
        QFETCH(AppThemeMode, from);
        QFETCH(int, brightness);
        QFETCH(int, family);
        QFETCH(AppThemeMode, expected);
        TestSandbox sandbox;
        sandbox.prefs().setString(ThemeService::kPreferenceKey, from.key());
        ThemeService service(sandbox.prefs());
        ThemeModeNotifier notifier(service);
        // The stored mode must have arrived before the spy is attached, otherwise a change signal
        // from loading it could be counted with the one expected below.
        QTRY_COMPARE(notifier.value(), from);

        QSignalSpy spy(&notifier, &StateCellBase::changed);
        // Listeners must find the new key already stored when they hear the change.
        QString storedWhenHeard;
        connect(&notifier, &StateCellBase::changed, this,
                [&] { storedWhenHeard = sandbox.prefs().getString(ThemeService::kPreferenceKey).value_or(QString()); });
        // A row changes one half only. With brightness at 0 or more the family column is not
        // looked at, so a row that set both would test just the brightness.
        if (brightness >= 0)
            await(notifier.setBrightness(brightness == 1));
        else
            await(notifier.setColorScheme(static_cast<ThemeColor>(family)));
        QCOMPARE(notifier.value(), expected);
        // One signal is expected for the first row too, where the mode is amoledDark before and
        // after. A choice is announced even when it leaves the value the same.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(storedWhenHeard, expected.key());
    }
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the class would lack its meta-object code and fail to link.
CORVESSA_TEST(ThemeTest)
#include "tst_theme.moc"
