// The voice call the other way round: Ben calls Ada from his chat's header, Ada accepts on the
// ring screen, each call screen shows the other's disc with the call's time running (and in real
// rooms each program hears the other's tone), and one of them hangs up (see
// answeredCallIsHungUp). In fake rooms the caller hangs up, in real rooms the one who answered.
#include "call_journey.h"
#include "test_registry.h"

using namespace CallJourney;

class CallVoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void voiceCallIsAnsweredAndHungUp_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<bool>("callerHangsUp");
        QTest::newRow("fake rooms: Ben calls Ada, Ben hangs up") << "fake" << true;
#ifdef CORVESSA_REAL_MEDIA_BUILT
        QTest::newRow("real rooms: Ben calls Ada, Ada hangs up") << "real" << false;
#endif
    }
    void voiceCallIsAnsweredAndHungUp()
    {
        QFETCH(QString, media);
        QFETCH(bool, callerHangsUp);
        answeredCallIsHungUp(media, Side::Ben, false, callerHangsUp);
    }
};

CORVESSA_TEST(CallVoiceTest)
#include "tst_call_voice.moc"
