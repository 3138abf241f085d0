// corvessa-stand as its own process, the way every local run meets it: no request makes it abort,
// its world (sign-ins, chats, sent files) outlives a restart on the same data folder, and scripts
// drive it from outside.
#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/media/image_loader.h"
#include "core/models/message_attachment_rules.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "realtime/pusher_service.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Generous: the stand-in runs under the sanitizers and draws its first pictures on demand.
constexpr int kStandMs = 30'000;

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The built corvessa-stand on a fixed port with a data folder of its own, started and stopped
// (with SIGTERM, as scripts/run.sh stops it) as often as a test likes.
class StandProcess {
public:
    explicit StandProcess(QString dataDir) : _dataDir(std::move(dataDir)), _port(freePort()) {}
    ~StandProcess() { stop(); }
    StandProcess(const StandProcess &) = delete;
    StandProcess &operator=(const StandProcess &) = delete;

    // Starts it (with `extra` arguments) and waits for its welcome; false when it did not come.
    bool start(const QStringList &extra = {})
    {
        _welcome.clear();
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(qEnvironmentVariable("CORVESSA_BIN_DIR") + QStringLiteral("/corvessa-stand"),
                       QStringList{QStringLiteral("--port"), QString::number(_port), QStringLiteral("--data-dir"), _dataDir} + extra);
        _process.closeWriteChannel();
        while (!_welcome.contains(QStringLiteral("commands")) && _process.waitForReadyRead(kStandMs))
            _welcome += QString::fromUtf8(_process.readAll());
        return _welcome.contains(QStringLiteral("listening on"));
    }
    // Ends it as a terminal or script does; true when it ended cleanly.
    bool stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return false;
        _process.terminate();
        const bool ended = _process.waitForFinished(kStandMs);
        if (!ended) {
            _process.kill();
            _process.waitForFinished();
        }
        return ended && _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
    }
    [[nodiscard]] bool running() const { return _process.state() == QProcess::Running; }
    [[nodiscard]] QString output()
    {
        _welcome += QString::fromUtf8(_process.readAll());
        return _welcome;
    }
    [[nodiscard]] QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    // Runs `corvessa-stand --control <words>` against it, as a script would; its exit code and what it printed.
    [[nodiscard]] QPair<int, QString> control(const QStringList &words) const
    {
        QProcess command;
        command.setProcessChannelMode(QProcess::MergedChannels);
        command.start(qEnvironmentVariable("CORVESSA_BIN_DIR") + QStringLiteral("/corvessa-stand"),
                      QStringList{QStringLiteral("--port"), QString::number(_port), QStringLiteral("--control")} + words);
        if (!command.waitForFinished(kStandMs))
            return {-1, QString::fromUtf8(command.readAll())};
        return {command.exitCode(), QString::fromUtf8(command.readAll()).trimmed()};
    }
    [[nodiscard]] QString envText() const { return StandServer::envFileText(_port, StandOptions().appKey); }
    [[nodiscard]] const QString &dataDir() const { return _dataDir; }

private:
    QString _dataDir;
    quint16 _port;
    QProcess _process;
    QString _welcome;
};

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// A plain GET with no token, as anyone on the machine could send it.
Answer plainGet(const QString &url, const QByteArray &range = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, kStandMs);
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
            reply->readAll()};
}

