#pragma once

#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/calls/call_manager.h"
#include "features/calls/call_repository.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_control.h"
#include "stand_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

// The calls of Ada (user 1) as the program makes them: the container's call manager and
// repository over the real REST client and realtime link, against a fresh stand-in whose call
// world plays the other side, on a virtual clock. Records every state the manager emits and
// every text it has for the user.
struct CallsFixture {
    static constexpr qint64 kMe = 1;
    static constexpr qint64 kPeer = 3; // Chidi
    static constexpr qint64 kOther = 2; // Ben

    CallsFixture()
    {
        sandbox.install(container);
        sandbox.clock().setNow(QDateTime::currentDateTime());
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        env.loadFromText(server.envFileText());
        network.setCurrent({ConnectionKind::Wifi});
        container.overrideWithValue(connectivitySourceProvider, network);
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) { return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets()); });
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(kMe)));
        sandbox.prefs().setString(SessionKeys::userPhone, server.world().userById(kMe)->phone);
        sandbox.prefs().setInt(SessionKeys::userId, kMe);
        CallManager &calls = manager();
        QObject::connect(&calls, &CallManager::stateChanged, &calls, [this](CallState state) { states.append(callStateText(state)); });
        calls.onMessage.set(this, [this](const QString &text) { messages.append(text); });
        calls.onTimeout.set(this, [this] { ++timeouts; });
        calls.onParticipantLeft.set(this, [this](qint64 user) { participantsLeft.append(user); });
    }

    ~CallsFixture()
    {
        QTest::qWait(50); // requests started without waiting end before the client goes
        await(container.read(pusherServiceProvider).disconnect());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CallManager &manager() { return container.read(callManagerProvider); }
    CallRepository &repository() { return container.read(callRepositoryProvider); }
    StandRealtime &realtime() { return StandRealtime::of(server); }
    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path) { return server.requestsTo(method, QStringLiteral("/api/v1") + path); }
    QString control(const QString &words) { return StandControlCommand::runWords(server, words.split(u' ')).text; }

    // Places a voice call to Chidi through the stand-in and waits until the manager listens on
    // its call channel; returns the session id.
    qint64 placeCall()
    {
        await(manager().startCall(QStringLiteral("voice"), kPeer));
        if (!QTest::qWaitFor([this] { return realtime().subscriberCount(callChannel()) == 1; }))
            qWarning("the call channel was never subscribed");
        return manager().currentSession()->id;
    }
    // Pushes a "CallSignal" on Ada's call channel, its payload as JSON text, then a marker and
    // waits for the marker: frames arrive in order and a signal is handled at once, so once the
    // marker is heard the signal before it has been handled.
    void signal(const QJsonObject &payload)
    {
        realtime().push(callChannel(), QStringLiteral("CallSignal"), QJsonObject{{"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}});
        marker();
    }
    void marker()
    {
        bool heard = false;
        manager().onSignalPayload.set(this, [&heard](const QJsonObject &payload) { heard = heard || payload.value("action").toString() == u"marker"; });
        realtime().push(callChannel(), QStringLiteral("CallSignal"), QJsonObject{{"payload", QJsonObject{{"action", "marker"}}}});
        QTRY_VERIFY(heard);
        manager().onSignalPayload.clearIfOwnedBy(this);
    }
    [[nodiscard]] static QString callChannel() { return QStringLiteral("private-call.%1").arg(kMe); }

    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    FakeConnectivitySource network;
    ProviderContainer container;
    QStringList states;
    QStringList messages;
    int timeouts = 0;
    QList<qint64> participantsLeft;
};
