// "corvessa://" links from the command line to the screen: the link grammar, then the root view
// carrying a link out through the real router and the shared screen state, with the program's
// own wiring between the deep-link service and the root view.
#include "app/app_composition.h"
#include "app/my_app.h"
#include "app/root_window.h"
#include "app/router/app_routes.h"
#include "core/providers/core_providers.h"
#include "features/world_feed/world_feed_navigation.h"
#include "log_capture.h"
#include "services/deep_link_service.h"
#include "shell_fixture.h"
#include "test_registry.h"

#include <QTest>

using LinkResult = QMap<QString, QString>;

class DeepLinksTest : public QObject {
    Q_OBJECT

    // A signed-in root view on "/contacts", the calls section shown and conversation 99 selected.
    struct Shell {
        ShellFixture f;
        DeepLinkService links;
        RootWindow window{QColor(0xFFECE5DD)};
        std::unique_ptr<MyApp> app;

        Shell()
        {
            f.sandbox.env().loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1\nCHAT_WEB_HOST=chat.corvessa.test\n"));
            f.container.read(routerRefreshNotifierProvider).set(signedInWith(QStringLiteral("t0k")));
            router().go(QStringLiteral("/contacts"));
            f.container.read(currentSectionProvider).setSection(QStringLiteral("/calls"));
            f.container.read(selectedConversationProvider).selectConversation(99);
        }
        void start()
        {
            app = std::make_unique<MyApp>(f.container, window, ShellHooks{});
            app->initState();
            AppComposition::followDeepLinks(links, *app);
        }
        AppRouter &router() { return f.container.read(routerProvider); }
        [[nodiscard]] std::optional<qint64> conversation() { return f.container.read(selectedConversationProvider).value(); }
        [[nodiscard]] std::optional<qint64> group() { return f.container.read(selectedGroupIdProvider).value(); }
        [[nodiscard]] QString section() { return f.container.read(currentSectionProvider).value(); }
    };

private Q_SLOTS:
    void init() { MyApp::resetProcessFlags(); }

