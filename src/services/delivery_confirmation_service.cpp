#include "services/delivery_confirmation_service.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"

#include <QDebug>

#include <algorithm>
#include <utility>

DeliveryConfirmationService::DeliveryConfirmationService(ApiService &api, AccountScope *scope) : _api(api)
{
    if (scope)
        scope->addCloser(this, [this]() -> QCoro::Task<> {
            _reported.clear();
            _unsent.clear();
            co_return;
        });
}

bool DeliveryConfirmationService::remembers(qint64 messageId) const
{
    return std::find(_reported.cbegin(), _reported.cend(), messageId) != _reported.cend();
}

void DeliveryConfirmationService::reportDelivered(qint64 messageId)
{
    if (messageId <= 0 || remembers(messageId))
        return;
    // Remembered before the request starts: a second call meanwhile sends nothing.
    _reported.push_back(messageId);
    if (_reported.size() > kMemory)
        _reported.pop_front();
    _unsent.append(messageId);
    _sendUnsent.schedule();
}

void DeliveryConfirmationService::sendUnsent()
{
    for (const qint64 messageId : std::exchange(_unsent, {}))
        launchGuarded(send(messageId), QStringLiteral("Delivery confirmation"));
}

QCoro::Task<> DeliveryConfirmationService::send(qint64 messageId)
{
    QPointer<DeliveryConfirmationService> self(this);
    try {
        co_await _api.markMessageDelivered(messageId);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Delivery confirmation failed: ") + describeException(std::current_exception());
        if (stillAlive(self)) {
            const auto at = std::find(self->_reported.begin(), self->_reported.end(), messageId);
            if (at != self->_reported.end())
                self->_reported.erase(at);
        }
    }
}
