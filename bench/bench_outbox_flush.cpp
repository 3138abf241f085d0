// The outbox flushed over loopback: 1 000 texts queued while offline (in one chat, or spread over
// three) go to a corvessa-stand process through the chat session's sender once the network
// returns (`flushQueuedTexts/<chats>`). Timed from the moment connectivity returns to the last
// message confirmed in the store; the counters give messages per second, the time to the first
// post leaving and to the first message confirmed, and beside them the stand-in's own ceiling:
// the same number of posts sent by a bare network loop, one in flight per chat as the sender
// keeps it, with no store and no session (`ceiling_per_s`, and `ratio` of the two).
//
// Needs corvessa-stand beside this program (build/bench/bin, built with it).
#include "headless_account.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include "bench_qt_main.h"

namespace {

constexpr int kQueued = 1000;
const QString kPhone = QStringLiteral("0241234567"); // Ada, the stand-in's first demo user

// The chats of Ada's the messages go to: the first `count` of these.
QList<ChatRef> benchChats(int count)
{
    return QList<ChatRef>{ChatRef::conversation(11), ChatRef::group(31), ChatRef::group(32)}.mid(0, count);
}

QString messagesPath(ChatRef chat)
{
    return QStringLiteral("/api/v1/%1/%2/messages").arg(chat.isGroup() ? QStringLiteral("groups") : QStringLiteral("conversations")).arg(chat.id);
}

// A corvessa-stand process on a free loopback port, with Ada signed in.
class StandProcess {
public:
    StandProcess()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        _port = probe.serverPort();
        probe.close();
        _process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/corvessa-stand"));
        _process.setArguments({QStringLiteral("--port"), QString::number(_port), QStringLiteral("--data-dir"), _dir.path(), QStringLiteral("--fresh"),
                               QStringLiteral("--stop-with-parent")});
        _process.setStandardInputFile(QProcess::nullDevice());
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.start();
        if (!_process.waitForStarted())
            qFatal("cannot start %s", qPrintable(_process.program()));
        QElapsedTimer waited;
        waited.start();
        while (call("GET", QStringLiteral("/stand/message-posts")).isEmpty()) {
            if (waited.elapsed() > 30000)
                qFatal("corvessa-stand does not answer on port %d", int(_port));
            QThread::msleep(50);
        }
        const QJsonObject signedIn = call("POST", QStringLiteral("/api/v1/auth/verify"),
                                          {{"phone", kPhone}, {"code", "123456"}, {"device_id", "outbox-bench"}, {"device_type", "desktop"}});
        _token = signedIn.value("token").toString();
        _userId = signedIn.value("user").toObject().value("id").toInteger();
    }

    ~StandProcess()
    {
        _process.terminate();
        if (!_process.waitForFinished(10000))
            _process.kill();
    }

    [[nodiscard]] QString apiBaseUrl() const { return base() + QStringLiteral("/api/v1"); }
    [[nodiscard]] const QString &token() const { return _token; }
    [[nodiscard]] qint64 userId() const { return _userId; }

    // One request, answered or not; the answer's JSON object (empty when none came).
    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(base() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Accept", "application/json");
        if (!_token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + _token.toUtf8());
        QNetworkReply *reply = _network.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // The stand-in's ceiling: `total` text posts to `chats`, one in flight per chat, from a bare
    // network loop. Messages per second.
    double postCeiling(const QList<ChatRef> &chats, int total)
    {
        int left = total;
        int inFlight = 0;
        QEventLoop loop;
        std::function<void(ChatRef)> next = [&](ChatRef chat) {
            if (left == 0) {
                if (inFlight == 0)
                    loop.quit();
                return;
            }
            --left;
            ++inFlight;
            QNetworkRequest request(QUrl(base() + messagesPath(chat)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            request.setRawHeader("Accept", "application/json");
            request.setRawHeader("Authorization", "Bearer " + _token.toUtf8());
            const QJsonObject body{{"body", QStringLiteral("ceiling %1").arg(left)}, {"client_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
            QNetworkReply *reply = _network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, chat] {
                reply->deleteLater();
                --inFlight;
                next(chat);
            });
        };
        QElapsedTimer timer;
        timer.start();
        for (const ChatRef chat : chats)
            next(chat);
        loop.exec();
        return total / (double(timer.nsecsElapsed()) / 1e9);
    }

private:
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

    QTemporaryDir _dir;
    QProcess _process;
    quint16 _port = 0;
    QNetworkAccessManager _network;
    QString _token;
    qint64 _userId = 0;
};

void flushQueuedTexts(benchmark::State &state)
{
    const QList<ChatRef> chats = benchChats(int(state.range(0)));
    StandProcess stand;
    double perSecond = 0;
    double firstPostMs = 0;
    double firstSentMs = 0;
    double ceiling = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        bool online = false;
        QElapsedTimer sinceOnline;
        std::optional<qint64> firstPost;
        HeadlessAccount account({.apiBaseUrl = stand.apiBaseUrl(),
                                 .token = stand.token(),
                                 .phone = kPhone,
                                 .userId = stand.userId(),
                                 .directory = dir.path(),
                                 .isOnline = [&online] { return online; },
                                 .posting = [&] {
                                     if (!firstPost)
                                         firstPost = sinceOnline.nsecsElapsed();
                                 }});
        ChatSender &sender = account.sender();
        sender.start();
        for (int i = 0; i < kQueued; ++i)
            sender.send(chats.at(i % chats.size()), TextDraft{QStringLiteral("queued %1").arg(i)});

        std::optional<qint64> firstSent;
        QEventLoop flushed;
        QObject::connect(&sender, &ChatSender::delivered, &flushed, [&] {
            if (!firstSent)
                firstSent = sinceOnline.nsecsElapsed();
            if (sender.pendingCount() == 0)
                flushed.quit();
        });
        online = true;
        sinceOnline.start();
        sender.resume();
        flushed.exec();
        const double seconds = double(sinceOnline.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        perSecond = kQueued / seconds;
        firstPostMs = double(firstPost.value_or(0)) / 1e6;
        firstSentMs = double(firstSent.value_or(0)) / 1e6;
        ceiling = stand.postCeiling(chats, kQueued);
    }
    state.counters["msgs_per_s"] = perSecond;
    state.counters["first_post_ms"] = firstPostMs;
    state.counters["first_sent_ms"] = firstSentMs;
    state.counters["ceiling_per_s"] = ceiling;
    state.counters["ratio"] = perSecond / ceiling;
}

} // namespace

BENCHMARK(flushQueuedTexts)->Arg(1)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

CORVESSA_QT_BENCHMARK_MAIN();
