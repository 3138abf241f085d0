#include "modules/location/location_module.h"
#include "platform/modules/program_module.h"
#include "test_registry.h"

#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

// A position source the test drives: it records the timeout it was asked for and emits what the
// test says, as GeoClue's source would.
class ScriptedPositionSource final : public QGeoPositionInfoSource {
public:
    using QGeoPositionInfoSource::QGeoPositionInfoSource;

    void setUpdateInterval(int) override {}
    [[nodiscard]] QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    [[nodiscard]] PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    [[nodiscard]] int minimumUpdateInterval() const override { return 0; }
    [[nodiscard]] Error error() const override { return NoError; }
    void startUpdates() override {}
    void stopUpdates() override {}
    void requestUpdate(int timeout) override { requestedTimeout = timeout; }

    void answerPosition(double latitude, double longitude)
    {
        Q_EMIT positionUpdated(QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
    void answerError(Error error) { Q_EMIT errorOccurred(error); }

    int requestedTimeout = -1;
};

LocationRequestPosition *requestPosition()
{
    static ProgramModule module(QStringLiteral("corvessa_location"));
    return module.resolve<LocationRequestPosition>("corvessa_location_request_position");
}

struct Answers {
    QList<LocationModuleAnswer> received;
    std::function<void(const LocationModuleAnswer &)> callback()
    {
        return [this](const LocationModuleAnswer &answer) { received.append(answer); };
    }
};

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

Q_DECLARE_METATYPE(LocationModuleAnswer::Failure)

class LocationModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(requestPosition(), "libcorvessa_location.so was not found beside the test or has no entry point"); }

    // The first valid position answers the request, once; an invalid fix before it is no answer,
    // and what the source says after it goes to no one.
    void answersWithTheFirstValidPosition()
    {
        ScriptedPositionSource source(nullptr);
        Answers answers;
        requestPosition()(&source, 30000, answers.callback());
        QCOMPARE(source.requestedTimeout, 30000);
        Q_EMIT source.positionUpdated(QGeoPositionInfo());
        QVERIFY(answers.received.isEmpty());
        source.answerPosition(5.55, -0.21);
        source.answerPosition(6.0, 1.0);
        source.answerError(QGeoPositionInfoSource::ClosedError);
        runDeferredDeletes();
        QCOMPARE(answers.received.size(), 1);
        QCOMPARE(answers.received[0].failure, LocationModuleAnswer::Failure::none);
        QCOMPARE(answers.received[0].latitude, 5.55);
        QCOMPARE(answers.received[0].longitude, -0.21);
    }

    void failsAsTheSourceSays_data()
    {
        QTest::addColumn<QGeoPositionInfoSource::Error>("error");
        QTest::addColumn<LocationModuleAnswer::Failure>("failure");
        QTest::newRow("refused") << QGeoPositionInfoSource::AccessError << LocationModuleAnswer::Failure::accessDenied;
        QTest::newRow("no fix in time") << QGeoPositionInfoSource::UpdateTimeoutError << LocationModuleAnswer::Failure::timedOut;
        QTest::newRow("source closed") << QGeoPositionInfoSource::ClosedError << LocationModuleAnswer::Failure::sourceFailed;
        QTest::newRow("unknown source") << QGeoPositionInfoSource::UnknownSourceError << LocationModuleAnswer::Failure::sourceFailed;
    }
    void failsAsTheSourceSays()
    {
        QFETCH(QGeoPositionInfoSource::Error, error);
        QFETCH(LocationModuleAnswer::Failure, failure);
        ScriptedPositionSource source(nullptr);
        Answers answers;
        requestPosition()(&source, 1000, answers.callback());
        source.answerError(error);
        source.answerPosition(5.55, -0.21);
        runDeferredDeletes();
        QCOMPARE(answers.received.size(), 1);
        QCOMPARE(answers.received[0].failure, failure);
    }

    // The location service's source goes with it; a request still waiting then ends as a failure
    // instead of leaving its caller waiting for ever.
    void answersWhenTheSourceGoesFirst()
    {
        auto source = std::make_unique<ScriptedPositionSource>(nullptr);
        Answers answers;
        requestPosition()(source.get(), 1000, answers.callback());
        source.reset();
        QCOMPARE(answers.received.size(), 1);
        QCOMPARE(answers.received[0].failure, LocationModuleAnswer::Failure::sourceFailed);
    }

    // Two requests in flight on one source are both answered by the one fix.
    void answersEveryRequestInFlight()
    {
        ScriptedPositionSource source(nullptr);
        Answers first;
        Answers second;
        requestPosition()(&source, 1000, first.callback());
        requestPosition()(&source, 1000, second.callback());
        source.answerPosition(1.5, 2.5);
        runDeferredDeletes();
        QCOMPARE(first.received.size(), 1);
        QCOMPARE(second.received.size(), 1);
        QCOMPARE(second.received[0].latitude, 1.5);
    }

    // An object that is not a position source (a module out of step with its caller) is answered
    // at once as a failed source.
    void refusesAnObjectThatIsNoSource()
    {
        QObject notASource;
        Answers answers;
        requestPosition()(&notASource, 1000, answers.callback());
        QCOMPARE(answers.received.size(), 1);
        QCOMPARE(answers.received[0].failure, LocationModuleAnswer::Failure::sourceFailed);
    }
};

CORVESSA_TEST(LocationModuleTest)
#include "tst_location_module.moc"
