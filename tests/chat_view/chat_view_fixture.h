#pragma once

#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "data/chat_session.h"
#include "data/chats/chat_repository.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_server.h"
#include "stand_waits.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// The whole road of an open chat: the stand-in's world, the program's real REST client and
// realtime link, the account's SQLite file, the chat view's collaborators as the shell builds
// them (a test puts its fakes in `deps()` before opening), and the chat view in a 1280 × 720
// window. Signed in as Ada (user 1).
struct ChatViewFixture {
    static constexpr qint64 kMe = 1;
    // Chidi (user 3), the peer of the one-to-one chat the tests open.
    static constexpr qint64 kPeer = 3;

    ChatViewFixture()
    {
        sandbox.install(container);
        // Virtual time starts at the real time: the stand-in stamps what it stores with it.
        sandbox.clock().setNow(QDateTime::currentDateTime());
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        env.loadFromText(server.envFileText());
        network.setCurrent({ConnectionKind::Wifi});
        container.overrideWithValue(connectivitySourceProvider, network);
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets());
        });
        container.overrideWith(appDatabaseProvider, [this](ProviderContainer &) { return std::make_unique<AppDatabase>(sandbox.prefs(), sandbox.path("db")); });
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(kMe)));
        sandbox.prefs().setString(SessionKeys::userPhone, server.world().userById(kMe)->phone);
        sandbox.prefs().setInt(SessionKeys::userId, kMe);
        window.resize(1280, 720);
    }

    ~ChatViewFixture()
    {
        delete view;
        // Requests still on their way (a typing flag taken back) end before the client goes.
        settled();
        await(container.read(pusherServiceProvider).disconnect());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A conversation of Ada's with `peer` holding nothing yet.
    StandChatWorld::Chat &emptyConversation(qint64 peer)
    {
        StandChatWorld::Chat &chat = server.world().chats().conversationBetween(kMe, peer);
        chat.messages.clear();
        return chat;
    }

    // `peerName` stands for the name the chat list knew (a placeholder such as "DM #12").
    ChatView &open(const StandChatWorld::Chat &chat, qint64 peer, std::optional<qint64> scrollTo = std::nullopt,
                   std::optional<QString> peerName = std::nullopt)
    {
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(chat.id);
        User other;
        other.id = peer;
        other.name = peerName.value_or(server.world().userById(peer)->name);
        other.phone = server.world().userById(peer)->phone;
        inputs.title = other.name;
        inputs.otherUser = other;
        inputs.scrollToMessageId = scrollTo;
        view = new ChatView(deps(), inputs, &window);
        view->resize(window.size());
        window.show();
        return *view;
    }

    // The served messages as the chat's cache holds them after an earlier visit.
    void cache(const StandChatWorld::Chat &chat, int newest)
    {
        QList<Message> messages;
        for (qsizetype i = qMax<qsizetype>(0, chat.messages.size() - newest); i < chat.messages.size(); ++i)
            messages.append(Message::fromJson(server.world().chats().messageJson(chat, chat.messages[i], kMe), StorageUrlResolver()));
        await(container.read(localStorageServiceProvider).saveMessages(ChatRef::conversation(chat.id), messages));
    }

    // The view's collaborators, the program's until a test replaces one; views opened later
    // take them as they are then.
    [[nodiscard]] ChatViewDeps &deps()
    {
        if (!_deps)
            _deps = container.read(chatViewDepsProvider);
        return *_deps;
    }

    [[nodiscard]] StandRealtime &realtime() { return StandRealtime::of(server); }
    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path) { return server.requestsTo(method, QStringLiteral("/api/v1") + path); }
    // Waits until nothing is under way: no request, no answer the stand-in holds back, nothing
    // the realtime link waits for, and nothing the chat session could send or store now.
    void settled()
    {
        // What the last step posted (a zero timer's change feed, a queued load) starts first.
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(server.isIdle() && container.read(apiServiceProvider).isSettled()
                                     && (!container.exists(pusherServiceProvider) || container.read(pusherServiceProvider).isSettled())
                                     && (!container.exists(chatSessionProvider) || container.read(chatSessionProvider).isSettled()),
                                 kSettleMs);
    }
    // The same, once every frame the stand-in pushed so far was handled: after it, what has not
    // happened will not happen without a new cause.
    void quiet()
    {
        realtimeFence(realtime());
        settled();
    }
    // Waits until the view listens on its conversation's channel.
    void waitForChannel(qint64 conversationId)
    {
        QTRY_COMPARE(realtime().subscriberCount(QStringLiteral("private-conversation.%1").arg(conversationId)), 1);
    }

    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    FakeConnectivitySource network;
    ProviderContainer container;
    QWidget window;
    ChatView *view = nullptr;

private:
    std::optional<ChatViewDeps> _deps;
};
