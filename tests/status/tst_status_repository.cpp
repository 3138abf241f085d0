/*
 * Runs StatusRepository, and at the end the realtime refresh of the lists, against a StandServer
 * living in the test process. Requests really travel to it, so tests can check both what the
 * client returns and what the server recorded. The fixture shares one virtual clock between both
 * sides, stores a token for user 1 and then builds the repository. Coroutines are finished with
 * await(), while failureTextOf() gives the error text, empty on success. Single tests replace a
 * route's answer or make it fail, and the last one uses a provider container in place of the
 * fixture.
 */
#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/status/status_lists.h"
#include "features/status/status_realtime_sync.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "services/status_nav_unviewed.h"
#include "services/video_compression_service.h"
#include "stand_api_fixture.h"
#include "stand_control.h"
#include "stand_json.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The stand-in on the test's virtual time, and a repository signed in as user 1.
struct StatusRepositoryFixture : StandApiFixture {
    StatusRepositoryFixture()
    {
        // The server stamps statuses with the sandbox's time, so client and server agree on what
        // has expired.
        server.world().statuses.clock = [this] { return sandbox.clock().now(); };
        if (!start())
            return;
        // Requests take the stored token, so it is saved before the repository can send anything.
        await(api->saveToken(server.world().issueToken(1)));
        repository = std::make_unique<StatusRepository>(*api, sandbox.clock(), compressor);
    }
    // Drops the repository while the api of the base fixture and the compressor still exist.
    ~StatusRepositoryFixture() { repository.reset(); }

    // A copy made by compression: kept beside the original as "<name>.small.mp4".
    StatusVideoCompressor compressor = [this](QString path, qint64 maxBytes, qint64 thresholdBytes) -> QCoro::Task<QString> {
        // Keeps the two limits of each call for comparison. The lists and paths used here are
        // declared further down, which is fine because the body runs only when a video is posted.
        compressCalls.append(QStringLiteral("%1 %2").arg(maxBytes).arg(thresholdBytes));
        if (!compressTo.isEmpty() && QFile::copy(path, compressTo))
            co_return compressTo;
        // With `compressTo` empty the original path comes back, meaning no copy was made. If
        // copying failed, for instance because the target exists, the target's path is still
        // returned.
        co_return compressTo.isEmpty() ? path : compressTo;
    };
    QStringList compressCalls;
    QString compressTo;
    std::unique_ptr<StatusRepository> repository;
};

// Gives the body of the latest post, or an empty one when nothing was posted, which then parses as
// an empty object and fails the comparison.
QByteArray statusPostJson(StandServer &server)
{
    const QList<StandRequest> posts = server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/statuses"));
    return posts.isEmpty() ? QByteArray() : posts.last().body;
}

// The names of a multipart body's parts, in order, with a file's name after a colon.
QStringList partNames(const QByteArray &body)
{
    // The file name is an optional group: a plain field gives "caption", a file gives
    // "media:Holiday snap.png".
    static const QRegularExpression disposition(QStringLiteral("form-data; name=\"([^\"]*)\"(?:; filename=\"([^\"]*)\")?"));
    QStringList names;
    auto it = disposition.globalMatch(QString::fromUtf8(body));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        names.append(match.captured(2).isEmpty() ? match.captured(1) : match.captured(1) + u':' + match.captured(2));
    }
    return names;
}

// The file is only stretched to the wanted size and holds no real picture or video, so tests using
// it depend on name and size alone. It returns void because QVERIFY leaves the function with a
// bare return.
void writeBytes(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

} // namespace

class StatusRepositoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The seeded world as user 1 sees it: two people, newest first, nobody's item viewed yet.
    void listAndOwnStatusesComeFromTheService()
    {
        StatusRepositoryFixture f;
        const QList<StatusSummary> list = await(f.repository->getStatuses());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).userName, QStringLiteral("Chidi Test"));
        QCOMPARE(list.at(0).updates.first().type, StatusType::video);
        QCOMPARE(list.at(1).updates.size(), 2);
        QCOMPARE(list.at(1).updates.first().backgroundColor, std::optional<QString>(QStringLiteral("#6c5ce7")));
        QVERIFY(list.at(1).hasUnviewed);
        const MyStatus mine = await(f.repository->getMyStatus());
        // Judged at the virtual time, the same one the server uses for its stamps.
        QVERIFY(!mine.hasActiveStatus(f.sandbox.clock().now()));
        QVERIFY(!mine.lastUpdated);
    }

    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("failure");
        // A missing or null list means nobody has a status. A body of the wrong shape, or one
        // person who cannot be read, fails the whole call instead.
        QTest::newRow("statuses null") << QByteArray(R"({"statuses":null})") << 0 << "";
        QTest::newRow("empty object") << QByteArray("{}") << 0 << "";
        QTest::newRow("a list") << QByteArray("[]") << 0 << "Exception: Failed to load statuses: ";
        QTest::newRow("user_id as text") << QByteArray(R"({"statuses":[{"user_id":"5","user_name":"Ben","last_updated_at":"2026-01-01T00:00:00Z"}]})")
                                         << 0 << "Exception: Failed to load statuses: ";
        QTest::newRow("one person") << QByteArray(R"({"statuses":[{"user_id":5,"user_name":"Ben","last_updated_at":"2026-01-01T00:00:00Z"}]})") << 1
                                    << "";
    }
    void listAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(QString, failure);
        StatusRepositoryFixture f;
        // The handler runs later, when the request arrives, so it holds its own copy of `body`.
        // The list or object is wrapped separately because a QJsonDocument is one or the other.
        f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/statuses"),
                               [body](const StandRequest &) { return StandResponse::json(QJsonDocument::fromJson(body).isArray()
                                                                                             ? QJsonValue(QJsonDocument::fromJson(body).array())
                                                                                             : QJsonValue(QJsonDocument::fromJson(body).object())); });
        const QString error = failureTextOf(f.repository->getStatuses());
        if (failure.isEmpty()) {
            QCOMPARE(error, QString());
            // A second request to the same route: the first call only told whether loading fails.
            QCOMPARE(await(f.repository->getStatuses()).size(), count);
        } else {
            // Only the beginning is fixed; the rest of the text comes from the underlying error.
            QVERIFY2(error.startsWith(failure), qPrintable(error));
        }
    }

    void createAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("failure");
        QTest::newRow("data id as text") << QByteArray(R"({"data":{"id":"42","type":"image"}})") << qint64(42) << int(StatusType::image) << "" << "";
        // When the inner record has no id, the one beside it is used. The text is kept, but the
        // type comes out as text although the record says video; the next row, with its own id,
        // keeps video.
        QTest::newRow("status without id, body id 9") << QByteArray(R"({"id":9,"status":{"type":"video","text":"Hi","media_url":"/m.mp4"}})")
                                                      << qint64(9) << int(StatusType::text) << "Hi" << "";
        QTest::newRow("video with an id") << QByteArray(R"({"status":{"id":3,"type":"video"}})") << qint64(3) << int(StatusType::video) << "" << "";
        // Type 0 is a filler in the failing rows; the parser throws before it could be compared.
        QTest::newRow("status a text, no id") << QByteArray(R"({"status":"ok"})") << qint64(0) << 0 << "" << "Status create response missing id";
        QTest::newRow("a list") << QByteArray("[1]") << qint64(0) << 0 << "" << "Unexpected response format: List";
    }
    void createAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, id);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, failure);
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        try {
            const StatusUpdate created = StatusRepository::parseCreatedStatus(value, now);
            // Reached only when parsing succeeded, so a row that expects a failure stops here. A
            // row that expects success but throws ends in the handler, where the message does not
            // match the empty text.
            QVERIFY(failure.isEmpty());
            QCOMPARE(created.id, id);
            QCOMPARE(int(created.type), type);
            QCOMPARE(created.text, text);
        } catch (const CorvessaException &e) {
            QCOMPARE(e.message(), failure);
        }
    }

    // The audience goes as texts: "[3,7]", not a JSON list; empty lists are left out.
    void textPostCarriesTheAudienceAsTexts_data()
    {
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<QList<qint64>>("excluded");
        QTest::addColumn<QList<qint64>>("included");
        QTest::addColumn<QJsonObject>("audience");
        // The empty list of excluded people must not appear in the body at all, not even as "[]".
        QTest::newRow("only some") << "only_share_with" << QList<qint64>{} << QList<qint64>{3, 7}
                                   << QJsonObject{{"privacy", "only_share_with"}, {"included_user_ids", "[3,7]"}};
        QTest::newRow("lists empty") << "contacts_except" << QList<qint64>{} << QList<qint64>{} << QJsonObject{{"privacy", "contacts_except"}};
    }
    void textPostCarriesTheAudienceAsTexts()
    {
        QFETCH(QString, privacy);
        QFETCH(QList<qint64>, excluded);
        QFETCH(QList<qint64>, included);
        QFETCH(QJsonObject, audience);
        StatusRepositoryFixture f;
        const QString text = QStringLiteral("Hello there, world");
        // The text has 18 characters: 42 - 18 * 24/700 is about 41.38, which is sent as 41.
        const StatusUpdate created = await(f.repository->createTextStatus(text, StatusRepository::audienceFieldsForStatusPost(privacy, excluded, included),
                                                                          QStringLiteral("#0984e3"), statusTextFontSizeIntForLength(text.size())));
        QVERIFY(created.id > 0);
        QJsonObject expected{{"type", "text"}, {"text", text}, {"background_color", QStringLiteral("#0984e3")}, {"font_size", 41}};
        for (auto it = audience.begin(); it != audience.end(); ++it)
            expected.insert(it.key(), it.value());
        // Whole objects are compared, so an extra or missing field fails the test, while the order
        // of keys does not matter.
        QCOMPARE(QJsonDocument::fromJson(statusPostJson(f.server)).object(), expected);
    }

    // The media part is named by the base name; the fields keep their order.
    void photoPostIsAMultipartFormInOrder()
    {
        StatusRepositoryFixture f;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("Holiday snap.png"));
        writeBytes(path, 2048);
        const StatusUpdate created = await(f.repository->createImageStatus(
            StatusRepository::audienceFieldsForStatusPost(QStringLiteral("contacts_except"), {4}, {}), QStringLiteral(" Caption "), path));
        QCOMPARE(created.type, StatusType::image);
        // The empty list of included people adds no part, and the file's folder does not show up
        // in the name.
        QCOMPARE(partNames(statusPostJson(f.server)),
                 (QStringList{"type", "media:Holiday snap.png", "caption", "privacy", "excluded_user_ids"}));
        // The caption is sent as typed, with its outer spaces.
        QVERIFY(statusPostJson(f.server).contains(" Caption "));
    }

    // At most 8 MiB goes as it is; one byte more is handed to the encoder search.
    void videoCompressionStartsAboveEightMebibytes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("compressed");
        // 8 * 1024 * 1024 = 8 388 608; the limit itself still counts as small enough.
        QTest::newRow("8 388 608 bytes") << qint64(8'388'608) << false;
        QTest::newRow("one byte more") << qint64(8'388'609) << true;
    }
    void videoCompressionStartsAboveEightMebibytes()
    {
        QFETCH(qint64, size);
        QFETCH(bool, compressed);
        StatusRepositoryFixture f;
        // The only encoder offered does not exist, so the outcome is the same whether or not
        // ffmpeg is installed. What the test reads is whether the service went looking for one.
        VideoCompressionService service({QStringLiteral("/nonexistent/ffmpeg")}, f.sandbox.clock());
        // The lambda refers to `service`, which is declared first and so outlives this repository.
        StatusRepository repository(*f.api, f.sandbox.clock(), [&service](QString path, qint64 maxBytes, qint64 thresholdBytes) {
            return service.compressVideo(std::move(path), maxBytes, thresholdBytes);
        });
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        writeBytes(path, size);
        const StatusUpdate created = await(repository.createVideoStatus(StatusRepository::audienceFieldsForStatusPost(QStringLiteral("contacts"), {}, {}),
                                                                        std::nullopt, path));
        // The larger video is posted too: having no encoder does not make the post fail.
        QCOMPARE(created.type, StatusType::video);
        QCOMPARE(service.isEncoderResolved(), compressed);
        QVERIFY(QFile::exists(path)); // the user's file is never deleted
    }

    // A failed video post shows the friendly text and leaves no compressed copy behind.
    void failedVideoPostIsFriendlyAndDeletesItsCopy_data()
    {
        QTest::addColumn<bool>("vanished");
        QTest::addColumn<QString>("failure");
        QTest::newRow("the copy vanished") << true << "Exception: Couldn't post this video. Please try again.";
        QTest::newRow("the service failed") << false << "Exception: Couldn't post this video. Please try again.";
    }
    void failedVideoPostIsFriendlyAndDeletesItsCopy()
    {
        QFETCH(bool, vanished);
        QFETCH(QString, failure);
        StatusRepositoryFixture f;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        writeBytes(path, 4096);
        f.compressTo = vanished ? folder.filePath(QStringLiteral("gone.mp4")) : folder.filePath(QStringLiteral("clip.small.mp4"));
        // This compressor names a file that was never there, so the post fails on the client's
        // side when the copy is to be sent.
        if (vanished)
            f.compressor = [](QString, qint64, qint64) -> QCoro::Task<QString> { co_return QStringLiteral("/nonexistent/gone.mp4"); };
        // Built anew so that it works with the compressor chosen for this row.
        f.repository = std::make_unique<StatusRepository>(*f.api, f.sandbox.clock(), f.compressor);
        // The service's own word "boom" must not reach the user; the comparison below expects the
        // friendly sentence.
        f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/statuses"), 500, QJsonObject{{"message", "boom"}});
        const QString error = failureTextOf(f.repository->createVideoStatus({{QStringLiteral("privacy"), QStringLiteral("contacts")}}, std::nullopt, path));
        // Skips the 11 characters of "Exception: ", so the sentence is compared whatever stands
        // before it.
        QVERIFY2(error.endsWith(failure.mid(11)), qPrintable(error));
        // In the second row the copy really was made beside the original, so its absence shows
        // that it was deleted after the failure.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("clip.small.mp4"))));
        QVERIFY(QFile::exists(path));
        // 104 857 600 is 100 MiB, the most a copy may have, and 8 388 608 is the 8 MiB threshold.
        // The call is made even for this 4096-byte file: the repository leaves the threshold to
        // the compressor. The replaced compressor of the other row keeps no list.
        if (!vanished)
            QCOMPARE(f.compressCalls, QStringList{QStringLiteral("104857600 8388608")});
    }

    // The owner sees who viewed (stealth views stay hidden) and the comments.
    void viewsAndCommentsReachTheOwner()
    {
        StatusRepositoryFixture f;
        const StatusUpdate mine = await(f.repository->createTextStatus(QStringLiteral("Mine")));
        // The client sends whichever token is stored when a request starts.
        const auto signInAs = [&f](qint64 user) { await(f.api->saveToken(f.server.world().issueToken(user))); };
        signInAs(2);
        await(f.repository->markStatusAsViewed(mine.id, false));
        await(f.repository->addStatusComment(mine.id, QStringLiteral("Nice one")));
        signInAs(3);
        // Viewed in stealth, so user 3 must appear neither among the viewers nor in the count of 1
        // checked below.
        await(f.repository->markStatusAsViewed(mine.id, true));
        // Back to the owner, whose view of the viewers and comments is what the rest checks.
        signInAs(1);
        const QList<StatusViewer> viewers = await(f.repository->getStatusViewers(mine.id));
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.first().userName, QStringLiteral("Ben Sample"));
        const QList<StatusComment> comments = await(f.repository->getStatusComments(mine.id));
        QCOMPARE(comments.size(), 1);
        QCOMPARE(comments.first().comment, QStringLiteral("Nice one"));
        QCOMPARE(comments.first().user.value("name").toString(), QStringLiteral("Ben Sample"));
        QCOMPARE(await(f.repository->getMyStatus()).updates.first().viewCount, 1);
        // No status has the id 999, so the service refuses the comment and the client puts its own
        // words in front.
        QVERIFY(failureTextOf(f.repository->addStatusComment(999, QStringLiteral("x"))).startsWith("Exception: Failed to add comment: "));
    }

    // The photo downloads whole through the client, and the storage answers a Range with its part.
    void mediaIsServedWholeAndInRanges()
    {
        StatusRepositoryFixture f;
        const QList<StatusSummary> list = await(f.repository->getStatuses());
        const StatusUpdate photo = list.at(1).updates.at(1);
        QCOMPARE(photo.type, StatusType::image);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("status.png"));
        await(f.api->downloadFile(StatusRepository::getStatusDownloadUrl(photo.id), target));
        QImage saved(target);
        // The picture can be decoded at its full size, which shows that the download arrived
        // complete.
        QCOMPARE(saved.size(), QSize(360, 640));
        // A plain network manager is used because this request needs a Range header of its own.
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(*photo.mediaUrl)};
        request.setRawHeader("Range", "bytes=0-9");
        // Declared after `network` and therefore deleted before it; the manager is the reply's
        // parent and would otherwise delete it a second time.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        // Both ends of a range count, so 0-9 is ten bytes, answered with 206 rather than 200.
        QCOMPARE(reply->readAll().size(), 10);
        QVERIFY(reply->rawHeader("Content-Range").startsWith("bytes 0-9/"));
    }

    // A burst of "status.created" reloads both lists once; the rail's dot follows the list.
    void aBurstOfCreatedStatusesReloadsOnce()
    {
        // Built by hand because the sync, the lists and the dot are reached through providers. The
        // environment and the token must be in place before the container reads the first of them.
        TestSandbox sandbox;
        StandServer stand;
        stand.world().statuses.clock = [&sandbox] { return sandbox.clock().now(); };
        QVERIFY(stand.start() > 0);
        sandbox.env().loadFromText(stand.envFileText());
        await(sandbox.secrets().write(SessionKeys::authToken, stand.world().issueToken(1)));
        // Only Chidi's video, already seen: the dot starts off.
        (void)StandControlCommand::runWords(stand, {"post-status", "2", "warm up"});
        // Removes the statuses of everyone but user 3, including the one just posted for user 2,
        // so that any later entry of user 2 comes from the burst.
        stand.world().statuses.statuses.removeIf([](const StandStatuses::Status &s) { return s.userId != 3; });
        // Written straight into the server's records: user 1 has seen the video, and no request is
        // added to the counts below.
        stand.world().statuses.statuses.first().views.append({1, sandbox.clock().now(), false});
        ProviderContainer c;
        sandbox.install(c);
        StatusRealtimeSync &sync = c.read(statusRealtimeSyncProvider);
        FutureCell<QList<StatusSummary>> &list = c.read(statusListProvider);
        (void)c.read(myStatusProvider); // as the status section reads it
        await(sync.initialize());
        // An event sent before the subscription exists would be lost, so the posts wait for it.
        QTRY_COMPARE(StandRealtime::of(stand).subscriberCount(QStringLiteral("status.updates")), 1);
        // Both first loads must be over, or their requests would blur the counts that follow.
        QTRY_VERIFY(!list.value().isLoading() && !c.read(myStatusProvider).value().isLoading());
        QVERIFY(!c.read(statusNavHasUnviewedProvider).value());
        const auto gets = [&stand](const char *path) { return stand.requestsTo(QStringLiteral("GET"), QString::fromLatin1(path)).size(); };
        QCOMPARE(gets("/api/v1/statuses"), 1);

        QSignalSpy created(&sync, &StatusRealtimeSync::statusCreated);
        for (const char *text : {"one", "two", "three"})
            QVERIFY(StandControlCommand::runWords(stand, {"post-status", "2", text}).ok);
        QTRY_COMPARE(created.size(), 3);
        // All three events have arrived, but virtual time has stood still, so no reload may have
        // started yet.
        QCOMPARE(gets("/api/v1/statuses"), 1);
        // Ends the waiting time that gathers the events. The count goes from 1 to 2; a reload for
        // each event would make it 4.
        sandbox.clock().advance(StatusListsRefresh::kCoalesceMs);
        QTRY_VERIFY(!list.value().isLoading() && !c.read(myStatusProvider).value().isLoading());
        QCOMPARE(gets("/api/v1/statuses"), 2);
        QCOMPARE(gets("/api/v1/statuses/mine"), 2);
        // Two people, not four entries: the three new texts are gathered under user 2, who comes
        // first as the newest, followed by the video already seen.
        QCOMPARE(list.value().data->size(), 2);
        QCOMPARE(list.value().data->first().userName, QStringLiteral("Ben Sample"));
        // The new texts are unviewed, so the dot turns on without being set directly.
        QVERIFY(c.read(statusNavHasUnviewedProvider).value());
        // Closes the connection while the container, the server and the sandbox are all still
        // alive.
        await(c.read(pusherServiceProvider).disconnect());
    }
};

CORVESSA_TEST(StatusRepositoryTest)
#include "tst_status_repository.moc"
