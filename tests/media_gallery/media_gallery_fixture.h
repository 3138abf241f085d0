#pragma once

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/session/session_keys.h"
#include "stand_server.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// A stand-in, a client signed in to it as `user` and a container that reads them; the container
// is the program's one while the fixture lives, so relative file paths resolve under the stand.
struct MediaGalleryFixture {
    explicit MediaGalleryFixture(qint64 user = 1)
    {
        server.start();
        sandbox.env().loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        api = std::make_unique<ApiService>(sandbox.env(), sandbox.clock(), sandbox.secrets());
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(user)));
        sandbox.prefs().setInt(SessionKeys::userId, user);
        sandbox.install(container);
        container.overrideWithValue(apiServiceProvider, *api);
    }

    [[nodiscard]] QString storage(const QString &name) const { return server.origin() + QStringLiteral("/storage/chat/") + name; }
    [[nodiscard]] int mediaRequests(const QString &chatPath)
    {
        return static_cast<int>(server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1") + chatPath + QStringLiteral("/media")).size());
    }

    // A new chat of user 1 (a conversation with a new person, or a group) whose messages carry a
    // photo, a video with a poster, a PDF, a voice note, a link with a preview and a link in a
    // text, in that order.
    StandChatWorld::Chat &sharedMediaChat(bool group)
    {
        StandChatWorld &chats = server.world().chats();
        StandChatWorld::Chat &chat = group ? chats.createGroup(1, QStringLiteral("Media"), QStringLiteral("group"), QString(), {1, 2})
                                           : chats.conversationBetween(1, server.world().addUser(QStringLiteral("0209990001"), QStringLiteral("Esi")).id);
        const auto add = [&](qint64 sender, const QString &body, const QJsonObject &file = {}) -> StandChatWorld::Message & {
            StandChatWorld::Message &m = chats.addMessage(chat, sender, body);
            if (!file.isEmpty())
                m.attachments.append(file);
            return m;
        };
        add(chat.members.last(), QString(), {{"id", 901}, {"url", "/storage/chat/beach.jpg"}, {"mime_type", "image/jpeg"},
                                            {"original_name", "beach.jpg"}, {"type", "image"}});
        add(1, QStringLiteral("Look"), {{"id", 902}, {"url", "/storage/chat/clip.mp4"}, {"mime_type", "video/mp4"},
                                        {"thumbnail_url", "/storage/chat/clip_poster.jpg"}, {"type", "video"}});
        add(chat.members.last(), QString(), {{"id", 903}, {"url", "/storage/chat/report.pdf?sig=1"}, {"mime_type", "application/pdf"},
                                            {"shared_as_document", true}});
        add(chat.members.last(), QString(), {{"id", 904}, {"url", "/storage/chat/voice.ogg"}, {"mime_type", "audio/ogg"}, {"is_voicenote", true}});
        add(1, QStringLiteral("Read https://news.example/a"))
            .extra.insert("link_previews", QJsonArray{QJsonObject{{"url", "https://news.example/a"}, {"title", "A story"}}});
        add(chat.members.last(), QStringLiteral("See https://docs.example/b."));
        add(1, QStringLiteral("No link here"));
        return chat;
    }

    TestSandbox sandbox;
    StandServer server;
    std::unique_ptr<ApiService> api;
    ProviderContainer container;
};
