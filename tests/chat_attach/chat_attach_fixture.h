/*
 * Sets up a signed-in world for the attachment tests and takes it down again. The constructor
 * starts the server before it reads the env text, and fills env before the image loader is made
 * from it. Tests then work on the public members directly.
 */
#pragma once

#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/media/image_loader.h"
#include "core/media/media_origin_policy.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "stand_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>

// The stand-in's world and the program's real REST client read through one provider container,
// signed in as Ada (user 1), with a picture loader and a 1280 × 720 window to open dialogs over.
struct ChatAttachFixture {
    static constexpr qint64 kMe = 1;

    explicit ChatAttachFixture(bool dark = false)
    {
        sandbox.install(container);
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        env.loadFromText(server.envFileText());
        images = std::make_unique<ImageLoader>(MediaOriginPolicy::fromConfig(env));
        // The lambda keeps this, so the fixture must stay at one address for as long as the
        // container may call it.
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets());
        });
        // The token and the user id stored next must name the same user.
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(kMe)));
        sandbox.prefs().setInt(SessionKeys::userId, kMe);
        setDark(dark);
        window.resize(1280, 720);
        window.show();
    }

    ~ChatAttachFixture()
    {
        // Lets pending work run for 50 ms, then carries out deferred deletions while the members
        // still exist.
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void setDark(bool dark)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0xFF0B141A) : QColor(0xFFF0F2F5));
        palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
    }

    // The path comes without the prefix: "/chats" looks for "/api/v1/chats".
    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path)
    {
        return server.requestsTo(method, QStringLiteral("/api/v1") + path);
    }

    // Members are destroyed from the bottom up, so the window and the loader go before the
    // container, and the sandbox goes last.
    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    ProviderContainer container;
    std::unique_ptr<ImageLoader> images; // trusts the stand-in's origin, as the program trusts its service
    QWidget window;
};
