// A machine with no camera and no sound system, its configuration naming stand-ins for both
// (FAKE_CAMERA, FAKE_MICROPHONE), signed in as Ada on a stand-in: the program's own lobby and host
// page, wired as the program wires them, take it live and end the live again.
#pragma once

#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "core/session/session_keys.h"
#include "features/live/ui/broadcast_streaming_screen.h"
#include "features/live/ui/live_broadcast_screen.h"
#include "platform/share/fake_share_service.h"
#include "realtime/pusher_service.h"
#include "shell/live_deps.h"
#include "stand_server.h"
#include "test_support.h"
#include "utils/share_service_provider.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

struct StandInLiveHost {
    TestSandbox sandbox;
    StandServer stand;
    ProviderContainer c;
    QWidget window;
    LiveBroadcastScreen *lobby = nullptr;
    QPointer<BroadcastStreamingScreen> host;

    StandInLiveHost(const StandOptions &options, const QColor &camera)
        : stand(options)
    {
        if (stand.start() <= 0)
            qWarning("the stand-in did not start");
        sandbox.env().loadFromText(stand.envFileText() + QStringLiteral("FAKE_CAMERA=%1\nFAKE_MICROPHONE=granted\n").arg(camera.name()));
        await(sandbox.secrets().write(SessionKeys::authToken, stand.world().issueToken(1)));
        SnackbarHelper::setClock(&sandbox.clock());
        sandbox.install(c);
        c.overrideWith(shareServiceProvider, [](ProviderContainer &) -> std::unique_ptr<ShareService> { return std::make_unique<FakeShareService>(); });
        window.resize(960, 700);
        lobby = new LiveBroadcastScreen(liveBroadcastScreenDeps(c), false, &window);
        lobby->resize(window.size());
        window.show();
    }
    ~StandInLiveHost()
    {
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
        await(c.read(pusherServiceProvider).disconnect());
    }

    // Go Live from the empty lobby, through the count-down, with no "Failed to start broadcast: …"
    // on the way; the live's id, or 0.
    qint64 goLive()
    {
        if (!QTest::qWaitFor([this] { return lobby->view() == LiveBroadcastScreen::View::empty && c.read(currentUserProvider).value().hasValue(); }))
            return 0;
        lobby->goLiveButton()->click();
        if (!QTest::qWaitFor([this] { return window.findChild<BroadcastStreamingScreen *>() || SnackbarHelper::activeToast(); }) || SnackbarHelper::activeToast())
            return 0;
        host = window.findChild<BroadcastStreamingScreen *>();
        if (!QTest::qWaitFor([this] { return host->stage() == BroadcastStreamingScreen::Stage::countingDown; }, kSettleMs))
            return 0;
        sandbox.clock().advance(3000);
        return host->stage() == BroadcastStreamingScreen::Stage::live ? host->broadcastId() : 0;
    }
    // The host's End, confirmed: the host page closes and the service holds the live as ended.
    bool endLive(qint64 id)
    {
        host->onEndPressed();
        if (!QTest::qWaitFor([this] { return buttonIn(&window, QStringLiteral("End now")) != nullptr; }))
            return false;
        buttonIn(&window, QStringLiteral("End now"))->click();
        return QTest::qWaitFor([this] { return !host || host->isClosed(); }) && stand.world().live.broadcasts.value(id).status == u"ended";
    }
};
