#pragma once

#include "core/async/after_pending_events.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <deque>

class AccountScope;
class ApiService;

// Tells the service which messages from others reached this device, so that their senders see
// them delivered: each message id once while the program runs (the last 500 remembered; a
// failed report is forgotten so that it can be sent again). The caller never waits and nothing
// fails to it. The memory belongs to the signed-in account and is emptied at an account change.
// UI thread only; the REST client must outlive the service.
class DeliveryConfirmationService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMemory = 500;

    explicit DeliveryConfirmationService(ApiService &api, AccountScope *scope = nullptr);

    // POST /messages/<id>/delivered, unless the id is 0 or less or was reported already. The
    // request starts once the events already posted are handled: behind the frame that shows
    // the message, which matters more to the reader than the tick to its sender.
    void reportDelivered(qint64 messageId);

    [[nodiscard]] ApiService &api() const { return _api; }
    [[nodiscard]] bool remembers(qint64 messageId) const;

private:
    QCoro::Task<> send(qint64 messageId);
    void sendUnsent();

    ApiService &_api;
    std::deque<qint64> _reported; // oldest first
    QList<qint64> _unsent;
    AfterPendingEvents _sendUnsent{[this] { sendUnsent(); }};
};

extern const Provider<DeliveryConfirmationService> deliveryConfirmationServiceProvider;
