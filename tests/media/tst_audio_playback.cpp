#include "platform/media/qt_audio_player.h"
#include "stand_server.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// The real player against the stand-in's files: each kind plays to its end and reports its
// length; an address that answers nothing fails with the backend's words.
class AudioPlaybackTest : public QObject {
    Q_OBJECT

    StandServer _server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(_server.start() != 0); }

    void playsToTheEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<bool>("needsFfmpeg");
        QTest::newRow("wav") << "note.wav" << qint64(2000) << false;
        QTest::newRow("opus") << "note.ogg" << qint64(1500) << true;
        QTest::newRow("m4a") << "note.m4a" << qint64(1500) << true;
    }
    void playsToTheEnd()
    {
        QFETCH(QString, name);
        QFETCH(qint64, lengthMs);
        QFETCH(bool, needsFfmpeg);
        if (needsFfmpeg && QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed: the stand-in cannot make the clip");
        QtAudioPlayer player;
        qint64 duration = 0;
        qint64 furthest = 0;
        connect(&player, &AudioPlayer::durationChanged, this, [&duration](qint64 d) { duration = d; });
        connect(&player, &AudioPlayer::positionChanged, this, [&furthest](qint64 p) { furthest = std::max(furthest, p); });
        QSignalSpy finished(&player, &AudioPlayer::finished);
        QSignalSpy failed(&player, &AudioPlayer::failed);
        player.play(QUrl(_server.origin() + QStringLiteral("/storage/chat/") + name));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), 20000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        // A stream may not tell its length before its end (Ogg over HTTP): then the furthest
        // position reached stands for it.
        const qint64 length = std::max(duration, furthest);
        QVERIFY2(length >= lengthMs - 400 && length <= lengthMs + 150, qPrintable(QString::number(length)));
    }

    void unplayableAddressFails_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:1/note.ogg");
        QTest::newRow("404") << _server.origin() + QStringLiteral("/storage/chat/gone/note.ogg");
    }
    void unplayableAddressFails()
    {
        QFETCH(QString, address);
        QtAudioPlayer player;
        QSignalSpy failed(&player, &AudioPlayer::failed);
        QSignalSpy playing(&player, &AudioPlayer::playingChanged);
        player.play(QUrl(address));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 20000);
        QVERIFY(!failed.first().first().toString().isEmpty());
        // The player does not stay in its playing (spinning) state after the failure.
        QVERIFY(playing.isEmpty() || !playing.last().first().toBool());
        // The next tap tries the source again.
        player.play(QUrl(address));
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() == 2, 20000);
        QVERIFY(!playing.last().first().toBool());
    }
};

CORVESSA_TEST(AudioPlaybackTest)
#include "tst_audio_playback.moc"
