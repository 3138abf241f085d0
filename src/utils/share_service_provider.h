#pragma once

#include "core/providers/provider_container.h"

class ShareService;

// The desktop's share facility; the composition root installs the Linux dialog, tests a fake.
extern const Provider<ShareService> shareServiceProvider;
