// Previews on the program's own player (Qt Multimedia, headless): the stand-in's 2 s preview
// plays to its end and its card lets go of the mark, also after switching from the 15 s one and
// when played again; a preview the storage does not have fails with a toast. Skipped only where no multimedia backend loads.
#include "audio_search_fixture.h"
#include "test_registry.h"

#include <QMediaPlayer>

class AudioPreviewPlaybackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (!QMediaPlayer().isAvailable())
            QSKIP("no multimedia backend loads here");
    }
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void shortPreviewPlaysToItsEnd()
    {
        AudioSearchFixture f(true);
        AudioSearchScreen &screen = f.open();
        f.clickPreview(102);
        QTRY_COMPARE(screen.previewedId(), 102);
        QCOMPARE(f.previewingTiles(), QList<qint64>{102});
        QTRY_VERIFY_WITH_TIMEOUT(!screen.previewedId(), 15'000);
        QCOMPARE(toastText(), QString());
        QCOMPARE(f.previewingTiles(), QList<qint64>{});
        QVERIFY(!f.server.requestsTo("GET", QStringLiteral("/storage/audio/previews/102.wav")).isEmpty());
    }

    // One player serves every preview: it leaves the long one for the short one, and plays a
    // preview again after it ended.
    void switchesAndReplays()
    {
        AudioSearchFixture f(true);
        AudioSearchScreen &screen = f.open();
        f.clickPreview(101);
        QTRY_COMPARE(screen.previewedId(), 101);
        f.clickPreview(102);
        QTRY_COMPARE(screen.previewedId(), 102);
        QCOMPARE(f.previewingTiles(), QList<qint64>{102});
        QTRY_VERIFY_WITH_TIMEOUT(!screen.previewedId(), 15'000);
        f.clickPreview(102);
        QTRY_COMPARE(screen.previewedId(), 102);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.previewedId(), 15'000);
        QCOMPARE(toastText(), QString());
    }

    void missingPreviewFileFails()
    {
        AudioSearchFixture f(true);
        QJsonObject gone{{"id", 9}, {"name", "Gone"}, {"preview_url", f.server.origin() + QStringLiteral("/storage/audio/previews/404.wav")}};
        f.answer(kTrending, QJsonObject{{"success", true}, {"data", QJsonArray{gone}}});
        AudioSearchScreen &screen = f.open();
        f.clickPreview(9);
        QTRY_VERIFY_WITH_TIMEOUT(toastText().startsWith(QStringLiteral("Failed to play preview: ")), 15'000);
        QCOMPARE(screen.previewedId(), std::nullopt);
    }
};

CORVESSA_TEST(AudioPreviewPlaybackTest)
#include "tst_audio_preview_playback.moc"
