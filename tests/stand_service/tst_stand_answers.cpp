// The stand-in answers each request on its own: a route a test holds back (hung, delayed, or
// slow to make its answer) holds only its own requests, and the stand-in tells when nothing is
// left to answer, so that tests wait for that rather than for a time.
#include "stand_server.h"
#include "test_registry.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Generous: the answer that is not held back only has to get through a busy machine.
constexpr int kAnswerMs = 30'000;
const QString kHeld = QStringLiteral("/api/v1/held");
const QString kOther = QStringLiteral("/api/v1/other");

enum class Hold { Hang, Delay, SlowToMake, UntilReleased };

} // namespace

Q_DECLARE_METATYPE(Hold)

class StandAnswersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void heldRouteDoesNotHoldAnotherRoute_data()
    {
        QTest::addColumn<Hold>("hold");
        QTest::newRow("hung") << Hold::Hang;
        QTest::newRow("delayed") << Hold::Delay;
        QTest::newRow("slow to make") << Hold::SlowToMake;
        QTest::newRow("held until released") << Hold::UntilReleased;
    }
    // The held route is asked first, several times over (a client's connections to one host
    // are few), then another route: that one is answered while every held one still waits.
    void heldRouteDoesNotHoldAnotherRoute()
    {
        QFETCH(Hold, hold);
        StandServer server;
        QVERIFY(server.start() != 0);
        // Released at the end: the slow answer's work waits on it, on the stand-in's worker.
        auto release = std::make_shared<QSemaphore>();
        switch (hold) {
        case Hold::Hang: server.overrideRoute("GET", kHeld, [](const StandRequest &) { return StandResponse::hang(); }); break;
        case Hold::Delay:
            server.overrideRoute("GET", kHeld, [](const StandRequest &) { return StandResponse::json(QJsonObject{{"held", true}}); });
            server.delay("GET", kHeld, 10 * kAnswerMs);
            break;
        case Hold::SlowToMake:
            server.overrideRoute("GET", kHeld, [release](const StandRequest &) {
                return StandResponse::later([release] {
                    (void)release->tryAcquire(1, 2 * kAnswerMs);
                    return StandResponse::json(QJsonObject{{"held", true}});
                });
            });
            break;
        case Hold::UntilReleased:
            server.overrideRoute("GET", kHeld, [](const StandRequest &) { return StandResponse::json(QJsonObject{{"held", true}}); });
            server.hold("GET", kHeld);
            break;
        }
        server.overrideRoute("GET", kOther, [](const StandRequest &) { return StandResponse::json(QJsonObject{{"other", true}}); });

        QNetworkAccessManager network;
        QList<std::shared_ptr<QNetworkReply>> held;
        for (int i = 0; i < 3; ++i) {
            const QNetworkRequest request(QUrl(server.origin() + kHeld + QStringLiteral("?n=%1").arg(i)));
            held.append(std::shared_ptr<QNetworkReply>(network.get(request)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("GET", kHeld).size(), 3, kAnswerMs);
        QCOMPARE(server.isIdle(), hold == Hold::Hang);

        std::unique_ptr<QNetworkReply> other(network.get(QNetworkRequest(QUrl(server.origin() + kOther))));
        QTRY_VERIFY_WITH_TIMEOUT(other->isFinished(), kAnswerMs);
        QCOMPARE(other->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(other->readAll().contains("other"));
        for (const auto &reply : held)
            QVERIFY(!reply->isFinished());

        if (hold == Hold::Hang || hold == Hold::Delay)
            return;
        // Once made or let go, the answers go out, and the stand-in has nothing left to answer.
        QSignalSpy idle(&server, &StandServer::idle);
        if (hold == Hold::SlowToMake)
            release->release(3);
        else
            server.releaseHeld("GET", kHeld);
        for (const auto &reply : held) {
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kAnswerMs);
            QVERIFY(reply->readAll().contains("held"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(server.isIdle(), kAnswerMs);
        QCOMPARE(idle.size(), 1);
    }

    // A picture or clip of the chats made on demand is made off the stand-in's thread: the
    // request for one is answered with the file, and the stand-in is idle after it.
    void answerMadeLaterKeepsItsStatusAndBody()
    {
        StandServer server;
        QVERIFY(server.start() != 0);
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/storage/chat/photo.png")))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kAnswerMs);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), QByteArray("image/png"));
        QVERIFY(!QImage::fromData(reply->readAll()).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(server.isIdle(), kAnswerMs);

        std::unique_ptr<QNetworkReply> missing(network.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/storage/chat/nothing.xyz")))));
        QTRY_VERIFY_WITH_TIMEOUT(missing->isFinished(), kAnswerMs);
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }
};

CORVESSA_TEST(StandAnswersTest)
#include "tst_stand_answers.moc"
