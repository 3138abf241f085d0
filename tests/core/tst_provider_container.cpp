/*
 * Exercises the provider container and several of the app's providers through it. A provider is a
 * named factory; the container runs it on the first read, keeps the result, and discards or
 * rebuilds it when something it watched changes. The small providers below count constructions and
 * live objects, so the tests can tell sharing, replacement and destruction apart. Later tests
 * cover default values, one-time requests passed through state cells, the maps built for reply
 * previews, switches loaded from stored preferences, and an async cell that fails on reload. Each
 * test builds its own container.
 */
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "features/chats/pending_composer_draft.h"
#include "data/navigation/group_navigation.h"
#include "data/navigation/status_navigation.h"
#include "services/delivery_confirmation_service.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Counts constructions in a static, which outlives a container, so each test that uses it first
// sets it back to 0.
struct Counter {
    static inline int created = 0;
    Counter() { ++created; }
};
const Provider<Counter> counterProvider("counterProvider", [](ProviderContainer &) { return std::make_unique<Counter>(); });
// A plain value built from a state cell, and an async value built from that value.
const Provider<StateCell<int>> sourceProvider = stateProvider<int>("sourceProvider", 1);
// Tracks how many instances exist at the moment. Copying is deleted because an implicit copy would
// not raise the count, while its destructor would still lower it.
struct Doubled {
    static inline int alive = 0;
    explicit Doubled(int v) : value(v) { ++alive; }
    Doubled(const Doubled &) = delete;
    Doubled &operator=(const Doubled &) = delete;
    ~Doubled() { --alive; }
    int value;
};
// Using watch() here ties the result to the source: with the source at 1 the value is 2, and
// setting the source to 5 leads to a new object holding 10.
const Provider<Doubled> doubledProvider("doubledProvider", [](ProviderContainer &c) {
    return std::make_unique<Doubled>(c.watch(sourceProvider).value() * 2);
});
const Provider<FutureCell<int>> loadedProvider = futureProvider<int>("loadedProvider", [](ProviderContainer &c) -> QCoro::Task<int> {
    co_return c.watch(doubledProvider).value;
});
struct Loop {};
extern const Provider<Loop> loopProvider;
// The factory reads its own provider before it returns, which is the shortest possible cycle.
const Provider<Loop> loopProvider("loopProvider", [](ProviderContainer &c) {
    c.read(loopProvider);
    return std::make_unique<Loop>();
});
} // namespace

class ProviderContainerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { _env.loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:1/api/v1")); }

    void singleInstanceIsLazyAndShared()
    {
        ProviderContainer c;
        c.overrideWithValue(envConfigProvider, _env);
        Counter::created = 0;
        QVERIFY(!c.exists(counterProvider));
        Counter &a = c.read(counterProvider);
        // Comparing addresses proves that both reads give the same object, which equal values
        // would not.
        QCOMPARE(&a, &c.read(counterProvider));
        QCOMPARE(Counter::created, 1);
        QCOMPARE(&c.read(apiServiceProvider), &c.read(apiServiceProvider));
    }

    void invalidateMakesAFreshValue()
    {
        ProviderContainer c;
        Counter::created = 0;
        c.read(counterProvider);
        QSignalSpy spy(&c, &ProviderContainer::invalidated);
        c.invalidate(counterProvider);
        QCOMPARE(spy.count(), 1);
        c.read(counterProvider);
        QCOMPARE(Counter::created, 2);
    }

    // A value built from another is replaced when that one changes, and the old value is gone. An
    // async value rebuilds in place.
    void watchersRebuild()
    {
        ProviderContainer c;
        // This reference is used again after the source changes. That works only because the async
        // cell stays the same object while its content is rebuilt.
        FutureCell<int> &loaded = c.read(loadedProvider);
        QCOMPARE(await(loaded.result()), 2);
        QCOMPARE(c.read(doubledProvider).value, 2);
        QSignalSpy replaced(&c, &ProviderContainer::invalidated);
        c.read(sourceProvider).set(5);
        // Only the doubled value is replaced. The source cell was set in place and the async cell
        // rebuilds in place, so neither adds a signal.
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(Doubled::alive, 1); // the new value (the async value read it again at once) alone
        QCOMPARE(c.read(doubledProvider).value, 10);
        QCOMPARE(&c.read(loadedProvider), &loaded);
        QCOMPARE(await(loaded.result()), 10);

        // Dropping the source itself discards the 5. The next read builds it again from its
        // initial 1, so the doubled value returns to 2.
        c.invalidate(sourceProvider);
        QCOMPARE(c.read(doubledProvider).value, 2);
        QCOMPARE(await(loaded.result()), 2);
    }

