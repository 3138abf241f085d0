#pragma once

#include "app/router/app_routes.h"
#include "calls_fixture.h"
#include "features/calls/call_repository.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/live_kit_call_service.h"
#include "features/calls/ui/call_navigation.h"
#include "features/calls/ui/live_kit_call_screen.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/microphone/fake_microphone_permission.h"
#include "widgets/desktop_microphone_permission.h"
#include "widgets/navigator_surface.h"

#include <QWidget>

// Ada's calls as the program wires them (the container's gateway, screen navigator and media
// room factory), with a shown window as the root navigator's and the fake media hub standing for
// the media server.
struct CallScreensFixture : CallsFixture {
    explicit CallScreensFixture(MicrophonePermissionStatus microphoneStatus = MicrophonePermissionStatus::granted) : microphone(microphoneStatus)
    {
        container.overrideWithValue(fakeMediaHubProvider, hub);
        container.overrideWithValue(microphonePermissionProvider, microphone);
        window.resize(960, 640);
        window.show();
        rootNavigatorKey().host = &window;
    }
    ~CallScreensFixture()
    {
        // The room of a minimised call lives in the holder, which outlives the hub: it goes first.
        if (holder().activeCall())
            await(holder().endCall());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rootNavigatorKey().host = nullptr;
    }

    ChatCallGateway &gateway() { return container.read(chatCallGatewayProvider); }
    LiveKitCallService &holder() { return container.read(liveKitCallServiceProvider); }
    [[nodiscard]] LiveKitCallScreen *screen() const { return qobject_cast<LiveKitCallScreen *>(RootNavigator::top(&window)); }

    // Places a call to Chidi from his chat as the chat view does (Ada named `myName` in the
    // room), opens its screen and waits until its room is connected; answers the room's name.
    QString callFromChat(bool video = false, std::optional<qint64> groupId = std::nullopt, const QString &myName = QStringLiteral("Ada"))
    {
        const QString room = openCallFromChat(video, groupId, myName);
        if (!QTest::qWaitFor([this] { return screen() && screen()->room() && screen()->room()->state() == MediaRoomState::Connected && holder().activeCall(); }))
            qWarning("the call screen never connected");
        return room;
    }
    // The same up to the screen's opening, without waiting for its room.
    QString openCallFromChat(bool video = false, std::optional<qint64> groupId = std::nullopt, const QString &myName = QStringLiteral("Ada"))
    {
        qint64 session = 0;
        if (groupId) {
            await(manager().startCall(video ? QStringLiteral("video") : QStringLiteral("voice"), std::nullopt, std::nullopt, groupId));
            session = manager().currentSession()->id;
        } else {
            session = placeCall();
        }
        const QString room = QStringLiteral("call_%1").arg(session);
        const LiveKitTokenResult credentials = await(container.read(liveKitTokenServiceProvider).fetchToken(myName, room));
        await(gateway().pushLiveKitCallScreenOnRoot(OutgoingCallScreen{.sessionId = session,
                                                                       .peerAvatarUrl = std::nullopt,
                                                                       .peerName = groupId ? QStringLiteral("Weekend Hikers") : QStringLiteral("Chidi Test"),
                                                                       .roomName = room,
                                                                       .token = credentials.token,
                                                                       .serverUrl = credentials.url,
                                                                       .isVideo = video,
                                                                       .conversationId = groupId ? std::nullopt : std::optional<qint64>(11),
                                                                       .groupId = groupId}));
        return room;
    }

    // Chidi answers the call in `room` and joins its media, named `roomName` there.
    void peerAnswers(const QString &room, const QString &roomName = QStringLiteral("Chidi Test"))
    {
        control(QStringLiteral("answer"));
        (void)QTest::qWaitFor([this] { return manager().state() == CallState::Connecting; }, 2000);
        hub.join(room, QStringLiteral("3"), roomName);
    }

    FakeMediaHub hub;
    FakeMicrophonePermission microphone;
    QWidget window;
};
