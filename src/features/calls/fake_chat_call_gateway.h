#pragma once

#include "core/async/exceptions.h"
#include "features/calls/chat_call_gateway.h"

#include <QHash>
#include <QList>


// Records every join and status request; statuses come from a table (a session missing from it
// fails like an unreachable service), a join fails with `joinFailure` when it is set.
class FakeChatCallGateway final : public ChatCallGateway {
public:
    struct Join {
        QString callLink;
        CallCard call;
    };

    QCoro::Task<> joinCallFromChatLink(QString callLink, CallCard call) override
    {
        joins.append({callLink, call});
        if (joinFailure)
            throw CorvessaException(*joinFailure);
        co_return;
    }

    QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId) override
    {
        statusRequests.append(sessionId);
        if (!statuses.contains(sessionId))
            throw CorvessaException(QStringLiteral("Failed to fetch call status: unreachable"));
        co_return statuses.value(sessionId);
    }

    QCoro::Task<> startCall(QString type, std::optional<qint64>, std::optional<qint64> conversationId, std::optional<qint64>) override
    {
        starts.append({type, conversationId});
        if (startFailure)
            std::rethrow_exception(startFailure);
        if (startedSessionId)
            session = CallSession{.id = *startedSessionId, .status = QStringLiteral("pending")};
        co_return;
    }
    std::optional<CallSession> currentSession() const override { return session; }
    bool userIsBusyInCall() const override { return busy; }
    QCoro::Task<> reconcileLocalCallStateWithServer() override
    {
        ++reconciles;
        if (busyEndsOnReconcile)
            busy = false;
        co_return;
    }
    QCoro::Task<LiveKitTokenResult> fetchRoomToken(QString roomName) override
    {
        tokenRooms.append(roomName);
        if (tokenFailure)
            throw CorvessaException(*tokenFailure);
        co_return LiveKitTokenResult{QStringLiteral("ws://media.test"), QStringLiteral("token-") + roomName};
    }
    QCoro::Task<> pushLiveKitCallScreenOnRoot(OutgoingCallScreen screen) override
    {
        screens.append(screen);
        if (screenFailure)
            throw CorvessaException(*screenFailure);
        co_return;
    }
    QCoro::Task<> endCurrentCall() override
    {
        ++ends;
        session.reset();
        busy = false;
        co_return;
    }

    QList<Join> joins;
    // Calls started (type, conversation id); the session each start leaves, none to leave none.
    QList<std::pair<QString, std::optional<qint64>>> starts;
    std::optional<qint64> startedSessionId = 701;
    std::exception_ptr startFailure;
    std::optional<CallSession> session;
    bool busy = false;
    bool busyEndsOnReconcile = false; // the service reports the local call over
    int reconciles = 0;
    QStringList tokenRooms;
    std::optional<QString> tokenFailure;
    QList<OutgoingCallScreen> screens;
    std::optional<QString> screenFailure; // the in-call screen fails to open with it
    int ends = 0;
    QList<qint64> statusRequests;
    QHash<qint64, std::optional<QString>> statuses;
    std::optional<QString> joinFailure;
};
