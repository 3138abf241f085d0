// A video call between two copies of the built program in real media rooms, in which one side's
// link to the media server drops (the stand-in closes its signalling socket without a word, as a
// network drop would). That side rejoins on its own, and afterwards pictures flow both ways
// again: each program logs the first picture of the other's camera over its new connection, and
// each window shows the other's colour. A rejoining side that published again but received
// nothing once saw only the last picture before the drop.
#include "call_journey.h"
#include "test_registry.h"

using namespace CallJourney;

class CallRejoinTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bothSeeEachOtherAfterARejoin_data()
    {
        QTest::addColumn<bool>("benDrops");
        QTest::newRow("Ada's link drops") << false;
        QTest::newRow("Ben's link drops") << true;
    }
    void bothSeeEachOtherAfterARejoin()
    {
        QFETCH(bool, benDrops);
        const Side drops = benDrops ? Side::Ben : Side::Ada;
        TwoPrograms pair(QStringLiteral("real"));
        QVERIFY2(pair.start(), pair.why().constData());
        QVERIFY2(pair.call(Side::Ada, true), pair.why().constData());
        QVERIFY2(pair.accept(Side::Ben), pair.why().constData());
        QVERIFY2(pair.eachSeesTheOther(), pair.why().constData());

        const auto picturesOfTheOther = [&pair](Side side) {
            return countLines(pair.program(side).log(),
                              QStringLiteral("The first picture of participant %1 arrived").arg(person(otherSide(side)).userId));
        };
        const int adaSaw = picturesOfTheOther(Side::Ada);
        const int benSaw = picturesOfTheOther(Side::Ben);
        QVERIFY2(adaSaw > 0 && benSaw > 0, pair.why().constData());
        const QString room = QStringLiteral("call_") + pair.newestSession();
        const QString dropped = pair.machine().control({QStringLiteral("drop-socket"), room, person(drops).userId});
        QVERIFY2(dropped.startsWith(QStringLiteral("dropped")), qPrintable(dropped));
        QTRY_VERIFY2_WITH_TIMEOUT(pair.program(drops).logs(QStringLiteral("Rejoining the media room")), pair.program(drops).log().constData(), kStepMs);

        // Fresh pictures on both sides: the one that rejoined receives the other's camera over its
        // new connection, and the other receives the camera it published again.
        QTRY_VERIFY2_WITH_TIMEOUT(picturesOfTheOther(Side::Ada) > adaSaw, pair.program(Side::Ada).log().right(kLogTail).constData(), kStepMs);
        QTRY_VERIFY2_WITH_TIMEOUT(picturesOfTheOther(Side::Ben) > benSaw, pair.program(Side::Ben).log().right(kLogTail).constData(), kStepMs);
        QVERIFY2(pair.eachSeesTheOther(), pair.why().constData());
        for (const Side side : {Side::Ada, Side::Ben})
            saveScreenshot(pair.grab(side), pair.shot(side, benDrops ? "after_ben_rejoined" : "after_ada_rejoined"));
        // Still one call: neither side hung up or lost it on the way.
        QVERIFY2(pair.callMessages().constLast().contains(QStringLiteral(" calling")), pair.why().constData());
    }
};

CORVESSA_TEST(CallRejoinTest)
#include "tst_call_rejoin.moc"
