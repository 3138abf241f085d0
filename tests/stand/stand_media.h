#pragma once

#include "stand_http.h"

#include <QByteArray>

// Media the stand-in makes for itself, and how its storage answers for a file.
namespace StandMedia {

// `seconds` of a sine tone at `frequency` Hz as a WAV file: 16-bit mono at 16 kHz.
[[nodiscard]] QByteArray wavTone(int seconds, int frequency = 440);

// `bytes` as the service's storage sends a file: its length, and the part a Range header asks
// for (206 with Content-Range; players seek with it), else the whole file.
[[nodiscard]] StandResponse fileResponse(const StandRequest &request, const QByteArray &bytes, const QByteArray &contentType);

} // namespace StandMedia
