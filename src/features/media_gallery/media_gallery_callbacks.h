#pragma once

// The viewer's message actions are plain callbacks of the UI kit, which the history fills in.
#include "widgets/media_gallery_callbacks.h"
