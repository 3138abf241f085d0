#pragma once

#include "features/groups/ui/group_admin_deps.h"

class ProviderContainer;

// The group administration screens' collaborators, from the container's services.
[[nodiscard]] GroupAdminDeps groupAdminDeps(ProviderContainer &c);
