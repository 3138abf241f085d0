/*
 * Opens the system's position source and runs single position requests on it. Each request gets a
 * helper object, a child of the source, that carries its signal connections, while a shared
 * callback slot is emptied by the first outcome. A position, an error and the helper's destruction
 * all go through that slot.
 */
#include "modules/location/location_module.h"

#include <QGeoPositionInfoSource>

#include <memory>
#include <utility>

extern "C" Q_DECL_EXPORT QObject *corvessa_location_open_source(QObject *parent)
{
    return QGeoPositionInfoSource::createDefaultSource(parent);
}

namespace {

LocationModuleAnswer::Failure answerForSourceError(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return LocationModuleAnswer::Failure::accessDenied;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return LocationModuleAnswer::Failure::timedOut;
    default:
        return LocationModuleAnswer::Failure::sourceFailed;
    }
}

} // namespace

extern "C" Q_DECL_EXPORT void corvessa_location_request_position(QObject *source, int timeoutMs,
                                                                 const std::function<void(const LocationModuleAnswer &)> &answered)
{
    // The cast gives null for a null source as well as for an object of another type. The default
    // answer already says sourceFailed, and it is delivered before this function returns.
    auto *positions = qobject_cast<QGeoPositionInfoSource *>(source);
    if (!positions) {
        answered(LocationModuleAnswer{});
        return;
    }
    // The request's connections live on an object of their own, dropped with the first answer;
    // the source's other requests keep theirs. Destroyed unanswered (with the source), it still
    // answers, so the caller never waits for nothing.
    auto *request = new QObject(positions);
    // Holds a copy of the callback, since the answer can come after the caller's reference is
    // gone.
    auto pending = std::make_shared<std::function<void(const LocationModuleAnswer &)>>(answered);
    const auto answerOnce = [request, pending](const LocationModuleAnswer &answer) {
        if (!*pending)
            return;
        const auto callback = std::exchange(*pending, nullptr);
        callback(answer);
        request->deleteLater();
    };
    // The signals belong to the source, not to one request, so a valid update answers each request
    // still pending on it. An invalid one is skipped and the request goes on waiting.
    QObject::connect(positions, &QGeoPositionInfoSource::positionUpdated, request, [answerOnce](const QGeoPositionInfo &info) {
        if (info.isValid())
            answerOnce({LocationModuleAnswer::Failure::none, info.coordinate().latitude(), info.coordinate().longitude()});
    });
    QObject::connect(positions, &QGeoPositionInfoSource::errorOccurred, request,
                     [answerOnce](QGeoPositionInfoSource::Error error) { answerOnce({answerForSourceError(error), 0, 0}); });
    // This also fires after a normal answer, when deleteLater takes effect; the slot is empty by
    // then, so nothing is sent twice.
    QObject::connect(request, &QObject::destroyed, [pending] {
        if (*pending)
            std::exchange(*pending, nullptr)(LocationModuleAnswer{});
    });
    // Comes after the connections, so an error raised during this call is still caught.
    positions->requestUpdate(timeoutMs);
}
