#include "api_test_support.h"
#include "core/media/video_path.h"
#include "stand_control.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Logged for a refused token on a signed request. Depending on the path it stands alone or before
// the two error lines, so several rows below share it.
const QString kSoft = QStringLiteral("🚨 401 Unauthorized - soft session check");

// Writes and closes a file; the QFile destructor flushes it, so the content is complete on return.
// The folder has to exist already, as opening does not create it. QVERIFY needs a void function,
// and a failure there leaves this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class ApiServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each test function and again before each data row, so recorded
    // requests, changed routes and stored tokens do not carry over.
    void init() { _f = std::make_unique<ApiFixture>(); }
    // Members are destroyed in reverse order of declaration: the client goes first and the
    // sandbox, whose clock and secrets the client was given, goes last.
    void cleanup() { _f.reset(); }

    // Rows for the suffix rules. A final slash is dropped, "/api" gains "/v1", and "/v1" becomes
    // "/api/v1" with whatever stands before it kept. Letter case is ignored for "/api" and
    // "/api/v1" but not for a lone "/v1", so "/V1" stays as it is.
    void normalisesBaseUrl_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected");
        const QString o = QStringLiteral("https://chat.example.test:8443");
        QTest::newRow("trailing slash after /api/v1") << o + "/api/v1/" << o + "/api/v1";
        QTest::newRow("already /api/v1") << o + "/api/v1" << o + "/api/v1";
        QTest::newRow("/api gets /v1") << o + "/api" << o + "/api/v1";
        QTest::newRow("/API keeps its case") << o + "/API" << o + "/API/v1";
        QTest::newRow("/Api/V1 unchanged") << o + "/Api/V1" << o + "/Api/V1";
        QTest::newRow("/v1 becomes /api/v1") << o + "/v1" << o + "/api/v1";
        QTest::newRow("/prefix/v1 becomes /prefix/api/v1") << o + "/prefix/v1" << o + "/prefix/api/v1";
        QTest::newRow("upper-case /V1 unchanged") << o + "/V1" << o + "/V1";
        QTest::newRow("origin with slash") << o + "/" << o + "/api/v1";
        QTest::newRow("bare origin") << o << o + "/api/v1";
    }
    // Builds its own client instead of using the fixture's, because the base URL is worked out
    // during construction. The log capture has to exist before that client, whose constructor
    // writes the line checked at the end.
    void normalisesBaseUrl()
    {
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        EnvConfig env;
        env.loadFromText(QStringLiteral("API_BASE_URL=") + configured);
        TestSandbox sandbox;
        LogCapture log;
        ApiService api(env, sandbox.clock(), sandbox.secrets());
        QCOMPARE(api.baseUrl(), expected);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("🔗 API Base URL configured: ") + expected});
    }

    // Covers two ways of having no address: a key with an empty value and a configuration that was
    // never loaded. Both must stop construction, so no client exists without a base URL.
    void refusesMissingConfiguration()
    {
        TestSandbox sandbox;
        EnvConfig empty;
        empty.loadFromText(QStringLiteral("API_BASE_URL=\nOTHER=1"));
        try {
            ApiService api(empty, sandbox.clock(), sandbox.secrets());
            // Reached only when the constructor returned normally. QFAIL returns from the test and
            // throws nothing, so the handler below cannot swallow it.
            QFAIL("construction must fail");
        } catch (const ConfigException &e) {
            QCOMPARE(e.message(), QStringLiteral("API_BASE_URL is not defined in .env"));
        }
        EnvConfig neverLoaded;
        QVERIFY_THROWS_EXCEPTION(ConfigException, ApiService(neverLoaded, sandbox.clock(), sandbox.secrets()));
    }

    void meAndSlashMeReachTheSameUrl()
    {
        const QString token = _f->server.world().issueToken(1);
        await(_f->api->saveToken(token));
        const ApiResponse a = await(_f->api->get(QStringLiteral("me")));
        const ApiResponse b = await(_f->api->get(QStringLiteral("/me")));
        QCOMPARE(a.statusCode, 200);
        QCOMPARE(a.data, b.data);
        QCOMPARE(a.data.toObject().value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(_f->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/me")).size(), 2);
        QCOMPARE(_f->server.requests().first().header("accept"), QByteArray("application/json"));
    }

    // A JSON body becomes its value, and a body that is not JSON is kept as a string.
    void decodesJsonAndTextBodies()
    {
        _f->server.api(QStringLiteral("GET"), QStringLiteral("/plain"), [](const StandRequest &) {
            return StandResponse{200, "not json", "text/plain", {}};
        });
        _f->server.api(QStringLiteral("GET"), QStringLiteral("/number"), [](const StandRequest &) {
            return StandResponse{200, "42", "application/json", {}};
        });
        QCOMPARE(await(_f->api->get(QStringLiteral("/plain"))).data, QJsonValue(QStringLiteral("not json")));
        // A bare number is valid JSON, but QJsonDocument takes only an object or an array at the
        // top level, so decoding "42" to a number needs separate handling in the client.
        QCOMPARE(await(_f->api->get(QStringLiteral("/number"))).data, QJsonValue(42));
    }

    void pendingTokenIsUsedOnce()
    {
        await(_f->api->saveToken(QStringLiteral("stored-token")));
        QVERIFY(!_f->api->pendingAuthToken);
        _f->api->pendingAuthToken = QStringLiteral("fresh-token");
        // A route that answers whatever the token, so only the tokens sent matter.
        _f->server.api(QStringLiteral("GET"), QStringLiteral("/open"), [](const StandRequest &) { return StandResponse::json(QJsonObject{}); });
        // Two requests started together: only the first takes the pending token.
        auto first = startCall(_f->api->get(QStringLiteral("/open")));
        // Started while the first call is still unanswered. If the client dropped the pending
        // token only when a request finished, both would send "fresh-token".
        auto second = startCall(_f->api->get(QStringLiteral("/open")));
        QTRY_VERIFY(first->done && second->done);
        await(_f->api->get(QStringLiteral("/open")));
        QVERIFY(!_f->api->pendingAuthToken);
        const auto sent = _f->server.requests();
        QCOMPARE(sent.size(), 3);
        QStringList tokens;
        for (const StandRequest &r : sent)
            tokens.append(QString::fromUtf8(r.header("authorization")));
        // The two parallel requests may arrive in either order, so the tokens are compared as a
        // sorted list: one fresh, two stored.
        tokens.sort();
        QCOMPARE(tokens, (QStringList{"Bearer fresh-token", "Bearer stored-token", "Bearer stored-token"}));
    }

    // Someone signing in has no token yet, so these paths are exempt from the warning.
    // "/AUTH/Verify" shows that the exemption ignores letter case.
    void warnsWhenNoTokenExists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("warns");
        QTest::newRow("ordinary path") << "/labels" << true;
        QTest::newRow("phone sign-in") << "/auth/phone" << false;
        QTest::newRow("code check, any case") << "/AUTH/Verify" << false;
    }
    void warnsWhenNoTokenExists()
    {
        QFETCH(QString, path);
        QFETCH(bool, warns);
        LogCapture log;
        (void)failureOf(_f->api->post(path, QJsonObject{{"phone", "+1555"}}));
        const QStringList expected = warns ? QStringList{QStringLiteral("⚠️ Warning: No auth token found for request to ") + path} : QStringList{};
        QCOMPARE(log.lines().filter(QStringLiteral("Warning")), expected);
        // Holds for the quiet rows too: without a token no Authorization header is sent, not even
        // an empty one.
        QVERIFY(!_f->server.requests().first().headers.contains("authorization"));
    }

    // The sign-in state ends the session on what this announces: only a signed request that the
    // service refused, and never the requests that create or end a session.
    void announcesRefusedTokens_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("announced");
        // This row is the one case that announces. Each of the others changes one thing about it:
        // no token, another status, or a path that belongs to signing in or out.
        QTest::newRow("401 on a signed request") << "/conversations" << 401 << true << true;
        QTest::newRow("401 without a token") << "/conversations" << 401 << false << false;
        QTest::newRow("403 on a signed request") << "/conversations" << 403 << true << false;
        QTest::newRow("401 on the code check") << "/auth/verify" << 401 << true << false;
        QTest::newRow("401 on the QR poll") << "/auth/qr-session/abc/status" << 401 << true << false;
        QTest::newRow("401 on sign-out") << "/auth/logout" << 401 << true << false;
    }
    void announcesRefusedTokens()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, withToken);
        QFETCH(bool, announced);
        if (withToken)
            await(_f->api->saveToken(QStringLiteral("stale-token")));
        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1") + path, status);
        QSignalSpy refused(_f->api.get(), &ApiService::tokenRefused);
        (void)failureOf(_f->api->post(path));
        QCOMPARE(refused.size(), announced ? 1 : 0);
        // The signal carries the refused token itself, so a receiver can compare it with the one
        // now in use.
        if (announced)
            QCOMPARE(refused.first().first().toString(), QStringLiteral("stale-token"));
    }

    // Pairs an answer with the lines it may log. Neighbouring rows mark the limits of the quiet
    // rules: 403 is silent for "/groups/12/messages" but not for "/groups/12", 404 is silent for
    // "/linked-devices/others" but not for "/linked-devices/abc", and for 422 on a decline the
    // text of the message decides.
    void logsFailuresByTheQuietRules_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QStringList>("expected");
        // For 404, "/linked-devices/abc" and "None" this gives "❌ API Error 404:
        // /linked-devices/abc", then an indented "Response: {"message":"None"}" with the body as
        // compact JSON.
        auto errorLines = [](int status, const QString &path, const QString &message) {
            return QStringList{QStringLiteral("❌ API Error %1: %2").arg(status).arg(path),
                               QStringLiteral("   Response: {\"message\":\"%1\"}").arg(message)};
        };
        QTest::newRow("401 on /me") << "GET" << "/me" << 401 << "Unauthenticated." << true << QStringList{kSoft};
        QTest::newRow("401 on /conversations") << "GET" << "/conversations" << 401 << "Unauthenticated." << true
                                               << QStringList{kSoft} + errorLines(401, "/conversations", "Unauthenticated.");
        QTest::newRow("401 without token") << "GET" << "/conversations" << 401 << "Unauthenticated." << false << QStringList{};
        QTest::newRow("401 on linked devices") << "GET" << "/linked-devices" << 401 << "x" << true << QStringList{kSoft};
        QTest::newRow("401 on feature flags") << "GET" << "/feature-flags?platform=desktop" << 401 << "x" << true << QStringList{kSoft};
        QTest::newRow("403 on group messages") << "GET" << "/groups/12/messages" << 403 << "Forbidden" << true << QStringList{};
        QTest::newRow("403 on group messages with query") << "GET" << "/groups/12/messages?page=2" << 403 << "Forbidden" << true
                                                          << QStringList{};
        QTest::newRow("403 on the group itself") << "GET" << "/groups/12" << 403 << "Forbidden" << true
                                                 << errorLines(403, "/groups/12", "Forbidden");
        QTest::newRow("422 group call decline") << "POST" << "/calls/7/decline" << 422 << "Group calls do not use decline, leave instead"
                                                << true << QStringList{};
        QTest::newRow("422 other decline") << "POST" << "/calls/7/decline" << 422 << "Call already ended" << true
                                           << errorLines(422, "/calls/7/decline", "Call already ended");
        QTest::newRow("404 other linked devices") << "DELETE" << "/linked-devices/others" << 404 << "None" << true << QStringList{};
        QTest::newRow("404 elsewhere") << "DELETE" << "/linked-devices/abc" << 404 << "None" << true
                                       << errorLines(404, "/linked-devices/abc", "None");
    }
    void logsFailuresByTheQuietRules()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, withToken);
        QFETCH(QStringList, expected);
        if (withToken)
            await(_f->api->saveToken(QStringLiteral("t")));
        // The route is set up without the query, so "/feature-flags?platform=desktop" becomes
        // "/api/v1/feature-flags" here, while the call keeps the full text.
        const QString routePath = QStringLiteral("/api/v1") + path.section(u'?', 0, 0);
        _f->server.failWith(method, routePath, status, QJsonObject{{"message", message}});
        LogCapture log;
        const auto failure = failureOf(method == u"GET"    ? _f->api->get(path)
                                       : method == u"POST" ? _f->api->post(path)
                                                           : _f->api->del(path));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ApiException::Kind::BadResponse);
        QCOMPARE(failure->status(), std::optional<int>(status));
        // The error keeps the path as the caller gave it, query included and without "/api/v1".
        QCOMPARE(failure->path(), path);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->body().toObject().value(QStringLiteral("message")).toString(), message);
        // Keeps the soft line, the error line and the indented detail line, in order. Other
        // output, such as the warning about a missing token in the row without one, is outside
        // this test.
        QCOMPARE(log.lines().filter(QRegularExpression(QStringLiteral("^(🚨|❌|   )"))), expected);
    }

    // A body that is not JSON is logged bare, without the quotes a JSON string would have, and the
    // error carries it as a string.
    void logsTextBodiesAsText()
    {
        await(_f->api->saveToken(QStringLiteral("t")));
        _f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/labels"),
                                 [](const StandRequest &) { return StandResponse{500, "Server Error", "text/html", {}}; });
        LogCapture log;
        const auto failure = failureOf(_f->api->getLabels());
        QVERIFY(failure);
        QCOMPARE(failure->body(), QJsonValue(QStringLiteral("Server Error")));
        QCOMPARE(log.lines(), (QStringList{"❌ API Error 500: /labels", "   Response: Server Error"}));
    }

    // No answer arrived, so the error has a kind but no status, and the log names the kind and the
    // path in place of a status and a body.
    void logsConnectionFailures()
    {
        await(_f->api->saveToken(QStringLiteral("t")));
        _f->server.dropConnection(QStringLiteral("GET"), QStringLiteral("/api/v1/labels"));
        LogCapture log;
        const auto failure = failureOf(_f->api->getLabels());
        QVERIFY(failure);
        QVERIFY(!failure->hasResponse());
        QCOMPARE(failure->kind(), ApiException::Kind::ConnectionError);
        // The transport may try a read again on a closed connection, yet the failure is logged
        // once, as two lines.
        QCOMPARE(log.lines().size(), 2);
        QCOMPARE(log.lines().at(0), QStringLiteral("❌ API Error: connectionError - ") + failure->message());
        QCOMPARE(log.lines().at(1), QStringLiteral("   Path: /labels"));
    }

    // Shows that the limit lies above 29 seconds and is passed at 30,001 ms, without real waiting.
    void timesOutWhileWaitingForTheAnswer()
    {
        await(_f->api->saveToken(QStringLiteral("t")));
        _f->server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/labels"), 60'000);
        LogCapture log;
        auto call = startCall(_f->api->getLabels());
        // Once the request has arrived, the client is in the phase where it awaits the answer;
        // moving the clock earlier could end the call in a different phase.
        QTRY_COMPARE(_f->server.requests().size(), 1);
        QCoreApplication::processEvents();
        _f->sandbox.clock().advance(29'000);
        QCoreApplication::processEvents();
        QVERIFY(!call->done);
        // 29,000 plus 1,001 makes 30,001 ms, just past a limit of 30 seconds.
        _f->sandbox.clock().advance(1'001);
        QTRY_VERIFY(call->done);
        QVERIFY(call->error);
        QCOMPARE(call->error->kind(), ApiException::Kind::ReceiveTimeout);
        QCOMPARE(log.lines().value(0), QStringLiteral("❌ API Error: receiveTimeout - ") + call->error->message());
    }

    // Closing the client deletes its unfinished replies without a finished signal: the
    // request still ends, as cancelled, once the client is gone.
    void closedWhileWaitingForTheAnswer()
    {
        await(_f->api->saveToken(QStringLiteral("t")));
        _f->server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/labels"), 60'000);
        // The PendingCall is shared with the running coroutine and held apart from the fixture, so
        // the result can still be read after the client is destroyed.
        auto call = startCall(_f->api->getLabels());
        QTRY_COMPARE(_f->server.requests().size(), 1);
        _f->api.reset();
        QTRY_VERIFY(call->done);
        QVERIFY(call->error);
        QCOMPARE(call->error->kind(), ApiException::Kind::Cancelled);
    }

    void uploadsWithFieldsInOrder_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("contentType");
        // The file name is what follows the last backslash, also on systems where a backslash is
        // an ordinary character. The type lookup ignores case, but the name sent keeps "MP4".
        QTest::newRow("video named after a backslash") << "C:\\Users\\me\\clip.MP4" << QString() << false << "clip.MP4"
                                                      << QStringList{"file", "is_voicenote", "shared_as_document"} << "video/mp4";
        // A given level adds one field, placed right after the file; without a level the field is
        // absent, not empty.
        QTest::newRow("voice note with level") << "notes/voice.ogg" << "medium" << true << "voice.ogg"
                                               << QStringList{"file", "compression_level", "is_voicenote", "shared_as_document"}
                                               << "audio/ogg";
        QTest::newRow("unknown kind") << "blob.zzq" << QString() << false << "blob.zzq"
                                      << QStringList{"file", "is_voicenote", "shared_as_document"} << "application/octet-stream";
    }
    void uploadsWithFieldsInOrder()
    {
        QFETCH(QString, relativePath);
        QFETCH(QString, level);
        QFETCH(bool, voice);
        QFETCH(QString, fileName);
        QFETCH(QStringList, fields);
        QFETCH(QString, contentType);
        const QString path = _f->sandbox.path(relativePath);
        // The row with "notes/voice.ogg" needs its folder first, since writeFile does not create
        // one.
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, "0123456789");
        await(_f->api->saveToken(QStringLiteral("t")));
        QList<qint64> progress;
        LogCapture log;
        await(_f->api->uploadAttachment(path, level.isEmpty() ? std::nullopt : std::optional(level), voice,
                                        [&](qint64 sent, qint64) { progress.append(sent); }));
        // value(0) gives a default request when none arrived, so the comparisons below fail where
        // an index would be out of range.
        const StandRequest sent = _f->server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments")).value(0);
        QCOMPARE(multipartFieldNames(sent.body), fields);
        QVERIFY(sent.body.contains("filename=\"" + fileName.toUtf8() + "\""));
        QVERIFY(sent.body.contains("Content-Type: " + contentType.toUtf8()));
        QCOMPARE(multipartField(sent.body, QStringLiteral("is_voicenote")), voice ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(multipartField(sent.body, QStringLiteral("shared_as_document")), QStringLiteral("0"));
        if (!level.isEmpty())
            QCOMPARE(multipartField(sent.body, QStringLiteral("compression_level")), level);
        QVERIFY(!progress.isEmpty());
        QVERIFY(log.lines().contains(QStringLiteral("📤 [API UPLOAD] Filename: ") + fileName));
        QVERIFY(log.lines().contains(QStringLiteral("📤 [API UPLOAD] Compression level: ") + (level.isEmpty() ? QStringLiteral("null") : level)));
        QVERIFY(log.lines().contains(QStringLiteral("📤 [API UPLOAD] File extension: ") + fileName.section(u'.', -1)));
    }

    // A video gets 180 seconds for the answer, a document the 30 seconds that a plain call has.
    void uploadTimeoutsFollowTheFileKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("receiveSeconds");
        QTest::newRow("video") << "clip.MP4" << 180;
        QTest::newRow("document") << "report.pdf" << 30;
    }
    void uploadTimeoutsFollowTheFileKind()
    {
        QFETCH(QString, name);
        QFETCH(int, receiveSeconds);
        const QString path = _f->sandbox.path(name);
        writeFile(path, "data");
        await(_f->api->saveToken(QStringLiteral("t")));
        _f->server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"), 600'000);
        auto call = startCall(_f->api->uploadAttachment(path));
        QTRY_COMPARE(_f->server.requests().size(), 1);
        QCoreApplication::processEvents();
        // Stops one millisecond short of the limit; the later step of 2 ms passes it. For the
        // video that is 179,999 and then 180,001 ms.
        _f->sandbox.clock().advance(receiveSeconds * 1000 - 1);
        QCoreApplication::processEvents();
        QVERIFY(!call->done);
        _f->sandbox.clock().advance(2);
        QTRY_VERIFY(call->done);
        QCOMPARE(call->error->kind(), ApiException::Kind::ReceiveTimeout);
    }

    // Three of the negative rows contain "mp4" without being videos: it has no dot before it, or
    // the dot belongs to a folder name and not to the last segment, whether a slash or a backslash
    // ends that folder.
    void recognisesVideoPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("video");
        for (const char *ext : {"mp4", "MOV", "avi", "mkv", "WebM", "m4v", "hevc"})
            QTest::newRow(ext) << QStringLiteral("/tmp/a.") + QLatin1String(ext) << true;
        QTest::newRow("picture") << "/tmp/a.jpg" << false;
        QTest::newRow("no extension") << "/tmp/mp4" << false;
        QTest::newRow("dot in a folder only") << "/tmp/clips.mp4/readme" << false;
        QTest::newRow("backslash folder") << "C:\\clips.mp4\\readme" << false;
    }
    void recognisesVideoPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, video);
        QCOMPARE(isVideoPath(path), video);
    }

    // Follows three downloads: straight from another origin, from the API, and from the API
    // through a redirect to the other origin. The token may go to the API alone.
    void downloadsCarryTheTokenOnlyToTheApiOrigin()
    {
        await(_f->api->saveToken(QStringLiteral("secret")));
        // A second server listens on its own port, and a different port is enough to make a
        // different origin.
        StandServer storage;
        QVERIFY(storage.start() > 0);
        const QByteArray content(200'000, 'x');
        storage.route(QStringLiteral("GET"), QStringLiteral("/media/blob.bin"), [&](const StandRequest &) {
            return StandResponse{200, content, "application/octet-stream", {}};
        });
        _f->server.api(QStringLiteral("GET"), QStringLiteral("/files/{id}/content"), [&](const StandRequest &) {
            return StandResponse{200, "own file", "application/octet-stream", {}};
        });
        _f->server.api(QStringLiteral("GET"), QStringLiteral("/files/{id}/redirect"), [&](const StandRequest &) {
            return StandResponse{302, {}, {}, {{"Location", (storage.origin() + "/media/blob.bin").toUtf8()}}};
        });

        // Another origin: no token.
        QList<QPair<qint64, qint64>> progress;
        // The test does not create the folder "downloads", so the download has to.
        const QString absoluteTarget = _f->sandbox.path(QStringLiteral("downloads/blob.bin"));
        await(_f->api->downloadFile(storage.origin() + "/media/blob.bin", absoluteTarget,
                                    [&](qint64 done, qint64 total) { progress.append({done, total}); }));
        QCOMPARE(storage.requests().size(), 1);
        QVERIFY(!storage.requests().first().headers.contains("authorization"));
        QFile absoluteFile(absoluteTarget);
        QVERIFY(absoluteFile.open(QIODevice::ReadOnly));
        QCOMPARE(absoluteFile.readAll(), content);
        QVERIFY(!progress.isEmpty());
        // The last report must show the full size as both done and total, 200,000 each.
        QCOMPARE(progress.last(), (QPair<qint64, qint64>(content.size(), content.size())));

        // An API path: under the base URL, with the token.
        const QString ownTarget = _f->sandbox.path(QStringLiteral("own.bin"));
        await(_f->api->downloadFile(QStringLiteral("files/3/content"), ownTarget));
        const StandRequest own = _f->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/files/3/content")).value(0);
        QCOMPARE(own.header("authorization"), QByteArray("Bearer secret"));
        QFile ownFile(ownTarget);
        QVERIFY(ownFile.open(QIODevice::ReadOnly));
        QCOMPARE(ownFile.readAll(), QByteArray("own file"));

        // A redirect from the API to storage leaves the token behind.
        storage.clearRequests();
        const QString redirectedTarget = _f->sandbox.path(QStringLiteral("redirected.bin"));
        await(_f->api->downloadFile(QStringLiteral("/files/4/redirect"), redirectedTarget));
        // The first hop goes to the API and keeps the token; the check on the storage request
        // below shows that it was dropped on the second.
        QCOMPARE(_f->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/files/4/redirect")).value(0).header("authorization"),
                 QByteArray("Bearer secret"));
        QCOMPARE(storage.requests().size(), 1);
        QVERIFY(!storage.requests().first().headers.contains("authorization"));
        QCOMPARE(QFileInfo(redirectedTarget).size(), content.size());
    }

    void failedDownloadLeavesNoFile()
    {
        await(_f->api->saveToken(QStringLiteral("t")));
        const QString target = _f->sandbox.path(QStringLiteral("missing.bin"));
        LogCapture log;
        // Does for a download what failureOf does for calls that return an ApiResponse: turns the
        // exception into a value.
        const auto failure = [&]() -> std::optional<ApiException> {
            try {
                await(_f->api->downloadFile(QStringLiteral("/files/9/none"), target));
            } catch (const ApiException &e) {
                return e;
            }
            return std::nullopt;
        }();
        QVERIFY(failure);
        QCOMPARE(failure->status(), std::optional<int>(404));
        // Neither an empty file nor the text of the 404 answer may be left at the target.
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(log.lines().value(0), QStringLiteral("❌ API Error 404: /files/9/none"));
    }

    void redirectedPostNeverCarriesTheTokenAway()
    {
        await(_f->api->saveToken(QStringLiteral("secret")));
        StandServer elsewhere;
        QVERIFY(elsewhere.start() > 0);
        // Status 307 asks for the same method and body to be sent again to the new place, so
        // following it would hand the label to another origin.
        _f->server.api(QStringLiteral("POST"), QStringLiteral("/labels"), [&](const StandRequest &) {
            return StandResponse{307, {}, {}, {{"Location", (elsewhere.origin() + "/collect").toUtf8()}}};
        });
        const auto failure = failureOf(_f->api->createLabel(QStringLiteral("Work")));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ApiException::Kind::Other);
        // Nothing arrives at all, neither the token nor the body: the client reports the redirect
        // as a failure and does not follow it.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // A connection closed before the answer fails a post at once: the transport never sends the
    // same message or file a second time by itself, since the service may already hold the
    // first. Trying again (with the same client uuid) is the caller's decision.
    void postsAreNeverResentByTheTransport_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("message post") << false;
        QTest::newRow("attachment upload") << true;
    }
    void postsAreNeverResentByTheTransport()
    {
        QFETCH(bool, upload);
        const qint64 ada = _f->server.world().users().at(0).id;
        await(_f->api->saveToken(_f->server.world().issueToken(ada)));
        const QString uuid = QStringLiteral("0b7e6a52-4c1d-4f43-9d5e-2a1f0c9e8d11");
        std::optional<ApiException> failure;
        if (upload) {
            const QString path = _f->sandbox.path(QStringLiteral("notes.txt"));
            writeFile(path, QByteArray("minutes\n").repeated(2000));
            _f->server.dropConnection(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"));
            failure = failureOf(_f->api->uploadAttachment(path));
            QCOMPARE(_f->server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments")).size(), 1);
        } else {
            QVERIFY(StandControlCommand::runWords(_f->server, {"drop-posts", "conversation", "11"}).ok);
            failure = failureOf(_f->api->post(QStringLiteral("/conversations/11/messages"), QJsonObject{{"body", "Hello"}, {"client_uuid", uuid}}));
            const QList<StandMessagePosts::Post> posts = _f->server.world().messagePosts.posts();
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts.at(0).clientUuid, uuid);
            QCOMPARE(posts.at(0).answer, QStringLiteral("dropped"));
            QCOMPARE(_f->server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/11/messages")).size(), 1);
        }
        QVERIFY(failure);
        QVERIFY(!failure->hasResponse());
        QCOMPARE(failure->kind(), ApiException::Kind::ConnectionError);

        // The next attempt is a request of its own and goes through.
        if (!upload) {
            // The drop affected one post only, so the same body with the same uuid now gets 201
            // and its uuid back.
            const ApiResponse sent =
                await(_f->api->post(QStringLiteral("/conversations/11/messages"), QJsonObject{{"body", "Hello"}, {"client_uuid", uuid}}));
            QCOMPARE(sent.statusCode, 201);
            QCOMPARE(sent.data.toObject().value("data").toObject().value("client_uuid").toString(), uuid);
        }
    }

    // Reading requests keep the transport's own second try on a connection the service had closed.
    void readsAreStillRetriedOnAClosedConnection()
    {
        await(_f->api->saveToken(QStringLiteral("t")));
        _f->server.dropConnection(QStringLiteral("GET"), QStringLiteral("/api/v1/labels"));
        const auto failure = failureOf(_f->api->getLabels());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ApiException::Kind::ConnectionError);
        // The exact number of tries is left to the transport, so the check asks for more than one.
        // The call still ends in a connection error, since no try gets an answer.
        QVERIFY(_f->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/labels")).size() > 1);
    }

    // A pending token is spent on one request and takes precedence over the stored one, so storing
    // a token must leave that slot empty.
    void saveTokenStoresWithoutArmingThePendingToken()
    {
        await(_f->api->saveToken(QStringLiteral("abc")));
        QCOMPARE(_f->sandbox.secrets().values().value(QStringLiteral("auth_token")), QStringLiteral("abc"));
        QVERIFY(!_f->api->pendingAuthToken);
    }

private:
    // Made by init and released by cleanup, so it is null outside a test. The test that closes the
    // client early empties the api inside it, not this pointer.
    std::unique_ptr<ApiFixture> _f;
};

CORVESSA_TEST(ApiServiceTest)
#include "tst_api_service.moc"
