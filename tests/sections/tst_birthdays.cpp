// Birthdays: the summary read from the service, the dismissed banner keys per account, the
// celebrant's conversation, and the main window's hooks over a fake repository and fake panels.
#include "core/async/launch.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/birthdays/birthday_repository.h"
#include "features/birthdays/ui/birthday_hooks.h"
#include "features/birthdays/ui/birthday_surfaces.h"
#include "features/chats/pending_composer_draft.h"
#include "shell/section_deps.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QTest>

namespace {

struct RepositoryFixture : StandApiFixture {
    std::unique_ptr<ServiceBirthdayRepository> repository;
    RepositoryFixture()
    {
        QVERIFY(start());
        repository = std::make_unique<ServiceBirthdayRepository>(*api, sandbox.prefs());
        // Signs in as user 1 before a test sends its first request; the preference keys checked
        // further down end in that same id.
        await(api->saveToken(server.world().issueToken(1)));
    }
    // Replaces the summary route with a fixed 200 body. The lambda captures the body by value,
    // because the server calls it later, when the caller's temporary is gone.
    void answer(const QByteArray &body)
    {
        server.overrideRoute("GET", "/api/v1/birthdays/summary", [body](const StandRequest &) { return StandResponse{200, body, "application/json", {}}; });
    }
};

// Stands in for the repository in the hooks tests. Its coroutines finish without suspending, so
// the order of results depends on the hooks alone.
class FakeBirthdayRepository final : public BirthdayRepository {
public:
    QList<BirthdaySummary> summaries; // served in turn; the empty summary when none is left
    int fetches = 0;
    QStringList dismissed;
    QCoro::Task<BirthdaySummary> fetchSummary() override
    {
        ++fetches;
        // Each fetch consumes one queued summary. A test that queues one and fetches twice gets
        // the default summary the second time, which shows whether the hooks kept the first or
        // asked again.
        co_return summaries.isEmpty() ? BirthdaySummary() : summaries.takeFirst();
    }
    QCoro::Task<> dismissBanner(QString key) override
    {
        dismissed.append(key);
        co_return;
    }
    // Answers from the celebrant alone and sends no request. Any call to conversations/start
    // counted in a hooks test therefore comes from outside this repository.
    QCoro::Task<std::optional<qint64>> resolveConversationId(BirthdayCelebrant celebrant) override { co_return celebrant.conversationId; }
};

class FakeBirthdaySurfaces final : public BirthdaySurfaces {
public:
    int celebrantPanels = 0;
    std::optional<QString> sticker;
    // Returns at once, as if the panel had been opened and closed, so awaiting the hook does not
    // block on a window. The counter is the only trace that a panel was asked for.
    QCoro::Task<> showCelebrants(QWidget *, BirthdaySummary, BirthdayCelebrantActions) override
    {
        ++celebrantPanels;
        co_return;
    }
    QCoro::Task<std::optional<QString>> pickSticker(QWidget *, QString) override { co_return sticker; }
};

struct HooksFixture : StandApiFixture {
    HooksFixture()
    {
        QVERIFY(start());
        await(api->saveToken(server.world().issueToken(1)));
        // The sandbox and the three overrides go into the container before birthdayHooksDeps reads
        // from it below, so that the hooks are built on the replacements.
        sandbox.install(container);
        container.overrideWithValue(apiServiceProvider, *api);
        container.overrideWithValue(birthdayRepositoryProvider, repository);
        container.overrideWithValue(birthdaySurfacesProvider, surfaces);
        window.resize(600, 400);
        window.show();
        hooks = new BirthdayHooks(birthdayHooksDeps(container), &window);
    }
    // Static, so the repository tests can use it without building this fixture. A nullopt
    // conversation means that no chat with Ben is known yet; self marks the signed-in user's own
    // row.
    static BirthdayCelebrant celebrant(std::optional<qint64> conversation, bool self = false)
    {
        BirthdayCelebrant c;
        c.userId = 2;
        c.name = QStringLiteral("Ben");
        c.conversationId = conversation;
        c.isSelf = self;
        return c;
    }
    std::optional<DesktopPendingComposerDraft> draft() { return container.read(pendingDesktopComposerDraftProvider).value(); }
    std::optional<qint64> selected() { return container.read(selectedConversationProvider).value(); }
    // Gives an empty string when no toast is showing, so a missing toast fails the comparison
    // instead of dereferencing null.
    static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }

    // Members are destroyed in reverse order: the window goes first, then the container, and last
    // the two fakes the container was given. Moving the fakes below the container would leave it
    // with overrides that are already gone.
    FakeBirthdayRepository repository;
    FakeBirthdaySurfaces surfaces;
    ProviderContainer container;
    QWidget window;
    BirthdayHooks *hooks = nullptr;
};

} // namespace

class BirthdaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every test function and every data row. The toast is reached through
    // static calls, so one left showing would be read by the next test.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void summaryIsRead_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("today"); // -1: the empty summary
        QTest::addColumn<bool>("banner");
        // The list holds one proper entry, a number and a string. Only the object may survive, so
        // the two rows that use these fields expect exactly one celebrant.
        const QByteArray fields = R"("dismiss_key":"k","today_count":1,"show_banner":true,"banner_title":"T","today":[{"user_id":2,"name":"Ben"},5,"x"])";
        QTest::newRow("wrapped") << "{\"data\":{" + fields + "}}" << 1 << true;
        QTest::newRow("top level") << "{" + fields + "}" << 1 << true;
        QTest::newRow("a list") << QByteArray("[1,2]") << -1 << false;
        // A count of the wrong type rejects the whole summary, although the entry in its list is
        // well formed. Compare the banner flag rows below, where a wrong type costs just the flag.
        QTest::newRow("count as text") << QByteArray(R"({"today_count":"1","today":[{"user_id":2}]})") << -1 << false;
        QTest::newRow("user id as text") << QByteArray(R"({"today":[{"user_id":"2"}]})") << -1 << false;
        QTest::newRow("banner flag as text") << QByteArray(R"({"show_banner":"true","today":[{"user_id":2}]})") << 1 << false;
        // The flag must be a JSON boolean: neither "true" nor 1 turns the banner on, yet the
        // celebrant is still read.
        QTest::newRow("banner flag as 1") << QByteArray(R"({"show_banner":1,"today":[{"user_id":2}]})") << 1 << false;
    }
    void summaryIsRead()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, today);
        QFETCH(bool, banner);
        RepositoryFixture f;
        f.answer(body);
        const BirthdaySummary summary = await(f.repository->fetchSummary());
        if (today < 0) {
            QCOMPARE(summary, BirthdaySummary());
            // The default summary reports the birthday as set, so an unreadable answer does not
            // look like a user who has yet to enter one.
            QVERIFY(summary.hasBirthdaySet);
            return;
        }
        QCOMPARE(summary.today.size(), today);
        QCOMPARE(summary.showBanner, banner);
    }

    void celebrantNames()
    {
        // A missing name falls back to "Contact", while a name that is present but empty stays
        // empty. QCOMPARE treats a null and an empty QString as equal.
        QCOMPARE(BirthdayCelebrant::fromJson(QJsonObject{{"user_id", 2}}).name, QStringLiteral("Contact"));
        QCOMPARE(BirthdayCelebrant::fromJson(QJsonObject{{"user_id", 2}, {"name", ""}}).name, QString());
    }

    // The stand-in's celebrant today, and a dismissal that holds per account on this device.
    void dismissedBannerStaysHiddenPerAccount()
    {
        RepositoryFixture f;
        const BirthdaySummary first = await(f.repository->fetchSummary());
        QVERIFY(first.showBanner);
        QCOMPARE(first.today.size(), 1);
        QVERIFY(first.today.first().conversationId);
        // The service refuses the dismissal, so the banner can stay hidden afterwards only through
        // what was stored on this device.
        f.server.failWith("POST", "/api/v1/in-app-notices/dismiss", 500);
        await(f.repository->dismissBanner(first.dismissKey));
        QVERIFY(f.sandbox.prefs().getString(QStringLiteral("birthday_banner_dismissed_1")).has_value());
        const BirthdaySummary again = await(f.repository->fetchSummary());
        QVERIFY(!again.showBanner);
        // Dismissing clears the banner flag alone; the celebrants are still delivered.
        QCOMPARE(again.today, first.today);
        // Only the stored account id changes; the token and the service's answer stay the same.
        // The banner returns because nothing is stored under the key ending in 7.
        f.sandbox.prefs().setInt(SessionKeys::currentAccountId, 7);
        QVERIFY(await(f.repository->fetchSummary()).showBanner);
        // An empty key is ignored: no entry for account 7 is created.
        await(f.repository->dismissBanner(QString()));
        QVERIFY(!f.sandbox.prefs().contains(QStringLiteral("birthday_banner_dismissed_7")));
    }

    void conversationIsResolved_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the celebrant has a conversation already
        QTest::addColumn<qint64>("id");         // 0: none
        QTest::newRow("own conversation") << QByteArray() << 11LL;
        QTest::newRow("data.id") << QByteArray(R"({"data":{"id":12}})") << 12LL;
        QTest::newRow("top-level id") << QByteArray(R"({"id":12})") << 12LL;
        QTest::newRow("id as text") << QByteArray(R"({"data":{"id":"12"}})") << 0LL;
        QTest::newRow("a list") << QByteArray(R"([12])") << 0LL;
    }
    void conversationIsResolved()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, id);
        RepositoryFixture f;
        f.server.overrideRoute("POST", "/api/v1/conversations/start",
                               [answer](const StandRequest &) { return StandResponse{201, answer, "application/json", {}}; });
        // An empty answer doubles as the switch: the celebrant then carries conversation 11 and
        // the route must stay unused. Otherwise the id has to come from the reply.
        const auto resolved = await(f.repository->resolveConversationId(HooksFixture::celebrant(answer.isEmpty() ? std::optional<qint64>(11) : std::nullopt)));
        QCOMPARE(resolved.value_or(0), id);
        // A known conversation costs no request, and an unusable reply costs exactly one, so there
        // is no second attempt.
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/conversations/start").size(), answer.isEmpty() ? 0 : 1);
    }

    void bannerTapWithoutCelebrantsFetchesOnce()
    {
        HooksFixture f;
        // Nothing is loaded yet, so the tap fetches, receives the default summary and opens no
        // panel: fetches 1, panels 0.
        await(f.hooks->openBirthdayCelebrants());
        QCOMPARE(f.repository.fetches, 1);
        QCOMPARE(f.surfaces.celebrantPanels, 0);
        BirthdaySummary summary;
        summary.today = {HooksFixture::celebrant(11)};
        f.repository.summaries = {summary};
        await(f.hooks->openBirthdayCelebrants());
        QCOMPARE(f.surfaces.celebrantPanels, 1);
        // The second tap fetched a summary with a celebrant and the hooks kept it. This third tap
        // uses the kept one, so fetches stays at 2.
        await(f.hooks->openBirthdayCelebrants());
        QCOMPARE(f.repository.fetches, 2);
    }

    void ownEntry()
    {
        HooksFixture f;
        await(f.hooks->sendBirthdaySticker(HooksFixture::celebrant(std::nullopt, true)));
        QCOMPARE(HooksFixture::toast(), QStringLiteral("Send stickers to friends from their birthday row"));
        // A wish to oneself leads to the settings section and leaves no composer draft behind.
        await(f.hooks->sendBirthdayWish(HooksFixture::celebrant(std::nullopt, true)));
        QCOMPARE(f.container.read(currentSectionProvider).value(), QStringLiteral("/settings"));
        QVERIFY(!f.draft());
    }

    void wishOpensTheChatWithTheText_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the celebrant has conversation 11
        QTest::addColumn<qint64>("id");
        QTest::newRow("own conversation") << QByteArray() << 11LL;
        QTest::newRow("data.id") << QByteArray(R"({"data":{"id":12}})") << 12LL;
        QTest::newRow("top-level id") << QByteArray(R"({"id":12})") << 12LL;
    }
    void wishOpensTheChatWithTheText()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, id);
        HooksFixture f;
        f.server.overrideRoute("POST", "/api/v1/conversations/start",
                               [answer](const StandRequest &) { return StandResponse{201, answer, "application/json", {}}; });
        await(f.hooks->sendBirthdayWish(HooksFixture::celebrant(answer.isEmpty() ? std::optional<qint64>(11) : std::nullopt)));
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/conversations/start").size(), answer.isEmpty() ? 0 : 1);
        QVERIFY(f.draft());
        QCOMPARE(f.draft()->conversationId, id);
        // The text is built from the celebrant's name and waits in the composer as a draft. The
        // last check confirms that nothing was posted to the conversation, so sending remains the
        // user's step.
        QCOMPARE(f.draft()->text, QStringLiteral("Happy birthday, Ben! 🎂"));
        QCOMPARE(f.selected(), std::optional<qint64>(id));
        QVERIFY(f.server.requestsTo("POST", QStringLiteral("/api/v1/conversations/%1/messages").arg(id)).isEmpty());
    }

    void wishThatCannotStartAChat()
    {
        HooksFixture f;
        // The reply has status 201 but carries its id as text. That counts as no id, so the wish
        // ends in a toast and no draft is left for a chat that was not opened.
        f.server.overrideRoute("POST", "/api/v1/conversations/start",
                               [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", "12"}}}}, 201); });
        await(f.hooks->sendBirthdayWish(HooksFixture::celebrant(std::nullopt)));
        QVERIFY(HooksFixture::toast().startsWith(QStringLiteral("Could not open chat: ")));
        QVERIFY(!f.draft());
    }

    void dismissal()
    {
        HooksFixture f;
        // With no summary loaded there is no key to dismiss, so the repository is not called.
        await(f.hooks->dismissBirthdayBanner());
        QVERIFY(f.repository.dismissed.isEmpty());
        BirthdaySummary summary;
        summary.dismissKey = QStringLiteral("k");
        summary.showBanner = true;
        f.repository.summaries = {summary};
        await(f.hooks->loadBirthdaySummary());
        QCOMPARE(f.hooks->summary(), summary);
        await(f.hooks->dismissBirthdayBanner());
        QCOMPARE(f.repository.dismissed, QStringList{"k"});
        // After the dismissal the hooks drop the whole summary back to its default, not just the
        // banner flag.
        QCOMPARE(f.hooks->summary(), BirthdaySummary());
    }
};

CORVESSA_TEST(BirthdaysTest)
#include "tst_birthdays.moc"
