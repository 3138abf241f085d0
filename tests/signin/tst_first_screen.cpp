// The first screen of a start, picked from what the last run left without waiting on the secure
// store (which answers after the window's first frame), and the screen once the store answered.
#include "program_fixture.h"
#include "test_registry.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>

namespace {

using OptBool = std::optional<bool>;

// The requests the stand-in got without a token, by path: a signed-out program may ask only what
// needs no account (its update check, the sign-in itself).
QStringList unsignedPaths(const StandServer &server)
{
    QStringList paths;
    for (const StandRequest &request : server.requests())
        if (request.bearerToken().isEmpty())
            paths << request.path;
    return paths;
}

// What the last run left in the secure store.
enum class Stored { nothing, installationIdOnly, session, unreadable };

} // namespace

Q_DECLARE_METATYPE(Stored)

class FirstScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstScreenFollowsTheSavedSession_data()
    {
        QTest::addColumn<OptBool>("hint");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("firstScreen");
        QTest::addColumn<QString>("settledScreen");
        QTest::addColumn<OptBool>("hintAfter");
        const QString login = QStringLiteral("PhoneLoginScreen");
        const QString chats = QStringLiteral("DesktopChatScreen");
        QTest::newRow("fresh installation") << OptBool() << Stored::nothing << login << login << OptBool();
        QTest::newRow("signed out last time") << OptBool(false) << Stored::installationIdOnly << login << login << OptBool(false);
        QTest::newRow("saved session") << OptBool(true) << Stored::session << chats << chats << OptBool(true);
        QTest::newRow("saved session the store lost") << OptBool(true) << Stored::nothing << chats << login << OptBool(false);
        QTest::newRow("saved session the store cannot read") << OptBool(true) << Stored::unreadable << chats << login << OptBool(true);
        // A version that kept no hint, with something in the store: it may hold a session.
        QTest::newRow("saved before the hint existed") << OptBool() << Stored::session << chats << chats << OptBool(true);
        QTest::newRow("signed out before the hint existed") << OptBool() << Stored::installationIdOnly << chats << login << OptBool(false);
    }
    void firstScreenFollowsTheSavedSession()
    {
        QFETCH(OptBool, hint);
        QFETCH(Stored, stored);
        QFETCH(QString, firstScreen);
        QFETCH(QString, settledScreen);
        QFETCH(OptBool, hintAfter);
        ProgramFixture f;
        if (stored == Stored::session || stored == Stored::unreadable)
            f.storeSession(1, f.server.world().issueToken(1));
        if (stored == Stored::installationIdOnly)
            await(f.sandbox.secrets().write(SessionKeys::installationId, QStringLiteral("install-1")));
        f.secrets.failReads = stored == Stored::unreadable;
        if (hint)
            f.sandbox.prefs().setBool(SessionKeys::hasSavedSession, *hint);

        // Connected first: what the frame showed, before the store answers.
        QString painted;
        QObject::connect(&f.window, &RootWindow::firstFramePainted, &f.window, [&] { painted = f.window.page()->objectName(); });
        f.build();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QSignalSpy frame(&f.window, &RootWindow::firstFramePainted);
        f.window.show();
        QVERIFY(frame.wait());
        QCOMPARE(painted, firstScreen);

        QTRY_COMPARE(f.window.page()->objectName(), settledScreen);
        if (settledScreen == QLatin1String("DesktopChatScreen"))
            QTRY_VERIFY(f.showsChatRows());
        else
            QVERIFY(!f.showsSessionEnded()); // nothing was refused: no line about an ended session
        QTRY_COMPARE(f.sandbox.prefs().getBool(SessionKeys::hasSavedSession), hintAfter);
    }

    // The first page is made inside the window, whose font the theme sets only after the window
    // was made: the page's texts still take the theme's font, not the one the window began with.
    void firstPageTakesTheThemeFont()
    {
        QApplication::setFont(QFont(QStringLiteral("Monospace"), 9));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
        ProgramFixture f;
        f.build();
        const auto *title = f.window.page()->findChild<QLabel *>(QStringLiteral("title"));
        QVERIFY(title);
        QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Open Sans"));
        QCOMPARE(title->font().pixelSize(), 24);
    }

    // A start with no session builds the sign-in screen and what it needs: the service hears no
    // request that needs an account and the home gets no database, through the first frame and
    // two badge periods, until a user signs in; then the chats, the unread badge and the store
    // come as they would.
    void signedOutStartTouchesNoAccountUntilSignIn()
    {
        ProgramFixture f;
        auto &tray = static_cast<FakeTrayIcon &>(f.container.read(trayIconProvider));
        const QDir databases(f.sandbox.path(QStringLiteral("db")));
        QSignalSpy frame(&f.window, &RootWindow::firstFramePainted);
        f.start();
        QVERIFY(frame.wait());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        f.sandbox.clock().advance(2 * MyApp::kBadgePeriodMs);
        QCOMPARE(f.window.page()->objectName(), QStringLiteral("PhoneLoginScreen"));
        QVERIFY(tray.created);
        QCOMPARE(tray.toolTipUpdates, 0);
        QVERIFY2(databases.isEmpty(), qPrintable(databases.entryList().join(u' ')));

        f.signInByPhone(kAdaPhone);
        QTRY_VERIFY(f.showsChatRows());
        QTRY_VERIFY(tray.toolTipUpdates > 0);
        QVERIFY(!databases.isEmpty());
        for (const QString &path : unsignedPaths(f.server))
            QVERIFY2(path == u"/api/v1/app/version" || path.startsWith(u"/api/v1/auth/"), qPrintable(path));
    }
};

CORVESSA_TEST(FirstScreenTest)
#include "tst_first_screen.moc"
