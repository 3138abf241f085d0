// The stand-in's scripted answer in real rooms (`--media real`): the other side of the user's call
// answers as a person would, joining the call's room as `corvessa-stand-peer`, whose tone arrives,
// and is gone from the room once the call ends.
#include "heard_audio.h"
#include "media/stand_livekit.h"
#include "stand_control.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

// The same person in two forms: the number issues her service token and, as text, is her identity
// in the room. Chidi's "3" must likewise match the callee_id posted in adaCallsChidi.
constexpr qint64 kAda = 1;
const QString kChidi = QStringLiteral("3");

// Ada places a voice call to Chidi through the service, as the program does; the session id.
qint64 adaCallsChidi(StandServer &server)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.apiBaseUrl() + QStringLiteral("/calls/start")));
    request.setRawHeader("Authorization", "Bearer " + server.world().issueToken(kAda).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(QJsonObject{{"type", "voice"}, {"callee_id", 3}}).toJson()));
    // The wait keeps the event loop running, which the reply needs to finish. A timeout gives 0,
    // which the test rejects as a session id.
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }))
        return 0;
    // A body that is not JSON, or lacks the field, also ends as 0 here.
    return QJsonDocument::fromJson(reply->readAll()).object().value("session_id").toInteger();
}

std::optional<MediaParticipant> remote(const LiveKitMediaRoom &room, const QString &identity)
{
    // Hands back a copy, so a caller waiting for a change has to ask again, as the polling checks
    // below do.
    for (const MediaParticipant &p : room.remoteParticipants())
        if (p.identity == identity)
            return p;
    return std::nullopt;
}

} // namespace

class ScriptedAnswerPeerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theAnswerJoinsTheCallsRoomWithATone()
    {
        StandOptions options;
        options.media = QStringLiteral("real");
        StandServer server(options);
        QVERIFY(server.start() != 0);
        const qint64 session = adaCallsChidi(server);
        QVERIFY(session > 0);
        // Session 7, for example, gives "call_7", the name the answer's text must repeat.
        const QString roomName = QStringLiteral("call_%1").arg(session);
        SystemClock clock;
        LiveKitMediaRoom room(clock, listeningDevices());
        HeardAudio heard(room);
        // Ada is in the room before the answer is scripted, so she is there to see the peer join.
        await(room.connect(QStringLiteral("ws://127.0.0.1:%1").arg(server.port()), StandLiveKit::of(server)->token(roomName, QString::number(kAda), QStringLiteral("Ada")), {}));

        const StandControlAnswer answer = StandControlCommand::runWords(server, {QStringLiteral("answer")});
        QVERIFY2(answer.ok && answer.text == QStringLiteral("user 3 answered and joined room %1").arg(roomName), qPrintable(answer.text));
        // The first operand guards the others: until Chidi is there, the && stops before an empty
        // optional is dereferenced.
        QTRY_VERIFY_WITH_TIMEOUT(remote(room, kChidi) && remote(room, kChidi)->publication(MediaTrackSource::Microphone)
                                     && remote(room, kChidi)->publication(MediaTrackSource::Camera),
                                 30000);
        QCOMPARE(remote(room, kChidi)->name, QStringLiteral("Chidi Test"));
        QTRY_VERIFY_WITH_TIMEOUT(heard.since(0).size() >= HeardAudio::kSampleRate * 2, 15000); // a second of it, settled
        // Marks a position after the start, so that the second measured below holds only sound
        // that came later. The size is in bytes, two for each sample.
        const qint64 from = heard.now();
        QTRY_VERIFY_WITH_TIMEOUT(heard.since(from).size() >= HeardAudio::kSampleRate * 2, 5000);
        const QByteArray second = heard.since(from);
        // Loudness rules out silence; the pitch may then lie from 435 to 445.
        QVERIFY2(HeardAudio::rms(second) > 0.1, qPrintable(QString::number(HeardAudio::rms(second))));
        QVERIFY2(std::abs(HeardAudio::pitch(second) - 440) <= 5, qPrintable(QString::number(HeardAudio::pitch(second))));

        QVERIFY(StandControlCommand::runWords(server, {QStringLiteral("end-call")}).ok);
        // Ada leaves only after this, since her own room is what shows the peer gone.
        QTRY_VERIFY_WITH_TIMEOUT(!remote(room, kChidi), 10000);
        await(room.disconnect());
    }
};

CORVESSA_TEST(ScriptedAnswerPeerTest)
#include "tst_scripted_answer_peer.moc"
