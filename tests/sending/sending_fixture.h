#pragma once

#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "data/chat_session.h"
#include "data/draft_post.h"
#include "data/chats/chat_read_marks.h"
#include "data/chats/chat_repository.h"
#include "services/video_compression_service.h"
#include "stand_server.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <memory>

// A stand-in service, a client signed in to it, the signed-in account's local store and a chat
// repository over them. The encoder is the system's ffmpeg when installed.
struct SendingFixture {
    SendingFixture()
    {
        server.start();
        env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        sandbox.prefs().setString(QStringLiteral("user_phone"), QStringLiteral("+15550001"));
        api = std::make_unique<ApiService>(env, sandbox.clock(), sandbox.secrets());
        token = server.world().issueToken(server.world().users().first().id);
        await(sandbox.secrets().write(QStringLiteral("auth_token"), token));
        database = std::make_unique<AppDatabase>(sandbox.prefs(), sandbox.path(QStringLiteral("db")));
        storage = std::make_unique<LocalStorageService>(*database, sandbox.clock());
        video = std::make_unique<VideoCompressionService>(VideoCompressionService::defaultEncoderCandidates(), sandbox.clock());
        repository = std::make_unique<ChatRepository>(*api, *storage, *video, actions, readMarks, [] { return true; }, StorageUrlResolver());
    }

    // Writes `size` bytes to a file of the sandbox and gives its path.
    [[nodiscard]] QString file(const QString &name, qint64 size = 64) const
    {
        const QString path = sandbox.path(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        out.write(QByteArray(size, 'z'));
        return path;
    }

    // A chat session of the signed-in account, as the program makes one at sign-in: its sender
    // posts through this fixture's repository; `online` says whether there is a network.
    [[nodiscard]] std::unique_ptr<ChatSession> session(std::function<bool()> online = [] { return true; })
    {
        ChatSession::Hooks hooks;
        hooks.clock = &sandbox.clock();
        hooks.sending = {.post = [this](ChatRef chat, Draft draft, QString clientUuid) {
                             return DraftPost::post(*repository, chat, std::move(draft), std::move(clientUuid));
                         },
                         .isOnline = std::move(online)};
        return std::make_unique<ChatSession>(*storage, server.world().users().first().id, std::move(hooks));
    }

    // Makes every upload sign another user in (phone "+15550002", a token of the stand's second
    // user) while it is being answered, as an account switch during a long upload would.
    void switchAccountDuringUploads()
    {
        const QString otherToken = server.world().issueToken(server.world().users().at(1).id);
        server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"), [this, otherToken](const StandRequest &) {
            sandbox.prefs().setString(QStringLiteral("user_phone"), QStringLiteral("+15550002"));
            await(sandbox.secrets().write(QStringLiteral("auth_token"), otherToken));
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 77}}}}, 201);
        });
    }

    // Waits until nothing is under way: no request, no answer held back by the stand-in, and
    // nothing `chats` (when given) could send or store now. After it, what has not gone out will
    // not go without a new cause.
    void waitSettled(ChatSession *chats = nullptr)
    {
        QTRY_VERIFY_WITH_TIMEOUT(api->isSettled() && server.isIdle() && (!chats || chats->isSettled()), kSettleMs);
    }

    [[nodiscard]] QList<StandRequest> posts(const QString &path) const
    {
        return const_cast<StandServer &>(server).requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1") + path);
    }

    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    QString token;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<LocalStorageService> storage;
    std::unique_ptr<VideoCompressionService> video;
    UsageActions actions;
    ChatReadMarks readMarks{sandbox.clock()};
    std::unique_ptr<ChatRepository> repository;
};

// The text of the CorvessaException `task` ends with; empty when it succeeds.
template <typename T>
QString failureText(QCoro::Task<T> task)
{
    auto run = [](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (const CorvessaException &e) {
            co_return e.message();
        }
        co_return QString();
    };
    return await(run(std::move(task)));
}
