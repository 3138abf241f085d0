#pragma once

#include <QObject>

#include <functional>

// The location module's entry points (libcorvessa_location.so, loaded by QtLocationService the
// first time the location is asked for): Qt Positioning behind plain Qt Core types, so start-up
// never maps it. Both run on the thread that owns the source.

// One position request's outcome.
struct LocationModuleAnswer {
    enum class Failure { none, accessDenied, timedOut, sourceFailed };
    Failure failure = Failure::sourceFailed;
    double latitude = 0;
    double longitude = 0;
};

// The system's default position source (GeoClue over D-Bus on Linux), owned by `parent`; null when
// the system offers none.
extern "C" QObject *corvessa_location_open_source(QObject *parent);
using LocationOpenSource = decltype(corvessa_location_open_source);

// Asks `source` (from corvessa_location_open_source) for one position within `timeoutMs`.
// `answered` runs exactly once: with the position, with the source's failure, or with
// `sourceFailed` when the source is destroyed before it answers.
extern "C" void corvessa_location_request_position(QObject *source, int timeoutMs,
                                                   const std::function<void(const LocationModuleAnswer &)> &answered);
using LocationRequestPosition = decltype(corvessa_location_request_position);
