#include "platform/audio/wav_header.h"
#include "platform/media/qt_audio_player.h"
#include "platform/media_room/system_media_devices.h"
#include "platform/multimedia/multimedia.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class MultimediaModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Neither the test's libraries nor a player made without a module map Qt Multimedia: the
    // first use loads the module, and the module brings it.
    void qtMultimediaComesWithTheFirstUse()
    {
        QVERIFY2(!isMapped("libQt6Multimedia.so"), "Qt Multimedia was mapped before anything played");
        QVERIFY2(!isMapped("libcorvessa_multimedia.so"), "the module was loaded before anything played");
        QVERIFY2(multimedia(), qPrintable(multimediaMissing()));
        QVERIFY(isMapped("libcorvessa_multimedia.so"));
        QVERIFY(isMapped("libQt6Multimedia.so"));
    }

    // A call's device query goes through the module: the system's outputs, the default first,
    // each with an id.
    void listsTheSystemsAudioOutputs()
    {
        for (const MediaAudioOutput &output : systemAudioOutputs())
            QVERIFY(!output.id.isEmpty());
    }

    // A voice note played through the module's player: it plays, reports its length and ends once.
    void aVoiceNotePlaysToItsEnd()
    {
        QTemporaryDir dir;
        QFile note(dir.filePath(QStringLiteral("note.wav")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        const QByteArray samples(16000 * 2 * 3 / 10, '\0'); // 0.3 s of 16 kHz mono silence
        note.write(WavHeader::make(16000, 1, 16, quint32(samples.size())) + samples);
        note.close();
        QtAudioPlayer player;
        QSignalSpy playing(&player, &AudioPlayer::playingChanged);
        QSignalSpy duration(&player, &AudioPlayer::durationChanged);
        QSignalSpy finished(&player, &AudioPlayer::finished);
        QSignalSpy failed(&player, &AudioPlayer::failed);
        player.play(QUrl::fromLocalFile(note.fileName()));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), 20000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!playing.isEmpty() && playing.first().first().toBool());
        QVERIFY(!duration.isEmpty() && qAbs(duration.last().first().toLongLong() - 300) < 50);
    }

    // A file that is no media fails with a text, and the player stays usable.
    void aBrokenFileFails()
    {
        QTemporaryDir dir;
        QFile broken(dir.filePath(QStringLiteral("broken.wav")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a sound at all");
        broken.close();
        QtAudioPlayer player;
        QSignalSpy failed(&player, &AudioPlayer::failed);
        QSignalSpy playing(&player, &AudioPlayer::playingChanged);
        player.play(QUrl::fromLocalFile(broken.fileName()));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 20000);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QVERIFY(!playing.isEmpty() && !playing.last().first().toBool());
    }
};

CORVESSA_TEST(MultimediaModuleTest)
#include "tst_multimedia_module.moc"
