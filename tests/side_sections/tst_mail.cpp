// The mail section on "/mail": its five states from the profile and the flag, both followed live,
// the address's domain, and copying the address, against the stand-in.
#include "core/api/api_service.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "features/mail/mail_address.h"
#include "features/mail/ui/mail_screen.h"
#include "stand_server.h"
#include "shell/section_deps.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("/api/v1/me");

// The screen over a client of the stand-in signed in as Ada, with the mail domain configured.
struct MailFixture {
    explicit MailFixture(bool flagOn = true)
    {
        sandbox.install(container);
        server.start();
        server.world().featureFlagOverrides.insert(QStringLiteral("email_chat"), flagOn);
        // Without MAIL_DOMAIN the domain falls back to the host of the API address, as the rows of
        // domainComesFromTheConfiguration show, and the addresses ending in @corvessa.com would
        // not match.
        sandbox.env().loadFromText(server.envFileText() + QStringLiteral("MAIL_DOMAIN=corvessa.com\n"));
        container.overrideWith(apiServiceProvider,
                               [this](ProviderContainer &c) { return std::make_unique<ApiService>(sandbox.env(), c.read(clockProvider), sandbox.secrets()); });
        await(container.read(apiServiceProvider).saveToken(server.world().issueToken(1)));
        window.resize(900, 640);
    }
    // The screen is a child of window too, but a deleted QWidget leaves its parent's list, so it
    // is not deleted twice. Null, when open() was not called, is fine.
    ~MailFixture() { delete screen; }

    // "/me" answers Ada with this username (a JSON value: null, "", "ama").
    void username(const QJsonValue &name)
    {
        QJsonObject me = StandWorld::toJson(*server.world().userById(1));
        me.insert("username", name);
        server.overrideRoute("GET", kMe, [me](const StandRequest &) { return StandResponse::json(me); });
    }
    // Call it once per fixture: a second call would overwrite the pointer and leave the earlier
    // screen in window. No layout sizes the screen, hence the explicit resize.
    MailScreen &open(bool dark = false)
    {
        screen = new MailScreen(mailScreenDeps(container), dark, &window);
        screen->resize(window.size());
        window.show();
        return *screen;
    }
    // Both the profile and the flags have settled.
    void settle()
    {
        QTRY_VERIFY(!container.read(currentUserProvider).value().isLoading());
        QTRY_VERIFY(!container.read(featureFlagsProvider).value().isLoading());
    }

    // Members are destroyed from the bottom up, so the container, whose ApiService uses the
    // sandbox's environment and secrets, goes before the server and the sandbox.
    TestSandbox sandbox;
    StandServer server;
    ProviderContainer container;
    QWidget window;
    MailScreen *screen = nullptr;
};

} // namespace

class MailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, so no toast carries over into
    // the next.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void domainComesFromTheConfiguration_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("domain");
        // The rows set the order of choice: a non-blank MAIL_DOMAIN, trimmed, then the host of
        // API_BASE_URL, then an empty string. The host stands alone, so port 8787 and the /api/v1
        // path are dropped.
        QTest::newRow("MAIL_DOMAIN") << "API_BASE_URL=https://api.corvessa.com/api/v1\nMAIL_DOMAIN=corvessa.com" << "corvessa.com";
        QTest::newRow("MAIL_DOMAIN trimmed") << "API_BASE_URL=https://api.corvessa.com/api/v1\nMAIL_DOMAIN= corvessa.com " << "corvessa.com";
        QTest::newRow("API host without port") << "API_BASE_URL=http://127.0.0.1:8787/api/v1" << "127.0.0.1";
        QTest::newRow("MAIL_DOMAIN blank") << "API_BASE_URL=https://api.corvessa.com/api/v1\nMAIL_DOMAIN=" << "api.corvessa.com";
        QTest::newRow("nothing configured") << "" << "";
    }
    void domainComesFromTheConfiguration()
    {
        QFETCH(QString, env);
        QFETCH(QString, domain);
        EnvConfig config;
        config.loadFromText(env);
        QCOMPARE(mailDomain(config), domain);
        QCOMPARE(mailDomain(EnvConfig()), QString());
    }

    void statesFollowProfileAndFlag_data()
    {
        QTest::addColumn<QJsonValue>("username");
        QTest::addColumn<bool>("flagOn");
        QTest::addColumn<int>("profileStatus"); // 200 or a failure
        QTest::addColumn<MailScreen::View>("view");
        QTest::newRow("address") << QJsonValue("ama") << true << 200 << MailScreen::View::address;
        QTest::newRow("flag off") << QJsonValue("ama") << false << 200 << MailScreen::View::unavailable;
        QTest::newRow("no username") << QJsonValue(QJsonValue::Null) << true << 200 << MailScreen::View::locked;
        QTest::newRow("empty username, flag on") << QJsonValue("") << true << 200 << MailScreen::View::locked;
        // A missing username outranks the flag: with both against the screen it shows locked, not
        // unavailable.
        QTest::newRow("empty username, flag off") << QJsonValue("") << false << 200 << MailScreen::View::locked;
        QTest::newRow("profile fails") << QJsonValue("ama") << true << 500 << MailScreen::View::failed;
    }
    void statesFollowProfileAndFlag()
    {
        QFETCH(QJsonValue, username);
        QFETCH(bool, flagOn);
        QFETCH(int, profileStatus);
        QFETCH(MailScreen::View, view);
        MailFixture f(flagOn);
        f.username(username);
        if (profileStatus != 200)
            f.server.failWith("GET", kMe, profileStatus, QJsonObject{{"message", "Server Error"}});
        // Holding the profile answer back for 150 ms leaves time to see the loading view right
        // after open().
        f.server.delay("GET", kMe, 150);
        MailScreen &screen = f.open();
        QCOMPARE(screen.view(), MailScreen::View::loading);
        f.settle();
        QCOMPARE(screen.view(), view);
        QVERIFY(!screen.findChild<QPushButton *>(QStringLiteral("aiChatRetry")));
        if (view == MailScreen::View::address) {
            QCOMPARE(screen.address(), QStringLiteral("mail+ama@corvessa.com"));
            QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("mailAddress"))->text(), screen.address());
        }
        if (view == MailScreen::View::failed) {
            const QLabel *text = screen.findChild<QLabel *>(QStringLiteral("mailErrorText"));
            QVERIFY(text);
            // isVisible() is true only when every ancestor is shown as well, which open() sees to
            // by showing window. The service's own message has to reach the label.
            QVERIFY2(text->isVisible() && text->text().contains(QStringLiteral("Server Error")), qPrintable(text->text()));
        }
    }

    // The flag switched on by the service, and a username set in the profile, change the screen
    // without leaving the section.
    void followsFlagAndProfileLive()
    {
        MailFixture f(false);
        f.username("ama");
        MailScreen &screen = f.open();
        f.settle();
        QCOMPARE(screen.view(), MailScreen::View::unavailable);
        f.server.world().featureFlagOverrides.insert(QStringLiteral("email_chat"), true);
        (void)await(refreshFeatureFlags(f.container));
        QTRY_COMPARE(screen.view(), MailScreen::View::address);

        // The flag stays on from here, so only the username moves the view: an empty one locks it
        // and "kofi" brings back an address.
        f.username("");
        f.container.invalidate(currentUserProvider);
        QTRY_COMPARE(screen.view(), MailScreen::View::locked);
        f.username("kofi");
        f.container.invalidate(currentUserProvider);
        QTRY_COMPARE(screen.view(), MailScreen::View::address);
        QCOMPARE(screen.address(), QStringLiteral("mail+kofi@corvessa.com"));
    }

    void copyingPutsOnlyTheAddressOnTheClipboard()
    {
        MailFixture f;
        f.username("ama");
        MailScreen &screen = f.open();
        f.settle();
        QCOMPARE(screen.view(), MailScreen::View::address);
        // Other text goes in first, so the check after the click cannot pass on an address left
        // there earlier.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        auto *copy = screen.findChild<QPushButton *>(QStringLiteral("mailCopyAddress"));
        QVERIFY(copy);
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mail+ama@corvessa.com"));
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
        // QPointer turns null if the first toast is deleted. A plain pointer could then equal a
        // new toast placed at the same address, and the wait below would never succeed.
        QPointer<ToastPill> first = SnackbarHelper::activeToast();
        QVERIFY(first);
        QCOMPARE(first->message(), QStringLiteral("Email address copied to clipboard"));
        // A second copy says so again.
        copy->click();
        QTRY_VERIFY(SnackbarHelper::activeToast() && SnackbarHelper::activeToast() != first.data());
        QCOMPARE(SnackbarHelper::activeToast()->message(), QStringLiteral("Email address copied to clipboard"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mail+ama@corvessa.com"));
    }

    void screenshots_data()
    {
        addThemeRows();
    }
    void screenshots()
    {
        const ThemeRow theme = themeRow();
        for (const auto &[name, username] : {std::pair{QStringLiteral("mail_address"), QJsonValue("ama")}, std::pair{QStringLiteral("mail_locked"), QJsonValue("")}}) {
            // A new fixture for each picture, so the answer for one does not reach the other.
            MailFixture f;
            f.username(username);
            MailScreen &screen = f.open(theme.dark);
            f.settle();
            saveScreenshot(&screen, theme.picture(name));
        }
    }
};

CORVESSA_TEST(MailTest)
#include "tst_mail.moc"