// The program's own pieces against the stand-in process: its REST client and realtime link, the
// account's SQLite file, and the chat view in a 1280 × 720 window.
struct ProgramSide {
    explicit ProgramSide(const StandProcess &stand)
    {
        sandbox.install(container);
        sandbox.clock().setNow(QDateTime::currentDateTime());
        sandbox.env().loadFromText(stand.envText());
        env.loadFromText(stand.envText());
        network.setCurrent({ConnectionKind::Wifi});
        container.overrideWithValue(connectivitySourceProvider, network);
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets());
        });
        container.overrideWith(appDatabaseProvider, [this](ProviderContainer &) { return std::make_unique<AppDatabase>(sandbox.prefs(), sandbox.path("db")); });
        window.resize(1280, 720);
    }
    ~ProgramSide()
    {
        closeChat();
        await(container.read(pusherServiceProvider).disconnect());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ApiService &api() { return container.read(apiServiceProvider); }

    // Ada signs in with her number and the code, as the sign-in screens send them.
    void signIn()
    {
        (void)await(api().post(QStringLiteral("/auth/phone"), QJsonObject{{"phone", "0241234567"}}));
        const ApiResponse verified = await(api().post(
            QStringLiteral("/auth/verify"), QJsonObject{{"phone", "0241234567"}, {"code", "123456"}, {"device_id", "desktop_test"}, {"device_type", "desktop"}}));
        const QJsonObject answer = verified.data.toObject();
        await(api().saveToken(answer.value("token").toString()));
        sandbox.prefs().setString(SessionKeys::userPhone, QStringLiteral("0241234567"));
        sandbox.prefs().setInt(SessionKeys::userId, answer.value("user").toObject().value("id").toInt());
    }

    // Ada's long chat with Ben (conversation 11), which the stand-in seeds with photos.
    ChatView &openChatWithBen()
    {
        closeChat();
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(11);
        User ben;
        ben.id = 2;
        ben.name = QStringLiteral("Ben Sample");
        ben.phone = QStringLiteral("0551234567");
        inputs.title = ben.name;
        inputs.otherUser = ben;
        view = new ChatView(container.read(chatViewDepsProvider), inputs, &window);
        view->resize(window.size());
        window.show();
        return *view;
    }
    void closeChat()
    {
        delete view;
        view = nullptr;
        QTest::qWait(150); // requests still on their way end before the next step
    }

    // A file in the sandbox: a real 160 × 120 PNG for ".png", some text otherwise.
    QString file(const QString &name)
    {
        const QString path = sandbox.path(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        if (name.endsWith(u".png")) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(QColor(0x2E, 0x7D, 0x32));
            picture.save(&out, "PNG");
        } else {
            out.write(QByteArray("Figures for the quarter\n").repeated(40));
        }
        return path;
    }

    TestSandbox sandbox;
    EnvConfig env;
    FakeConnectivitySource network;
    ProviderContainer container;
    QWidget window;
    ChatView *view = nullptr;
};

// The stand-in's copy of the message in the chat view that carries a file named `name` (not the
// optimistic entry of a send still on its way); null while there is none.
const Message *messageWithFile(const ChatView &view, const QString &name)
{
    for (const Message &m : view.state().messages)
        for (const MessageAttachment &a : m.attachments)
            if (a.originalName == name && a.url.contains(QStringLiteral("/storage/attachments/")))
                return &m;
    return nullptr;
}

} // namespace

class StandServiceTest : public QObject {
    Q_OBJECT

    // One stand-in answers every row of the picture table, so an abort shows at the row that caused it.
    QTemporaryDir _picturesHome;
    std::unique_ptr<StandProcess> _picturesStand;

private Q_SLOTS:
    void cleanupTestCase() { _picturesStand.reset(); }