    void grammar_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<LinkResult>("result");
        const auto chats = LinkResult{{"route", "/chats"}};
        QTest::newRow("chat with id") << "corvessa://chat/42" << true << LinkResult{{"route", "/chats"}, {"conversationId", "42"}};
        QTest::newRow("no host: group") << "corvessa:///group/7" << true << LinkResult{{"route", "/chats"}, {"groupId", "7"}};
        QTest::newRow("channel") << "corvessa://channel/9" << true << LinkResult{{"route", "/channels"}, {"channelId", "9"}};
        QTest::newRow("channel without id") << "corvessa://channel" << true << LinkResult{{"route", "/channels"}};
        QTest::newRow("user") << "corvessa://user/3" << true << LinkResult{{"route", "/chats"}, {"userId", "3"}};
        QTest::newRow("settings") << "corvessa://settings" << true << LinkResult{{"route", "/settings"}};
        QTest::newRow("settings ignores its path") << "corvessa://settings/privacy" << true << LinkResult{{"route", "/settings"}};
        QTest::newRow("calls") << "corvessa://calls" << true << LinkResult{{"route", "/calls"}};
        QTest::newRow("status") << "corvessa://status" << true << LinkResult{{"route", "/status"}};
        QTest::newRow("world") << "corvessa://world" << true << LinkResult{{"route", "/world"}};
        QTest::newRow("chat without id") << "corvessa://chat" << true << chats;
        QTest::newRow("id kept as written") << "corvessa://chat/abc" << true << LinkResult{{"route", "/chats"}, {"conversationId", "abc"}};
        QTest::newRow("host in capitals") << "corvessa://GROUP/5" << true << LinkResult{{"route", "/chats"}, {"groupId", "5"}};
        QTest::newRow("kind without a rule") << "corvessa://profile/1" << true << chats;
        QTest::newRow("scheme alone") << "corvessa://" << true << chats;
        QTest::newRow("three slashes alone") << "corvessa:///" << true << chats;
        QTest::newRow("no host, kind only") << "corvessa:///calls" << true << LinkResult{{"route", "/calls"}};
        QTest::newRow("malformed host") << "corvessa://[chat/4" << true << chats;
        QTest::newRow("web: conversation") << "corvessa://web?url=https://chat.corvessa.test/c/8" << true
                                           << LinkResult{{"route", "/chats"}, {"conversationId", "8"}};
        QTest::newRow("web: group, encoded") << "corvessa://web?url=https%3A%2F%2Fany.host%2Fg%2F15" << true
                                             << LinkResult{{"route", "/chats"}, {"groupId", "15"}};
        QTest::newRow("web: path form") << "corvessa:///web?url=https://x.test/g/3" << true << LinkResult{{"route", "/chats"}, {"groupId", "3"}};
        QTest::newRow("web: channels") << "corvessa://web?url=https://x.test/channels/4" << true << LinkResult{{"route", "/channels"}};
        QTest::newRow("web: settings") << "corvessa://web?url=https://x.test/settings" << true << LinkResult{{"route", "/settings"}};
        QTest::newRow("web: calls") << "corvessa://web?url=https://x.test/calls" << true << LinkResult{{"route", "/calls"}};
        QTest::newRow("web: status") << "corvessa://web?url=https://x.test/status/1" << true << LinkResult{{"route", "/status"}};
        QTest::newRow("web: world feed") << "corvessa://web?url=https://x.test/world-feed" << true << LinkResult{{"route", "/world"}};
        QTest::newRow("web: anything else") << "corvessa://web?url=https://x.test/about" << true << chats;
        QTest::newRow("web: broken address") << "corvessa://web?url=http://[::1" << true << chats;
        QTest::newRow("web host without url: app form") << "corvessa://web/5" << true << chats;
        QTest::newRow("scheme in capitals") << "Corvessa://chat/1" << false << LinkResult{};
        QTest::newRow("web link") << "https://chat.corvessa.test/c/8" << false << LinkResult{};
        QTest::newRow("empty") << "" << false << LinkResult{};
    }
    void grammar()
    {
        QFETCH(QString, link);
        QFETCH(bool, isLink);
        QFETCH(LinkResult, result);
        const std::optional<LinkResult> parsed = DeepLinkService::parseLink(link);
        QCOMPARE(parsed.has_value(), isLink);
        if (isLink)
            QCOMPARE(*parsed, result);
    }

    void malformedLinksSayWhy()
    {
        LogCapture log;
        (void)DeepLinkService::parseLink(QStringLiteral("corvessa://[chat/4"));
        QVERIFY(log.anyStartsWith(QStringLiteral("Error parsing deep link: ")));
        (void)DeepLinkService::parseLink(QStringLiteral("corvessa://web?url=http://[::1"));
        QVERIFY(log.anyStartsWith(QStringLiteral("Error parsing web URL: ")));
    }

    void rootViewCarriesLinksOut_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("section");
        QTest::addColumn<qint64>("conversation"); // 0: none selected
        QTest::addColumn<qint64>("group");        // 0: none selected
        QTest::addColumn<qint64>("worldPost");    // 0: none asked for
        QTest::newRow("chat 42") << "corvessa://chat/42" << "/chats" << "/chats" << 42LL << 0LL << 0LL;
        QTest::newRow("group 7, no host") << "corvessa:///group/7" << "/chats" << "/chats" << 0LL << 7LL << 0LL;
        QTest::newRow("channel 9: section only") << "corvessa://channel/9" << "/chats" << "/channels" << 99LL << 0LL << 0LL;
        QTest::newRow("user: chats section only") << "corvessa://user/3" << "/chats" << "/chats" << 99LL << 0LL << 0LL;
        QTest::newRow("settings section on the main screen") << "corvessa://settings" << "/chats" << "/settings" << 99LL << 0LL << 0LL;
        QTest::newRow("chat without id keeps the selection") << "corvessa://chat" << "/chats" << "/chats" << 99LL << 0LL << 0LL;
        QTest::newRow("id that is no number selects nothing") << "corvessa://chat/abc" << "/chats" << "/chats" << 99LL << 0LL << 0LL;
        QTest::newRow("web link to group 15") << "corvessa://web?url=https://chat.corvessa.test/g/15" << "/chats" << "/chats" << 0LL << 15LL
                                              << 0LL;
        QTest::newRow("web link to the world feed") << "corvessa://web?url=https://chat.corvessa.test/world-feed" << "/chats" << "/world" << 99LL
                                                    << 0LL << 0LL;
        QTest::newRow("world-feed post 31") << "corvessa://world-feed/post/31" << "/chats" << "/world" << 99LL << 0LL << 31LL;
        QTest::newRow("world-feed web link, padded") << "  https://chat.corvessa.test/world-feed/post/32 " << "/chats" << "/world" << 99LL << 0LL
                                                     << 32LL;
        QTest::newRow("kind without a rule") << "corvessa://profile/1" << "/chats" << "/chats" << 99LL << 0LL << 0LL;
        QTest::newRow("scheme alone") << "corvessa://" << "/chats" << "/chats" << 99LL << 0LL << 0LL;
        QTest::newRow("scheme in capitals: ignored") << "Corvessa://chat/1" << "/contacts" << "/calls" << 99LL << 0LL << 0LL;
        QTest::newRow("other web link: ignored") << "https://example.org/c/1" << "/contacts" << "/calls" << 99LL << 0LL << 0LL;
    }
    void rootViewCarriesLinksOut()
    {
        QFETCH(QString, link);
        QFETCH(qint64, conversation);
        QFETCH(qint64, group);
        QFETCH(qint64, worldPost);
        Shell s;
        s.start();
        s.app->handleDeepLink(link);
        QTEST(s.router().path(), "path");
        QTEST(s.section(), "section");
        QCOMPARE(s.conversation(), conversation ? std::optional<qint64>(conversation) : std::nullopt);
        QCOMPARE(s.group(), group ? std::optional<qint64>(group) : std::nullopt);
        QCOMPARE(s.f.container.read(worldFeedNavigateToPostProvider).value(), worldPost ? std::optional<qint64>(worldPost) : std::nullopt);
    }

    void logLinesNameTheRouteNotTheChat()
    {
        Shell s;
        s.start();
        LogCapture log;
        s.links.handleIncomingLink(QStringLiteral("corvessa://chat/4242"));
        QCOMPARE(log.lines(), QStringList({QStringLiteral("🔗 Deep link received: chat"), QStringLiteral("🔗 Navigated to: /chats")}));
        log.clear();
        s.links.handleIncomingLink(QStringLiteral("corvessa://world-feed/post/31"));
        QVERIFY(log.has(QStringLiteral("🔗 World feed deep link: corvessa://world-feed/post/31")));
        QVERIFY(!log.anyStartsWith(QStringLiteral("🔗 Navigated to: ")));
    }

    void disposedRootViewIgnoresLinks()
    {
        Shell s;
        s.start();
        s.app->dispose();
        s.app->handleDeepLink(QStringLiteral("corvessa://chat/42"));
        QCOMPARE(s.router().path(), QStringLiteral("/contacts"));
        QCOMPARE(s.conversation(), std::optional<qint64>(99));
    }

    // The command line, and a second launch's command line handed over, follow one rule.
    void commandLineCarriesOutItsFirstLinkOnce_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("conversation");
        QTest::addColumn<qint64>("group");
        QTest::newRow("one link") << QStringList{"corvessa", "corvessa://chat/12"} << 12LL << 0LL;
        QTest::newRow("two links: the first") << QStringList{"corvessa", "corvessa://group/5", "corvessa://chat/12"} << 0LL << 5LL;
        QTest::newRow("other arguments first") << QStringList{"corvessa", "--verbose", "Corvessa://chat/3", "corvessa:///chat/12"} << 12LL << 0LL;
        QTest::newRow("no link") << QStringList{"corvessa", "--verbose", "https://x.test"} << 99LL << 0LL;
    }
    void commandLineCarriesOutItsFirstLinkOnce()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, conversation);
        QFETCH(qint64, group);
        for (const bool handedOver : {false, true}) {
            Shell s;
            if (handedOver)
                s.start();
            LogCapture log;
            // Arrives before the root view follows links at start, or while it runs on a hand-over.
            s.links.initialize(arguments);
            if (!handedOver) {
                QCOMPARE(s.links.pendingLink().has_value(), conversation != 99);
                s.start();
            }
            QVERIFY(!s.links.pendingLink());
            QCOMPARE(s.conversation(), conversation ? std::optional<qint64>(conversation) : std::nullopt);
            QCOMPARE(s.group(), group ? std::optional<qint64>(group) : std::nullopt);
            QCOMPARE(log.count(QStringLiteral("🔗 Navigated to: /chats")), conversation != 99 ? 1 : 0);
            // A later handler finds nothing waiting.
            int later = 0;
            s.links.setLinkHandler([&later](const QString &) { ++later; });
            QCOMPARE(later, 0);
        }
    }
};

CORVESSA_TEST(DeepLinksTest)
#include "tst_deep_links.moc"
