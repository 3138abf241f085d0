#pragma once

#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"
#include "core/secure/in_memory_secure_store.h"
#include "data/chat_session.h"
#include "data/draft_post.h"
#include "data/chats/chat_read_marks.h"
#include "data/chats/chat_repository.h"
#include "services/video_compression_service.h"

#include <QDir>

#include <functional>
#include <memory>

// A signed-in account with no screen: the REST client with the account's token, its database
// file in `directory` (named by its phone, as the program names it), the chat repository and the
// chat session whose sender posts through them. What the crash test's client and the outbox
// bench run; the sender is started by the caller.
struct HeadlessAccount {
    struct Options {
        QString apiBaseUrl;
        QString token;
        QString phone;
        qint64 userId = 0;
        QString directory;
        // Whether the device has a network; none: always.
        std::function<bool()> isOnline = {};
        // Called as each post leaves (the bench times the first one).
        std::function<void()> posting = {};
    };

    explicit HeadlessAccount(const Options &options)
        : prefs(QDir(options.directory).filePath(QStringLiteral("preferences.json")))
    {
        const std::function<bool()> online = options.isOnline ? options.isOnline : [] { return true; };
        prefs.setString(QStringLiteral("user_phone"), options.phone);
        env.loadFromText(QStringLiteral("API_BASE_URL=") + options.apiBaseUrl);
        QCoro::waitFor(secrets.write(QStringLiteral("auth_token"), options.token));
        api = std::make_unique<ApiService>(env, clock, secrets);
        database = std::make_unique<AppDatabase>(prefs, options.directory);
        storage = std::make_unique<LocalStorageService>(*database, clock);
        video = std::make_unique<VideoCompressionService>(QStringList(), clock);
        repository = std::make_unique<ChatRepository>(*api, *storage, *video, actions, readMarks, online, StorageUrlResolver());
        ChatRepository *chats = repository.get();
        ChatSession::Hooks hooks;
        hooks.clock = &clock;
        hooks.sending = {.post =
                             [chats, posting = options.posting](ChatRef chat, Draft draft, QString clientUuid) {
                                 if (posting)
                                     posting();
                                 return DraftPost::post(*chats, chat, std::move(draft), std::move(clientUuid));
                             },
                         .isOnline = online,
                         .find = [chats](ChatRef chat, QString clientUuid) { return DraftPost::find(*chats, chat, std::move(clientUuid)); }};
        session = std::make_unique<ChatSession>(*storage, options.userId, std::move(hooks));
    }

    [[nodiscard]] ChatSender &sender() { return session->sender(); }

    Preferences prefs;
    EnvConfig env;
    InMemorySecureStore secrets;
    SystemClock clock;
    UsageActions actions;
    ChatReadMarks readMarks{clock};
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<LocalStorageService> storage;
    std::unique_ptr<VideoCompressionService> video;
    std::unique_ptr<ChatRepository> repository;
    std::unique_ptr<ChatSession> session;
};
