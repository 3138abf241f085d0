// The storage figures: how a byte count reads, what the screen shows of the service's answer,
// and that the figures are fetched once.
#include "../account_security/account_fixture.h"
#include "app/composition/settings_providers.h"
#include "features/settings/ui/storage_usage_screen.h"
#include "shell/settings_hub.h"
#include "test_registry.h"

#include <QPushButton>

namespace {

struct StorageFixture : AccountFixture {
    explicit StorageFixture(bool dark = false) : AccountFixture(dark) { signIn(1); }
    void answer(const QJsonObject &body)
    {
        // `body` is captured by value because the handler runs after answer() has returned.
        server.overrideRoute("GET", "/api/v1/storage-usage", [body](const StandRequest &) { return StandResponse::json(body); });
    }
    [[nodiscard]] int loads() const
    {
        int n = 0;
        for (const StandRequest &r : server.requests())
            n += r.path == QLatin1String("/api/v1/storage-usage") ? 1 : 0;
        return n;
    }
};

} // namespace

class StorageUsageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteCountsRead_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 B";
        QTest::newRow("bytes") << qint64(512) << "512.00 B";
        // Units step by 1024: 1536 / 1024 = 1.5, shown with two decimals. Zero is the exception
        // and has none.
        QTest::newRow("kilobytes") << qint64(1536) << "1.50 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.00 MB";
        // TB is the largest unit, so 5 * 1024^5 bytes read as 5 * 1024 = 5120 TB. Starting from
        // qint64(5) keeps the product from overflowing int.
        QTest::newRow("beyond terabytes") << qint64(5) * 1024 * 1024 * 1024 * 1024 * 1024 << "5120.00 TB";
    }
    void byteCountsRead()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatStorageBytes(bytes), text);
    }

    void showsTheTotalAndEachKindAsSent()
    {
        StorageFixture f;
        auto *screen = f.show(new StorageUsageScreen(storageUsageDeps(f.container)));
        QTRY_VERIFY(screen->isShowingFigures());
        QCOMPARE(screen->totalText(), QStringLiteral("52.00 MB"));
        QCOMPARE(screen->totalCountText(), QStringLiteral("63 files"));
        // The total is formatted from a byte count, but a kind's size is shown as the text the
        // server sent; the formatter would have given "30.00 MB".
        QCOMPARE(screen->kindTexts("Photos"), (QStringList{"41 files", "30 MB"}));
        QCOMPARE(screen->kindTexts("Documents"), (QStringList{"12 files", "5 MB"}));
        QVERIFY(!saveScreenshot(screen, QStringLiteral("settings_storage_light")).isNull());
        delete screen;
        // Reopened, the kept figures show without another request.
        auto *again = f.show(new StorageUsageScreen(storageUsageDeps(f.container)));
        // No wait here: the kept figures have to be shown as soon as the screen is.
        QVERIFY(again->isShowingFigures());
        QCOMPARE(f.loads(), 1);
    }

    void missingFiguresReadAsEmpty_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("no data") << QJsonObject{};
        // Each level has a gap: the total lacks its count, photos lack a size, and videos are
        // missing altogether.
        QTest::newRow("no videos") << QJsonObject{{"data", QJsonObject{{"total", QJsonObject{{"size", 0}}}, {"photos", QJsonObject{{"count", 2}}}}}};
    }
    void missingFiguresReadAsEmpty()
    {
        QFETCH(QJsonObject, body);
        StorageFixture f;
        f.answer(body);
        auto *screen = f.show(new StorageUsageScreen(storageUsageDeps(f.container)));
        QTRY_VERIFY(screen->isShowingFigures());
        QCOMPARE(screen->totalText(), QStringLiteral("0 B"));
        QCOMPARE(screen->totalCountText(), QStringLiteral("0 files"));
        QCOMPARE(screen->kindTexts("Videos"), (QStringList{"0 files", "0 B"}));
    }

    void aFailureOffersRetry()
    {
        // Running this test in the dark theme also supplies the dark screenshot at its end.
        StorageFixture f(true);
        f.server.failWith("GET", "/api/v1/storage-usage", 500, {{"message", "Server Error"}});
        auto *screen = f.show(new StorageUsageScreen(storageUsageDeps(f.container)));
        QTRY_VERIFY(screen->retryButton()->isVisible());
        QVERIFY(screen->errorLabel()->text().startsWith(QStringLiteral("Error loading storage usage: Exception: Failed to load storage usage: ")));
        f.server.clearOverrides();
        screen->retryButton()->click();
        QTRY_VERIFY(screen->isShowingFigures());
        QVERIFY(!saveScreenshot(screen, QStringLiteral("settings_storage_dark")).isNull());
    }
};

CORVESSA_TEST(StorageUsageTest)
#include "tst_storage_usage.moc"