    // However often what a value watches changes, only the newest value lives.
    void replacedValuesAreDestroyed()
    {
        ProviderContainer c;
        for (int i = 0; i < 100; ++i) {
            // The read in each round makes sure there is a live value for the following set() to
            // replace. The last round sets 99, hence 198 below.
            c.read(doubledProvider);
            c.read(sourceProvider).set(i);
        }
        QCOMPARE(c.read(doubledProvider).value, 2 * 99);
        QCOMPARE(Doubled::alive, 1);
    }

    void overridesReplaceTheFactory()
    {
        ProviderContainer c;
        // The replacement factory prepares the notifier before anyone sees it, so the first read
        // already gives "/calls".
        c.overrideWith(currentSectionProvider, [](ProviderContainer &) {
            auto n = std::make_unique<CurrentSectionNotifier>();
            n->setSection(QStringLiteral("/calls"));
            return n;
        });
        QCOMPARE(c.read(currentSectionProvider).value(), QStringLiteral("/calls"));
    }

    // Without an override the configuration is the packaged file, read once per container.
    void configurationIsReadFromItsFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral(".env")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("API_BASE_URL=http://127.0.0.1:2/api/v1\n");
        file.close();
        qputenv("CORVESSA_ENV_FILE", file.fileName().toUtf8());
        ProviderContainer c;
        // Providers are lazy, so the file is looked up during this read. The variable must stay
        // set until it is done and is removed straight after, so that later tests do not pick it
        // up.
        const EnvConfig &config = c.read(envConfigProvider);
        qunsetenv("CORVESSA_ENV_FILE");
        QCOMPARE(config.value(QStringLiteral("API_BASE_URL")), QStringLiteral("http://127.0.0.1:2/api/v1"));
    }

    void cyclesAreReported() { QVERIFY_THROWS_EXCEPTION(std::logic_error, ProviderContainer().read(loopProvider)); }

    void freshContainerDefaults()
    {
        ProviderContainer c;
        c.overrideWithValue(envConfigProvider, _env);
        QCOMPARE(c.read(currentSectionProvider).value(), QStringLiteral("/chats"));
        QVERIFY(!c.read(selectedConversationProvider).value());
        QVERIFY(!c.read(selectedGroupIdProvider).value());
        QVERIFY(!c.read(pendingDesktopComposerDraftProvider).value());
        // The service must hold the container's shared API object, not one of its own.
        QCOMPARE(&c.read(deliveryConfirmationServiceProvider).api(), &c.read(apiServiceProvider));
    }

    void stateHoldersNotifyWatchers()
    {
        ProviderContainer c;
        auto &selected = c.read(selectedConversationProvider);
        QSignalSpy spy(&selected, &StateCellBase::changed);
        selected.selectConversation(12);
        QCOMPARE(selected.value(), std::optional<qint64>(12));
        selected.clearSelection();
        QVERIFY(!selected.value());
        // One signal for the selection and one for clearing it.
        QCOMPARE(spy.count(), 2);
    }

    void pendingRequestIsServedOnceWhenConsumerShows()
    {
        ProviderContainer c;
        auto &cell = c.read(pendingDesktopGroupSelectProvider);
        cell.set(77); // written while no consumer is shown: it waits
        QCOMPARE(cell.value(), std::optional<qint64>(77));
        // The consumer appears, acts, and clears the request first.
        std::optional<qint64> served;
        // Emptying the cell is what makes the request a one-time one: the first call takes 77, and
        // the second finds nothing and leaves the result alone.
        auto consume = [&] {
            if (auto id = cell.value()) {
                cell.set(std::nullopt);
                served = id;
            }
        };
        consume();
        consume();
        QCOMPARE(served, std::optional<qint64>(77));
        QVERIFY(!cell.value());
    }

    void groupReplyPreviewMap_data()
    {
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<bool>("hasPreview");
        QTest::newRow("three blanks") << std::optional<QString>(QStringLiteral("   ")) << false;
        // Blankness alone decides whether a preview exists. Text that has one keeps its outer
        // spaces, as the comparison with the original body shows.
        QTest::newRow("untrimmed kept") << std::optional<QString>(QStringLiteral("  hi ")) << true;
        QTest::newRow("none") << std::optional<QString>() << false;
    }
    void groupReplyPreviewMap()
    {
        QFETCH(std::optional<QString>, body);
        QFETCH(bool, hasPreview);
        // The ids differ so that a mix-up would show: 6 must come out as the group and 7 as the
        // message.
        const DesktopPendingGroupPrivateOpen open{5, 6, 7, QStringLiteral("Team"), body};
        const QVariantMap map = open.toPendingReply().toPreviewMap();
        QCOMPARE(map.value(QStringLiteral("group_id")).toLongLong(), 6);
        QCOMPARE(map.value(QStringLiteral("group_message_id")).toLongLong(), 7);
        QCOMPARE(map.value(QStringLiteral("group_name")).toString(), QStringLiteral("Team"));
        QCOMPARE(map.contains(QStringLiteral("body_preview")), hasPreview);
        if (hasPreview)
            QCOMPARE(map.value(QStringLiteral("body_preview")).toString(), *body);
    }

    void statusReplyPreviewMapKeysAndOrder()
    {
        // A text of one space and a missing thumbnail both leave their keys out, instead of adding
        // empty values.
        const PendingStatusReply blank{1, 2, QStringLiteral("image"), QStringLiteral(" "), std::nullopt};
        QStringList keys;
        // The map is walked as a sequence of pairs because the order of the keys is part of what
        // is checked.
        for (const auto &[k, v] : blank.toPreviewMap())
            keys << k;
        QCOMPARE(keys, QStringList({"id", "user_id", "type", "expired"}));
        QCOMPARE(blank.toPreviewMap().last().second, QVariant(false));

        const PendingStatusReply full{1, 2, QStringLiteral("text"), QStringLiteral("hey"), QStringLiteral("http://t")};
        keys.clear();
        for (const auto &[k, v] : full.toPreviewMap())
            keys << k;
        QCOMPARE(keys, QStringList({"id", "user_id", "type", "text", "thumbnail_url", "expired"}));

        // The draft is trimmed, and one with nothing left after trimming becomes no draft at all.
        const auto open = DesktopPendingStatusChatOpen::make(3, full, QStringLiteral("  reply  "));
        QCOMPARE(open.draftText, std::optional<QString>(QStringLiteral("reply")));
        QVERIFY(!DesktopPendingStatusChatOpen::make(3, full, QStringLiteral("  ")).draftText);
    }

    void storedSwitchLoadsAfterCreation()
    {
        TestSandbox sandbox;
        sandbox.prefs().setBool(QStringLiteral("sounds_enabled"), false);
        ProviderContainer c;
        sandbox.install(c);
        auto &sounds = c.read(soundsEnabledProvider);
        // The cell starts at its default, true, and the stored false arrives only later. This
        // check therefore has to come before the event loop runs again.
        QCOMPARE(sounds.value(), true);
        QTRY_COMPARE(sounds.value(), false);

        auto &forwarded = c.read(showForwardedMarkProvider);
        forwarded.set(false); // a change before the load completes wins
        // Gives the pending load a chance to finish, since it is the load that might put the old
        // value back.
        QTest::qWait(1);
        QCOMPARE(forwarded.value(), false);
        QCOMPARE(sandbox.prefs().getBool(QStringLiteral("show_forwarded_mark")), std::optional<bool>(false));
    }

    void futureCellKeepsDataWhileReloading()
    {
        int calls = 0;
        // The coroutine never suspends, so a run is over when the constructor or refresh() returns
        // and the result can be checked without waiting. Run 1 yields 10 and run 2 throws.
        FutureCell<int> cell([&calls]() -> QCoro::Task<int> {
            ++calls;
            if (calls == 2)
                throw std::runtime_error("offline");
            co_return calls * 10;
        });
        QCOMPARE(cell.value().data, std::optional<int>(10));
        cell.refresh();
        QVERIFY(!cell.value().isLoading());
        // The exception's text becomes the error, and the earlier 10 stays beside it.
        QCOMPARE(cell.value().error, std::optional<QString>(QStringLiteral("offline")));
        QCOMPARE(cell.value().data, std::optional<int>(10)); // previous data kept
    }

private:
    EnvConfig _env;
};

CORVESSA_TEST(ProviderContainerTest)
#include "tst_provider_container.moc"
