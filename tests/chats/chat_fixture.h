#pragma once

#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/database_providers.h"
#include "core/providers/core_providers.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/session/session_keys.h"
#include "data/chats/chat_read_marks.h"
#include "data/chats/chat_repository.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "services/video_compression_service.h"
#include "stand_server.h"
#include "test_support.h"

#include <memory>

// A stand-in with its seeded chat world, a client signed in to it as one of its users, that
// account's local store in a real SQLite file and a chat repository over them.
// The method of the reads that the tests count among the stand-in's recorded requests.
inline const QString kGet = QStringLiteral("GET");

struct ChatFixture {
    explicit ChatFixture(qint64 user = 1)
    {
        server.start();
        env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        api = std::make_unique<ApiService>(env, sandbox.clock(), sandbox.secrets());
        signIn(user);
        database = std::make_unique<AppDatabase>(sandbox.prefs(), sandbox.path(QStringLiteral("db")));
        storage = std::make_unique<LocalStorageService>(*database, sandbox.clock());
        repository = makeRepository(true);
    }

    // Stores `user`'s token, phone and id as a sign-in does: the database follows the account.
    void signIn(qint64 user)
    {
        userId = user;
        token = server.world().issueToken(user);
        await(sandbox.secrets().write(SessionKeys::authToken, token));
        sandbox.prefs().setString(SessionKeys::userPhone, server.world().userById(user)->phone);
        sandbox.prefs().setInt(SessionKeys::userId, user);
    }

    [[nodiscard]] std::unique_ptr<ChatRepository> makeRepository(bool online)
    {
        return std::make_unique<ChatRepository>(*api, *storage, video, actions, readMarks, [online] { return online; }, StorageUrlResolver());
    }

    [[nodiscard]] StandChatWorld &chats() { return server.world().chats(); }
    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path) const
    {
        return const_cast<StandServer &>(server).requestsTo(method, QStringLiteral("/api/v1") + path);
    }

    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    qint64 userId = 0;
    QString token;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<LocalStorageService> storage;
    VideoCompressionService video{QStringList{}, sandbox.clock()};
    UsageActions actions;
    ChatReadMarks readMarks{sandbox.clock()};
    std::unique_ptr<ChatRepository> repository;
};

// The chat fixture's services in a provider container, with connectivity the test controls.
struct ChatProvidersFixture : ChatFixture {
    explicit ChatProvidersFixture(qint64 user = 1) : ChatFixture(user)
    {
        sandbox.install(container);
        container.overrideWithValue(apiServiceProvider, *api);
        container.overrideWithValue(localStorageServiceProvider, *storage);
        container.overrideWithValue(videoCompressionServiceProvider, video);
        container.overrideWithValue(usageActionsProvider, actions);
        container.overrideWithValue(chatReadMarksProvider, readMarks);
        container.overrideWithValue(connectivitySourceProvider, connectivity);
    }

    FakeConnectivitySource connectivity;
    ProviderContainer container; // last: it goes first
};
