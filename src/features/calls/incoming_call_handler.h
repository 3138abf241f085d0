#pragma once

#include "core/providers/provider_container.h"
#include "features/calls/call_data.h"
#include "utils/storage_url.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

#include <functional>

class Clock;

// Brings up the ring or call screen for a pending call. The calls feature initialises it after
// every sign-in with the resume check and the incoming-call flow (the ring screen for an invite,
// the end of a ring for a cancel); before that, and after `reset` (sign-out), resuming, tapped
// call toasts and call signals do nothing.
class IncomingCallHandler : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kResumeIntervalMs = 3'000;
    using ResumeCheck = std::function<QCoro::Task<>()>;
    // Takes a call invite (see call_invites.h), or another call signal's payload.
    using InviteFlow = std::function<QCoro::Task<>(QVariantMap invite)>;

    // `urls` resolves the caller's avatar address in a tapped call toast.
    IncomingCallHandler(const Clock &clock, StorageUrlResolver urls) : _clock(clock), _urls(urls) {}

    // `onTappedInvite` takes the invites of tapped toasts (which may name a call long over);
    // without it they go to `onInvite`.
    void initialize(ResumeCheck onResumed, InviteFlow onInvite = {}, InviteFlow onTappedInvite = {})
    {
        _onResumed = std::move(onResumed);
        _onInvite = std::move(onInvite);
        _onTappedInvite = std::move(onTappedInvite);
        _initialized = true;
    }
    // Sign-out: the roads are dropped until the next `initialize`.
    void reset()
    {
        _onResumed = {};
        _onInvite = {};
        _onTappedInvite = {};
        _initialized = false;
        _lastResumeMs.reset();
        _lastCallMessageInvite.reset();
    }
    // At most once per 3 s, and only once initialised.
    [[nodiscard]] QCoro::Task<> handleAppResumed();
    // A tapped call toast (its payload and the tap's members, keys as text): the invite it
    // names goes through the incoming-call flow. Nothing without a session id ("session_id",
    // else "call_id").
    [[nodiscard]] QCoro::Task<> handleNotificationTap(QVariantMap tapped);

    // A "CallSignal" that came on an open conversation's channel: its payload (a map or JSON text
    // of one) with the conversation id goes through the incoming-call flow (an invite rings, a
    // cancel ends the ring). Nothing before the flow is installed.
    [[nodiscard]] QCoro::Task<> handleIncomingCallFromConversation(QJsonObject eventData, qint64 conversationId);

    // A chat message that carries a call: when its status can still be joined ("calling",
    // "ongoing"), it has a session id and the caller ("caller_id", else the sender's "id") is not
    // `currentUserId`, the invite it stands for goes through the incoming-call flow (once that is
    // installed) and is kept as the last one seen.
    void handleInviteFromCallMessage(const QJsonObject &callData, std::optional<qint64> conversationId, std::optional<qint64> groupId,
                                     const std::optional<QJsonObject> &sender, std::optional<qint64> currentUserId);
    [[nodiscard]] const std::optional<QVariantMap> &lastCallMessageInvite() const { return _lastCallMessageInvite; }

private:
    const Clock &_clock;
    StorageUrlResolver _urls;
    bool _initialized = false;
    std::optional<qint64> _lastResumeMs;
    ResumeCheck _onResumed;
    InviteFlow _onInvite;
    InviteFlow _onTappedInvite;
    std::optional<QVariantMap> _lastCallMessageInvite;
};

extern const Provider<IncomingCallHandler> incomingCallHandlerProvider;
