// Two people, each in a copy of the built program on one X server, place a video call through
// the stand-in: Ada calls Ben from her chat's header, Ben accepts on the ring screen, each window
// shows the other's camera, and one of them hangs up (see answeredCallIsHungUp). In fake rooms
// the one who answered hangs up, in real rooms the caller.
#include "call_journey.h"
#include "test_registry.h"

using namespace CallJourney;

class CallBetweenProgramsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void videoCallIsAnsweredAndHungUp_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<bool>("callerHangsUp");
        QTest::newRow("fake rooms: Ada calls Ben, Ben hangs up") << "fake" << false;
#ifdef CORVESSA_REAL_MEDIA_BUILT
        QTest::newRow("real rooms: Ada calls Ben, Ada hangs up") << "real" << true;
#endif
    }
    void videoCallIsAnsweredAndHungUp()
    {
        QFETCH(QString, media);
        QFETCH(bool, callerHangsUp);
        answeredCallIsHungUp(media, Side::Ada, true, callerHangsUp);
    }
};

CORVESSA_TEST(CallBetweenProgramsTest)
#include "tst_call_between_programs.moc"
