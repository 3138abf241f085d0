/*
 * Answers location questions through a module whose functions are looked up by name; a null
 * function or source counts as location turned off. source() opens the position source,
 * isEnabled() reports whether that worked, and currentPosition() turns the module's callback into
 * a future it can await. A refusal there sets _refused, which both permission methods read.
 */
#include "platform/location/qt_location_service.h"

#include "core/async/exceptions.h"
#include "modules/location/location_module.h"
#include "platform/modules/program_module.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace {

ProgramModule &locationModule()
{
    // Built on the first call and shared by every service object in the process.
    static ProgramModule module(QStringLiteral("corvessa_location"));
    return module;
}

} // namespace

QtLocationService::QtLocationService(QObject *parent) : LocationService(parent) {}

QObject *QtLocationService::source()
{
    // A failed open leaves _source null, so the next call tries again; a successful one is reused.
    if (!_source) {
        if (auto *open = locationModule().resolve<LocationOpenSource>("corvessa_location_open_source"))
            _source = open(this);
    }
    return _source;
}

QCoro::Task<bool> QtLocationService::isEnabled()
{
    co_return source() != nullptr;
}

QCoro::Task<LocationPermission> QtLocationService::checkPermission()
{
    // Reads as granted until a position request has been refused, without asking the system.
    co_return _refused ? LocationPermission::denied : LocationPermission::granted;
}

QCoro::Task<LocationPermission> QtLocationService::requestPermission()
{
    // GeoClue asks the user when a position is first wanted; there is nothing to ask ahead.
    co_return _refused ? LocationPermission::denied : LocationPermission::granted;
}

QCoro::Task<GeoPosition> QtLocationService::currentPosition()
{
    // This object may be destroyed during the await below, so the guard is checked before _refused
    // is touched.
    QPointer<QtLocationService> self(this);
    QObject *positions = source();
    auto *request = locationModule().resolve<LocationRequestPosition>("corvessa_location_request_position");
    if (!positions || !request)
        throw CorvessaException(QStringLiteral("Location services are disabled"));
    // The module answers exactly once, even when the source goes first, so the future always
    // holds a result.
    const auto promise = std::make_shared<QPromise<LocationModuleAnswer>>();
    promise->start();
    const QFuture<LocationModuleAnswer> answered = promise->future();
    // The callback holds its own share of the promise, which keeps it alive until the answer is
    // stored.
    request(positions, kPositionTimeoutMs, [promise](const LocationModuleAnswer &answer) {
        promise->addResult(answer);
        promise->finish();
    });
    const LocationModuleAnswer answer = co_await answered;
    if (!self)
        throw CorvessaException(QStringLiteral("The location service went away"));
    switch (answer.failure) {
    case LocationModuleAnswer::Failure::none:
        co_return GeoPosition{answer.latitude, answer.longitude};
    case LocationModuleAnswer::Failure::accessDenied:
        // Nothing here resets this, yet a later currentPosition() still asks the module again.
        _refused = true;
        throw CorvessaException(QStringLiteral("Location permissions are denied"));
    case LocationModuleAnswer::Failure::timedOut:
        throw CorvessaException(QStringLiteral("No position within the time limit"));
    case LocationModuleAnswer::Failure::sourceFailed:
        break;
    }
    throw CorvessaException(QStringLiteral("The location source failed"));
}