    // Every picture and file route, asked without a token and with odd names and ranges: each
    // answers, a picture decodes, and the stand-in is still there after all of them.
    void pictureRoutesNeverAbort_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("picture");
        QTest::newRow("chat photo") << "/storage/chat/photo_9.jpg" << QByteArray() << 200 << true;
        QTest::newRow("chat png") << "/storage/chat/IMG_1.png" << QByteArray() << 200 << true;
        QTest::newRow("bare ending") << "/storage/chat/.jpeg" << QByteArray() << 200 << true;
        QTest::newRow("long name") << "/storage/chat/" + QString(600, u'x') + ".jpg" << QByteArray() << 200 << true;
        QTest::newRow("encoded slash and accents") << "/storage/chat/a%2F%C3%BC%20b.JPG" << QByteArray() << 200 << true;
        QTest::newRow("document") << "/storage/chat/report_17.pdf" << QByteArray() << 200 << false;
        QTest::newRow("tone") << "/storage/chat/tone.wav" << QByteArray() << 200 << false;
        QTest::newRow("unknown ending") << "/storage/chat/file.xyz" << QByteArray() << 404 << false;
        QTest::newRow("no ending") << "/storage/chat/photo" << QByteArray() << 404 << false;
        QTest::newRow("range backwards") << "/storage/chat/photo_9.jpg" << QByteArray("bytes=50-10") << 200 << true;
        QTest::newRow("range past the end") << "/storage/chat/photo_9.jpg" << QByteArray("bytes=99999999-") << 200 << true;
        QTest::newRow("range of nothing") << "/storage/chat/photo_9.jpg" << QByteArray("bytes=-0") << 200 << true;
        QTest::newRow("range of words") << "/storage/chat/photo_9.jpg" << QByteArray("bytes=a-b") << 200 << true;
        QTest::newRow("range negative end") << "/storage/chat/photo_9.jpg" << QByteArray("bytes=5--1") << 200 << true;
        QTest::newRow("range start") << "/storage/chat/photo_9.jpg" << QByteArray("bytes=0-9") << 206 << false;
        QTest::newRow("stored picture") << "/storage/pictures/wide.png" << QByteArray() << 200 << true;
        QTest::newRow("stored picture unknown") << "/storage/pictures/..%2F..%2Fetc%2Fpasswd" << QByteArray() << 404 << false;
        QTest::newRow("avatar") << "/storage/avatars/3.png" << QByteArray() << 200 << true;
        QTest::newRow("avatar of no one") << "/storage/avatars/-4.png" << QByteArray() << 404 << false;
        QTest::newRow("avatar huge id") << "/storage/avatars/99999999999999999999999.png" << QByteArray() << 404 << false;
        QTest::newRow("audio preview unknown") << "/storage/audio/previews/abc.wav" << QByteArray() << 404 << false;
        QTest::newRow("attachment never uploaded") << "/storage/attachments/123" << QByteArray() << 404 << false;
        QTest::newRow("attachment of words") << "/storage/attachments/%00x" << QByteArray() << 404 << false;
    }
    void pictureRoutesNeverAbort()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(bool, picture);
        if (!_picturesStand) {
            _picturesStand = std::make_unique<StandProcess>(_picturesHome.filePath(QStringLiteral("stand")));
            QVERIFY2(_picturesStand->start(), qPrintable(_picturesStand->output()));
        }
        StandProcess &stand = *_picturesStand;
        const Answer answer = plainGet(stand.origin() + path, range);
        QVERIFY2(stand.running(), qPrintable(stand.output()));
        QCOMPARE(answer.status, status);
        if (picture)
            QVERIFY(!QImage::fromData(answer.body).isNull());
    }

    // A person's first minutes in the demo: the chat with photos opens and its photos load; a
    // photo and a document go out and show as a photo and as a document under its name; the
    // stand-in restarts on the same folder and the program is still signed in, with the chat
    // as it was. `--fresh` then forgets it all.
    void worldOutlivesARestart()
    {
        QTemporaryDir home;
        StandProcess stand(home.filePath(QStringLiteral("stand")));
        QVERIFY2(stand.start(), qPrintable(stand.output()));
        QVERIFY(stand.output().contains(QStringLiteral("world: a new world")));
        ProgramSide program(stand);
        program.signIn();

        ImageLoader &images = program.container.read(imageLoaderProvider);
        QStringList shown;
        connect(&images, &ImageLoader::ready, &program.window, [&](const QString &source, QSize size) {
            if (!images.failed(source, size))
                shown << source;
        });
        ChatView &view = program.openChatWithBen();
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().isLoading && !view.state().messages.isEmpty(), kStandMs);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.filter(QStringLiteral("/storage/chat/photo_")).isEmpty(), kStandMs);
        QVERIFY2(stand.running(), qPrintable(stand.output()));

        view.dropFiles({program.file(QStringLiteral("beach.png"))});
        view.sendMessage();
        QTRY_VERIFY_WITH_TIMEOUT(messageWithFile(view, QStringLiteral("beach.png")), kStandMs);
        view.dropFiles({program.file(QStringLiteral("Quarterly report.txt"))});
        view.sendMessage();
        QTRY_VERIFY_WITH_TIMEOUT(messageWithFile(view, QStringLiteral("Quarterly report.txt")), kStandMs);

        const auto checkSent = [](const ChatView &chat) {
            const MessageAttachment photo = messageWithFile(chat, QStringLiteral("beach.png"))->attachments.first();
            QCOMPARE(photo.mimeType, QStringLiteral("image/png"));
            QCOMPARE(MessageAttachmentRules::tileKind(photo), MessageAttachmentRules::TileKind::Image);
            const MessageAttachment document = messageWithFile(chat, QStringLiteral("Quarterly report.txt"))->attachments.first();
            QCOMPARE(document.mimeType, QStringLiteral("text/plain"));
            QCOMPARE(document.originalSize, std::optional<qint64>(24 * 40));
            QCOMPARE(MessageAttachmentRules::tileKind(document), MessageAttachmentRules::TileKind::Document);
            QCOMPARE(MessageAttachmentRules::documentDisplayName(document), QStringLiteral("Quarterly report.txt"));
        };
        checkSent(view);
        // The sent photo is the picture that went out, drawn as a photo.
        const QString photoUrl = messageWithFile(view, QStringLiteral("beach.png"))->attachments.first().url;
        QTRY_VERIFY_WITH_TIMEOUT(shown.contains(photoUrl), kStandMs);
        QCOMPARE(QImage::fromData(plainGet(photoUrl).body).pixel(10, 10), QColor(0x2E, 0x7D, 0x32).rgb());
        QTest::qWait(300);
        saveScreenshot(&program.window, QStringLiteral("stand_service_sent_photo_and_file"));

        // A restart on the same folder: the token the program holds still works, and the chat,
        // read again from the stand-in, holds both messages with their files.
        program.closeChat();
        QVERIFY2(stand.stop(), qPrintable(stand.output()));
        QVERIFY2(stand.start(), qPrintable(stand.output()));
        QVERIFY(stand.output().contains(QStringLiteral("world: the world as it was left")));
        const ApiResponse me = await(program.api().get(QStringLiteral("/me")));
        QCOMPARE(me.data.toObject().value("name").toString(), QStringLiteral("Ada Demo"));
        ChatView &again = program.openChatWithBen();
        QTRY_VERIFY_WITH_TIMEOUT(!again.state().isLoading, kStandMs);
        QTRY_VERIFY_WITH_TIMEOUT(messageWithFile(again, QStringLiteral("beach.png")) && messageWithFile(again, QStringLiteral("Quarterly report.txt")),
                                 kStandMs);
        checkSent(again);
        QCOMPARE(QImage::fromData(plainGet(photoUrl).body).size(), QSize(160, 120));

        // Started anew: the old token is refused.
        program.closeChat();
        QVERIFY(stand.stop());
        QVERIFY2(stand.start({QStringLiteral("--fresh")}), qPrintable(stand.output()));
        QVERIFY(stand.output().contains(QStringLiteral("world: a fresh world (--fresh)")));
        try {
            (void)await(program.api().get(QStringLiteral("/me")));
            QFAIL("the token of the forgotten world was taken");
        } catch (const ApiException &refused) {
            QCOMPARE(refused.status(), std::optional<int>(401));
        }
        QCOMPARE(plainGet(photoUrl).status, 404);
    }

    // A script outside drives a running stand-in's message posts and reads their record: a post
    // whose connection is dropped fails once at the program, its repeat is stored, and the
    // record shows both in order.
    void messagePostFaultsAndRecordFromOutside()
    {
        QTemporaryDir home;
        StandProcess stand(home.filePath(QStringLiteral("stand")));
        QVERIFY2(stand.start(), qPrintable(stand.output()));
        QVERIFY(stand.output().contains(QStringLiteral("drop-posts")));
        ProgramSide program(stand);
        program.signIn();

        const auto dropping = stand.control({"drop-posts", "conversation", "11"});
        QCOMPARE(dropping.first, 0);
        QCOMPARE(dropping.second, QStringLiteral("the next 1 message post(s) of conversation 11 lose their connection"));
        const QJsonObject message{{"body", "Are you there?"}, {"client_uuid", "c0ffee00-1111-4222-8333-444455556666"}};
        try {
            (void)await(program.api().post(QStringLiteral("/conversations/11/messages"), message));
            QFAIL("a dropped post was answered");
        } catch (const ApiException &dropped) {
            QCOMPARE(dropped.kind(), ApiException::Kind::ConnectionError);
        }
        QCOMPARE(await(program.api().post(QStringLiteral("/conversations/11/messages"), message)).statusCode, 201);

        const QJsonArray posts = QJsonDocument::fromJson(plainGet(stand.origin() + "/stand/message-posts?chat=conversation&id=11").body)
                                     .object()
                                     .value("posts")
                                     .toArray();
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(0).toObject().value("answer"), QJsonValue("dropped"));
        QCOMPARE(posts.at(1).toObject().value("answer"), QJsonValue("201"));
        QCOMPARE(posts.at(1).toObject().value("client_uuid"), message.value("client_uuid"));
        QCOMPARE(stand.control({"message-posts", "conversation", "11"}).second,
                 QStringLiteral("conversation 11 c0ffee00-1111-4222-8333-444455556666 dropped\n"
                                "conversation 11 c0ffee00-1111-4222-8333-444455556666 201 stored"));
        QCOMPARE(stand.control({"drop-posts", "chat", "11"}).first, 1);
    }

    // A state file it cannot read is set aside, never lost, and the stand-in starts anew; a
    // second stand-in is kept off a folder that one is using.
    void unreadableOrBusyFolder()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("stand"));
        QVERIFY(QDir().mkpath(folder));
        QFile damaged(folder + QStringLiteral("/state.json"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"version\": 1, \"users\": [");
        damaged.close();

        StandProcess stand(folder);
        QVERIFY2(stand.start(), qPrintable(stand.output()));
        QVERIFY2(stand.output().contains(QStringLiteral("could not be read")), qPrintable(stand.output()));
        const QStringList aside = QDir(folder).entryList({QStringLiteral("state.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(folder + u'/' + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{\"version\": 1, \"users\": ["));
        QCOMPARE(plainGet(stand.origin() + QStringLiteral("/api/v1/conversations")).status, 401);

        StandProcess second(folder);
        QVERIFY(!second.start());
        QTRY_VERIFY(second.output().contains(QStringLiteral("is in use by another corvessa-stand")));
        QVERIFY(stand.running());
    }
};

CORVESSA_TEST(StandServiceTest)
#include "tst_stand_service.moc"
