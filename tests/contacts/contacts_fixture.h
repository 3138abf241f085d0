#pragma once

#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/session/session_keys.h"
#include "features/contacts/contacts_repository.h"
#include "stand_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// The stand-in and the program's real REST client and contacts repository, signed in as Ada
// (user 1). Members go in reverse order of need: the repository before the client, the client
// before the stand, the stand before the sandbox.
struct ContactsFixture {
    static constexpr qint64 kMe = 1;
    static constexpr qint64 kBen = 2;
    static constexpr qint64 kChidi = 3;

    // `seeded` entries in Ada's directory before the first look.
    explicit ContactsFixture(int seeded = StandContactDirectory::kSeeded)
    {
        server.world().contactDirectory.seeded = seeded;
        server.start();
        env.loadFromText(server.envFileText());
        api = std::make_unique<ApiService>(env, sandbox.clock(), sandbox.secrets());
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(kMe)));
        contacts = std::make_unique<ContactsRepository>(*api, StorageUrlResolver(env));
    }

    ~ContactsFixture()
    {
        contacts.reset();
        api.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path) const
    {
        return server.requestsTo(method, QStringLiteral("/api/v1") + path);
    }
    // Answers GET /contacts with `body`, whatever is asked.
    void answerContacts(const QJsonValue &body)
    {
        server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/contacts"),
                             [body](const StandRequest &) { return StandResponse::json(body); });
    }

    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<ContactsRepository> contacts;
};
