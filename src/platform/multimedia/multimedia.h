#pragma once

#include "modules/multimedia/multimedia_module.h"

#include <QString>

// Qt Multimedia as the program reaches it: through the multimedia module, loaded the first time
// anything plays, records, takes a photo or asks for the sound devices (never at start-up, so the
// sound server's client and codecs are not mapped before the first frame). Null, after one
// warning, when the module is missing: playing and recording then fail with multimediaMissing().
[[nodiscard]] MultimediaModule *multimedia();

// Why multimedia() is null, for an error text.
[[nodiscard]] QString multimediaMissing();
