#include "core/config/packaged_assets.h"
#include "features/auth/ui/otp_verify_screen.h"
#include "features/auth/ui/phone_login_screen.h"
#include "features/auth/ui/sign_in_parts.h"
#include "sign_in_fixture.h"
#include "shell/account_switch.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_window_title_bar.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The visible rows of a sign-in card that are drawn over one another, named for the failure.
QStringList overlappingRows(QWidget *page)
{
    auto *card = page->findChild<QFrame *>(QStringLiteral("signInCard"));
    if (!card || !card->layout() || !card->layout()->itemAt(0) || !card->layout()->itemAt(0)->widget())
        return {QStringLiteral("no card")};
    QList<QWidget *> rows;
    for (QWidget *row : card->layout()->itemAt(0)->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (row->isVisible())
            rows.append(row);
    QStringList overlaps;
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (qsizetype j = i + 1; j < rows.size(); ++j)
            if (rows.at(i)->geometry().intersects(rows.at(j)->geometry()))
                overlaps.append(QStringLiteral("%1 %2 over %3 %4")
                                    .arg(QString::fromLatin1(rows.at(i)->metaObject()->className()), rows.at(i)->objectName(),
                                         QString::fromLatin1(rows.at(j)->metaObject()->className()), rows.at(j)->objectName()));
    return overlaps;
}

// The packaged logo `packaged` pixels square, scaled smoothly (premultiplied, so its transparent
// edge blends no colour in) to `size` and seen on white.
QImage packagedLogoOnWhite(const QSize &size, int packaged)
{
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.drawImage(0, 0, readPackagedPng(packagedAssetPath(QStringLiteral("icons/gold_no_text/%1x%1.png").arg(packaged)))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return expected;
}

// What `widget` draws of itself on white, without its window background.
QImage drawnOnWhite(QWidget *widget)
{
    QImage drawn(widget->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    widget->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    return drawn;
}

} // namespace

// The sign-in screens in the space a window leaves them: the card keeps its rows apart however
// short the page, and scrolls instead.
class SignInLayoutTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SignInFixture> _f;

    QWidget *makeScreen(const QString &screen, QWidget *window)
    {
        if (screen == QLatin1String("phone"))
            return new PhoneLoginScreen(phoneLoginDeps(_f->container, _f->navigator), window);
        return new OtpVerifyScreen(otpVerifyDeps(_f->container, _f->navigator), QStringLiteral("0241234567"), window);
    }

private Q_SLOTS:
    void init() { _f = std::make_unique<SignInFixture>(); }
    void cleanup() { _f.reset(); }

    void rowsNeverOverlap_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("height");
        for (const char *screen : {"phone", "code"}) {
            // The smallest window, below its title bar; and a 1000 px high screen at scale factor 2.
            QTest::addRow("%s, 800x600 window", screen) << QString::fromLatin1(screen) << 600 - DesktopWindowTitleBar::kHeight;
            QTest::addRow("%s, scale 2 on 1600x1000", screen) << QString::fromLatin1(screen) << 500 - DesktopWindowTitleBar::kHeight;
            QTest::addRow("%s, very short", screen) << QString::fromLatin1(screen) << 200;
        }
    }

    void rowsNeverOverlap()
    {
        QFETCH(QString, screen);
        QFETCH(int, height);
        // The window holds the page at the size it has, as the window clamped to the screen does.
        QWidget window;
        window.resize(800, height);
        QWidget *page = makeScreen(screen, &window);
        page->setGeometry(0, 0, 800, height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *logo = page->findChild<AppLogo *>();
        QVERIFY(logo && !logo->usesFallback()); // the packaged logo, not the drawn stand-in
        const QStringList overlaps = overlappingRows(page);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u'\n')));
        saveScreenshot(page, QStringLiteral("signin_%1_800x%2").arg(screen).arg(height));
    }

    // A theme chosen while a sign-in screen shows recolours all of it: the page, the card, the
    // texts and the buttons.
    void followsTheThemeWhileShown_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("phone") << QStringLiteral("phone");
        QTest::newRow("code") << QStringLiteral("code");
    }
    void followsTheThemeWhileShown()
    {
        QFETCH(QString, screen);
        DesktopTheme &theme = _f->container.read(desktopThemeProvider);
        theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight));
        QWidget window;
        window.resize(800, 700);
        QWidget *page = makeScreen(screen, &window);
        page->setGeometry(0, 0, 800, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        theme.apply(ThemeService::getThemeData(AppThemeMode::classicDark));
        QCoreApplication::sendPostedEvents(); // the application palette, as before the next frame
        const ThemeData &dark = DesktopTheme::current();

        const QImage drawn = page->grab().toImage();
        auto *card = page->findChild<QFrame *>(QStringLiteral("signInCard"));
        auto *button = page->findChild<QPushButton *>(QStringLiteral("primaryButton"));
        const QPoint inCard = card->mapTo(page, QPoint(6, card->height() / 2));
        const QPoint inButton = button->mapTo(page, QPoint(6, button->height() / 2));
        const auto shows = [&](const char *part, const QPoint &at, const QColor &expected) {
            const QColor seen = drawn.pixelColor(at);
            QVERIFY2(nearColour(seen.rgb(), expected.rgb(), 2), qPrintable(QStringLiteral("%1: %2, not %3").arg(QString::fromLatin1(part), seen.name(), expected.name())));
        };
        shows("page", QPoint(4, 4), dark.colors.scaffold);
        shows("card", inCard, dark.colors.card);
        shows("button", inButton, dark.primary);
        auto *title = page->findChild<QLabel *>(QStringLiteral("title"));
        QCOMPARE(title->palette().color(title->foregroundRole()), dark.scheme.onSurface);
        saveScreenshot(page, QStringLiteral("signin_%1_turned_dark").arg(screen));
    }

    // The logo on the sign-in cards and in the title bar above them is the packaged picture of
    // the size nearest above the one it takes there, neither cut nor blurred by a second scaling.
    void logoIsThePackagedPictureAtItsSize_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("packaged");
        QTest::newRow("phone screen") << QStringLiteral("phone") << 128 << 128;
        QTest::newRow("code screen") << QStringLiteral("code") << 96 << 128;
        QTest::newRow("title bar") << QStringLiteral("title bar") << 18 << 32;
    }
    void logoIsThePackagedPictureAtItsSize()
    {
        QFETCH(QString, place);
        QFETCH(int, size);
        QFETCH(int, packaged);
        QWidget window;
        window.resize(800, 600);
        QWidget *logo = nullptr;
        if (place == QLatin1String("title bar"))
            logo = (new DesktopWindowTitleBar(_f->container.read(desktopThemeProvider), &window))->findChild<QLabel *>(QStringLiteral("titleBarLogo"));
        else
            logo = makeScreen(place, &window)->findChild<AppLogo *>();
        QVERIFY(logo);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(logo->size(), QSize(size, size));
        const QImage shown = drawnOnWhite(logo);
        saveScreenshot(shown, QStringLiteral("signin_logo_%1").arg(size));
        QCOMPARE(pixelsApart(shown, packagedLogoOnWhite(logo->size(), packaged), 8), 0);
    }
};

CORVESSA_TEST(SignInLayoutTest)
#include "tst_sign_in_layout.moc"
