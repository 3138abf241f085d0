#pragma once

#include "core/async/exceptions.h"
#include "core/providers/provider_container.h"
#include "data/calls/chat_call_gateway.h"
#include "features/calls/call_records.h"
#include "utils/storage_url.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ApiService;
class Clock;
class Preferences;
class SecureStore;
class UsageActions;

// A join by code that failed, with the one text the user sees.
class CallJoinException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// The phone number placing a call requires: the preference "user_phone", else the service's own
// profile (GET /me, at most 8 s), stored when found. The stored number is the signed-in account's
// (sign-in writes it, every change of account removes it), and a number fetched while the account
// changed underneath is not stored for the next one.
namespace CurrentUserPhone {
[[nodiscard]] QCoro::Task<QString> resolve(ApiService &api, Preferences &prefs);
// Throws CallStartException "Add a phone number to your Corvessa account before placing calls."
// when resolve() finds none.
[[nodiscard]] QCoro::Task<> requireCallerPhoneOnFile(ApiService &api, Preferences &prefs);
} // namespace CurrentUserPhone

// The call endpoints of the REST API, their answers and their HTTP statuses turned into results
// and typed failures. Texts that begin with "Failed to " wrap the cause; the CallStartException and
// CallJoinException texts are shown to the user as they are. UI thread; `api`, `prefs`, `clock`,
// `secrets` and `usage` must outlive it.
class CallRepository {
public:
    CallRepository(ApiService &api, Preferences &prefs, Clock &clock, SecureStore &secrets, UsageActions &usage, StorageUrlResolver urls)
        : _api(api), _prefs(prefs), _clock(clock), _secrets(secrets), _usage(usage), _urls(urls)
    {
    }
    // Tries still waiting (accepting a call) stop where they are.
    ~CallRepository() { *_alive = false; }
    CallRepository(const CallRepository &) = delete;
    CallRepository &operator=(const CallRepository &) = delete;

    // Waits of acceptIncomingCallSession before each attempt (6.6 s in all).
    static constexpr std::array<int, 5> kAcceptWaitsMs{0, 400, 900, 1800, 3500};

    // The phone guard, then POST /calls/start {type, callee_id, group_id, conversation_id}: the
    // answer body. A "success" answer is reported as the usage action "call_started" of "calls"
    // {type, session_id when given}. 409 or a body saying "busy" → CallStartException "User is
    // busy on another call. Try again later."; 422 with code caller_/callee_phone_required → its
    // message, else "A phone number is required to place this call."; anything else "Failed to
    // start call: …".
    [[nodiscard]] QCoro::Task<QJsonObject> startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId,
                                                     std::optional<qint64> groupId);
    // POST /calls/{id}/signal {payload: the JSON text}. Throws "Failed to send signal: …".
    [[nodiscard]] QCoro::Task<> sendSignal(qint64 sessionId, QString payloadJson);
    // POST /calls/{id}/end, with {reason} only when the reason is not empty. "Failed to end call: …".
    [[nodiscard]] QCoro::Task<> endCall(qint64 sessionId, QString reason = {});
    // POST /calls/{id}/decline; the service's 422 for a group call counts as done.
    [[nodiscard]] QCoro::Task<> declineCall(qint64 sessionId);
    // POST /calls/{id}/leave. "Failed to leave call: …".
    [[nodiscard]] QCoro::Task<> leaveCall(qint64 sessionId);
    // GET /calls/{id}/status: its `call_status` (else `status`); 404 and 410 give "ended". Other
    // failures are thrown.
    [[nodiscard]] QCoro::Task<std::optional<QString>> requestCallSessionStatus(qint64 sessionId);
    // The same, never throwing: a failure gives none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId);
    // GET /calls/pending-invite: the answer; any failure gives {status: "error", invite: null}.
    [[nodiscard]] QCoro::Task<QJsonObject> getPendingInvite();
    // POST /calls/{id}/join-call with this installation's ids, tried five times (kAcceptWaitsMs);
    // never throws, failures are logged.
    [[nodiscard]] QCoro::Task<> acceptIncomingCallSession(qint64 sessionId);
    // GET /calls/join/{code}, the code percent-encoded as one path segment. Throws
    // CallJoinException with the user's text; an empty code sends nothing.
    [[nodiscard]] QCoro::Task<QJsonObject> joinCall(QString code);
    // GET /calls: the rows of `data`; an unreadable row is skipped with one log line. A failed
    // request throws "Failed to load call logs: …".
    [[nodiscard]] QCoro::Task<QList<CallLog>> getCallLogs();
    // POST /calls/{id}/rate. "Failed to submit call rating: …".
    struct Rating {
        int rating = 0;
        QStringList issues;
        QString comment;
        QString callType;
        std::optional<qint64> durationSeconds;
        QJsonObject clientMeta;
    };
    [[nodiscard]] QCoro::Task<> submitCallRating(qint64 sessionId, Rating rating);

private:
    ApiService &_api;
    Preferences &_prefs;
    Clock &_clock;
    SecureStore &_secrets;
    UsageActions &_usage;
    StorageUrlResolver _urls;
    // False once the repository is gone: a task that resumes after a wait looks first.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// GET /calls/livekit-token?room=&name=: the media room's address and key. The answer must be a
// map (or one under "data") whose `url` and `token` are texts; every failure passes to the caller.
class LiveKitTokenService {
public:
    explicit LiveKitTokenService(ApiService &api) : _api(api) {}
    [[nodiscard]] QCoro::Task<LiveKitTokenResult> fetchToken(QString displayName, QString roomName);

private:
    ApiService &_api;
};

// The name this user joins a media room under, from their profile's name: trimmed, "User" when
// blank. The other parties show it on this user's tile and in a video-switch request.
[[nodiscard]] QString roomDisplayName(const QString &profileName);

// One ICE server of a media connection.
struct IceServer {
    QStringList urls;
    std::optional<QString> username;
    std::optional<QString> credential;
    friend bool operator==(const IceServer &, const IceServer &) = default;
};
struct RtcConfiguration {
    QList<IceServer> iceServers;
};
// The two public STUN servers every media connection starts with.
[[nodiscard]] QList<IceServer> defaultStunServers();
// GET /calls/config: the default STUN servers, then `config.stun` and `config.turn`, duplicates
// (by their urls) dropped, order kept. Never throws: a failure keeps what was collected.
[[nodiscard]] QCoro::Task<RtcConfiguration> fetchLiveKitRtcConfiguration(ApiService &api);
// The same reading of a /calls/config answer, for callers that hold it already.
[[nodiscard]] RtcConfiguration rtcConfigurationFromAnswer(const QJsonValue &body);

extern const Provider<CallRepository> callRepositoryProvider;
extern const Provider<LiveKitTokenService> liveKitTokenServiceProvider;

// The user's words for a failed media connection (ICE, expired credentials, an unreachable
// server), else the error's own text cut to 160 characters.
[[nodiscard]] QString friendlyLiveKitConnectError(const QString &error);
